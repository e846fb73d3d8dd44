// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef OAUTHLOGGING_H
#define OAUTHLOGGING_H

#include <QLoggingCategory>

// The log category of the sign-in support, "korvanel.oauth": on at every
// level unless logging rules turn it off.
Q_DECLARE_LOGGING_CATEGORY(lcOAuth)

#endif // OAUTHLOGGING_H
