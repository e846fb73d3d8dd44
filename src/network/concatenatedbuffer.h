// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CONCATENATEDBUFFER_H
#define CONCATENATEDBUFFER_H

#include <QByteArray>
#include <QIODevice>
#include <QList>

// A read-only, random-access device over byte arrays read one after the
// other where they are: an upload body made of a document and what frames
// it, without a joined copy of the document.
class ConcatenatedBuffer : public QIODevice
{
    Q_OBJECT
public:
    explicit ConcatenatedBuffer(const QList<QByteArray> &parts, QObject *parent = nullptr);

    // Reading only; the device reads at its own position, unbuffered.
    bool open(OpenMode mode) override;
    qint64 size() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    QList<QByteArray> m_parts;
    qint64 m_size = 0;
};

#endif // CONCATENATEDBUFFER_H
