// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ARCHIVEFIXTURE_H
#define ARCHIVEFIXTURE_H

#include "object.h"

#include <QBuffer>
#include <QByteArray>

#include <functional>
#include <memory>

// Streams over an in-memory buffer, set up as the plug-ins set them up, with
// the bookkeeping open to the tests.
class TestInputStream : public InputStream
{
public:
    explicit TestInputStream(const QByteArray &bytes)
    {
        m_buffer.setData(bytes);
        m_buffer.open(QIODevice::ReadOnly);
        setDevice(&m_buffer);
        setByteOrder(QDataStream::LittleEndian);
        setVersion(QDataStream::Qt_4_6);
    }

    // Starts the numbering at the given index, as if that many classes and
    // objects had been read.
    void presetCount(quint32 count)
    {
        mapObject(nullptr);
        m_mapCount = count;
    }

    qint64 position() const { return m_buffer.pos(); }
    quint32 mapCount() const { return m_mapCount; }
    const QMap<unsigned int, void *> *loadMap() const { return m_loadMap; }
    bool hasSchemaOverride(ClassInfo *info) const { return m_schemaMap && m_schemaMap->contains(info); }

private:
    QBuffer m_buffer;
};

class TestOutputStream : public OutputStream
{
public:
    TestOutputStream()
    {
        m_buffer.open(QIODevice::WriteOnly);
        setDevice(&m_buffer);
        setByteOrder(QDataStream::LittleEndian);
        setVersion(QDataStream::Qt_4_6);
    }

    void presetCount(quint32 count)
    {
        mapObject(nullptr);
        m_mapCount = count;
    }

    QByteArray bytes() const { return m_buffer.data(); }
    quint32 mapCount() const { return m_mapCount; }
    unsigned int indexOf(const void *entry) const
    {
        return m_storeMap ? m_storeMap->value(const_cast<void *>(entry), 0) : 0;
    }

private:
    QBuffer m_buffer;
};

// The cause of the archive error that the call raises, or -1 for none.
inline int archiveCause(const std::function<void()> &call)
{
    try {
        call();
    } catch (const CArchiveException &error) {
        return error.m_cause;
    }
    return -1;
}

// The text of the body failure that the call raises, or a null string.
inline QString bodyFailure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const char *text) {
        return QString::fromLatin1(text);
    }
    return QString();
}

#endif // ARCHIVEFIXTURE_H
