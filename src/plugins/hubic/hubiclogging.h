// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef HUBICLOGGING_H
#define HUBICLOGGING_H

#include <QLoggingCategory>

// The log category of the hubiC back-end, "korvanel.hubic": on at every
// level unless logging rules turn it off.
Q_DECLARE_LOGGING_CATEGORY(lcHubic)

#endif // HUBICLOGGING_H
