// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef BYTEBUILDER_H
#define BYTEBUILDER_H

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringEncoder>
#include <QtEndian>

#include <cstring>

// Writes archive bytes by hand, little-endian, for the tests: an independent
// account of the layout that never goes through the streams under test.
// Class tags follow the archive's numbering: a class is spelled out the first
// time it is tagged, then named by its index; object records take an index.
class ByteBuilder
{
public:
    ByteBuilder()
    {
        // The schemas the predecessor's writer registered; a test overrides
        // one with setSchema() before the class is first tagged.
        m_schemas = {
            {"CFolderDoc", 7}, {"CDouble", 1},         {"CDate", 1},       {"CValeur", 1},
            {"CDevise", 4},    {"CImputationItem", 1}, {"CMouvFilter", 1}, {"CMouv", 3},
            {"CTitre", 3},     {"CHistoryItem", 2},    {"CAccountDoc", 6},
        };
    }

    QByteArray data() const { return m_data; }
    int size() const { return int(m_data.size()); }
    quint32 nextIndex() const { return m_nextIndex; }

    ByteBuilder &u8(quint8 value)
    {
        m_data.append(char(value));
        return *this;
    }
    ByteBuilder &u16(quint16 value) { return little(value); }
    ByteBuilder &i16(qint16 value) { return little(quint16(value)); }
    ByteBuilder &u32(quint32 value) { return little(value); }
    ByteBuilder &i32(qint32 value) { return little(quint32(value)); }
    ByteBuilder &f64(double value)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return little(bits);
    }
    ByteBuilder &raw(const QByteArray &bytes)
    {
        m_data.append(bytes);
        return *this;
    }
    ByteBuilder &zeros(int count) { return raw(QByteArray(count, '\0')); }

    // A short string from bytes as they stand in the file.
    ByteBuilder &text(const QByteArray &bytes)
    {
        u8(quint8(bytes.size()));
        return raw(bytes);
    }
    // A short string of a text, encoded as Windows-1252.
    ByteBuilder &text(const QString &value)
    {
        QStringEncoder encoder("windows-1252");
        return text(QByteArray(encoder.encode(value)));
    }
    ByteBuilder &text(const char *utf8) { return text(QString::fromUtf8(utf8)); }

    ByteBuilder &setSchema(const QByteArray &className, quint16 schema)
    {
        m_schemas.insert(className, schema);
        return *this;
    }

    // A class record after TAG_NEW_CLASS, exactly as given; takes an index.
    ByteBuilder &newClass(const QByteArray &className, quint16 schema)
    {
        u16(0xFFFF).u16(schema).u16(quint16(className.size())).raw(className);
        m_classIndex.insert(className, m_nextIndex++);
        return *this;
    }
    ByteBuilder &classIndex(quint32 index)
    {
        if (index <= 0x7FFE)
            return u16(quint16(0x8000 | index));
        return u16(0x7FFF).u32(0x80000000u | index);
    }

    // The class tag the archive writes for a class at this point.
    ByteBuilder &tag(const QByteArray &className)
    {
        const auto it = m_classIndex.constFind(className);
        if (it != m_classIndex.constEnd())
            return classIndex(it.value());
        return newClass(className, m_schemas.value(className, 1));
    }
    // The class tag of an object record; the object takes the next index.
    ByteBuilder &objectTag(const QByteArray &className)
    {
        tag(className);
        ++m_nextIndex;
        return *this;
    }

    // Bodies of the simple classes.
    ByteBuilder &doubleBody(double value) { return tag("CDouble").f64(value); }
    ByteBuilder &dateBody(quint16 day) { return tag("CDate").u16(day); }
    ByteBuilder &valeurBody(quint16 method, qint16 day) { return tag("CValeur").u16(method).i16(day); }
    ByteBuilder &filterBody(quint16 firstCount = 0, quint16 secondCount = 0)
    {
        for (int i = 0; i < 7; ++i)
            u16(0);
        for (int i = 0; i < 4; ++i)
            dateBody(0);
        u16(firstCount);
        for (int i = 0; i < firstCount; ++i)
            u16(quint16(i));
        u16(secondCount);
        for (int i = 0; i < secondCount; ++i)
            u16(quint16(i));
        return *this;
    }

private:
    template<typename T>
    ByteBuilder &little(T value)
    {
        char bytes[sizeof(T)];
        qToLittleEndian(value, bytes);
        m_data.append(bytes, sizeof(T));
        return *this;
    }

    QByteArray m_data;
    QHash<QByteArray, quint16> m_schemas;
    QHash<QByteArray, quint32> m_classIndex;
    quint32 m_nextIndex = 1;
};

#endif // BYTEBUILDER_H
