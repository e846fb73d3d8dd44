// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef KORVANEL_BENCH_RESIDENTSET_H
#define KORVANEL_BENCH_RESIDENTSET_H

#include <QByteArray>
#include <QFile>

// The resident set of this process, as the kernel counts it: a field of
// /proc/self/status in kilobytes ("VmRSS" its size, "VmHWM" its peak), and
// the peak set back to the size.
namespace ResidentSet {

inline qint64 kilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

inline void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace ResidentSet

#endif // KORVANEL_BENCH_RESIDENTSET_H
