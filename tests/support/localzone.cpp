// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "localzone.h"

#include <QtGlobal>

#include <ctime>

// Follows each change of TZ with tzset() so that the C library rereads it, and removes a TZ that
// was unset before instead of leaving it empty.
LocalZone::LocalZone(const QByteArray &zone)
    : m_saved(qgetenv("TZ"))
    , m_wasSet(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", zone);
    tzset();
}

LocalZone::~LocalZone()
{
    if (m_wasSet)
        qputenv("TZ", m_saved);
    else
        qunsetenv("TZ");
    tzset();
}
