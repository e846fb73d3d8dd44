// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "concatenatedbuffer.h"

#include <cstring>

// Serves several byte arrays as one continuous stream. The constructor adds up their sizes for
// size(), and readData finds the part that holds pos() and copies onward from there.
ConcatenatedBuffer::ConcatenatedBuffer(const QList<QByteArray> &parts, QObject *parent)
    : QIODevice(parent)
    , m_parts(parts)
{
    for (const QByteArray &part : parts)
        m_size += part.size();
}

bool ConcatenatedBuffer::open(OpenMode mode)
{
    if (mode.testAnyFlags(WriteOnly | Append | Truncate))
        return false;
    // Unbuffered keeps QIODevice from reading ahead, which would break the use of pos() in
    // readData.
    return QIODevice::open(mode | Unbuffered);
}

qint64 ConcatenatedBuffer::size() const
{
    return m_size;
}

qint64 ConcatenatedBuffer::readData(char *data, qint64 maxSize)
{
    // Unbuffered: pos() is where this read starts.
    qint64 skip = pos();
    qint64 copied = 0;
    for (const QByteArray &part : std::as_const(m_parts)) {
        if (copied == maxSize)
            break;
        if (skip >= part.size()) {
            skip -= part.size();
            continue;
        }
        // With parts of 4 and 6 bytes, pos 3 and maxSize 5, this takes 1 byte, then 4.
        const qint64 count = qMin(part.size() - skip, maxSize - copied);
        std::memcpy(data + copied, part.constData() + skip, size_t(count));
        copied += count;
        // Later parts are read from their start.
        skip = 0;
    }
    return copied;
}

qint64 ConcatenatedBuffer::writeData(const char *, qint64)
{
    return -1;
}
