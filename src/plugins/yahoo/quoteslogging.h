// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef QUOTESLOGGING_H
#define QUOTESLOGGING_H

#include <QLoggingCategory>

// The log category of both quote builds, "korvanel.quotes": on at every
// level unless logging rules turn it off.
Q_DECLARE_LOGGING_CATEGORY(lcQuotes)

#endif // QUOTESLOGGING_H
