// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef PEAKMEMORY_H
#define PEAKMEMORY_H

#include <QFile>
#include <QtGlobal>

// The peak resident memory of the process, for tests that bound what an
// operation costs.
namespace PeakMemory {

// Starts a new peak at the current use; false where the system cannot.
inline bool reset()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The peak in bytes since the last reset; -1 where the system does not tell.
inline qint64 bytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace PeakMemory

#endif // PEAKMEMORY_H
