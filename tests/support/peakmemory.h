// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef PEAKMEMORY_H
#define PEAKMEMORY_H

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

// The resident memory of the process as the kernel counts it, for the tests
// that bound what an operation costs and for the benchmarks.
namespace PeakMemory {

// A field of /proc/self/status in kilobytes ("VmRSS" the resident size,
// "VmHWM" its peak); -1 where the system does not tell.
inline qint64 kilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new peak at the current use; false where the system cannot.
inline bool reset()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The peak in bytes since the last reset; -1 where the system does not tell.
inline qint64 bytes()
{
    const qint64 peak = kilobytes("VmHWM");
    return peak < 0 ? -1 : peak * 1024;
}

} // namespace PeakMemory

#endif // PEAKMEMORY_H
