// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LOCALLOGGING_H
#define LOCALLOGGING_H

#include <QLoggingCategory>

// The log category of the local back-end, "korvanel.local": on at every
// level unless logging rules turn it off.
Q_DECLARE_LOGGING_CATEGORY(lcLocal)

#endif // LOCALLOGGING_H
