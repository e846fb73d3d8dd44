// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LOCALZONE_H
#define LOCALZONE_H

#include <QByteArray>

// Sets the process's local time zone (TZ) while the object lives, then
// puts back what was there.
class LocalZone
{
public:
    explicit LocalZone(const QByteArray &zone);
    ~LocalZone();

    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    QByteArray m_saved;
    bool m_wasSet;
};

#endif // LOCALZONE_H
