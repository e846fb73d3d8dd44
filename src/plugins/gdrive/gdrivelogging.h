// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef GDRIVELOGGING_H
#define GDRIVELOGGING_H

#include <QLoggingCategory>

// The log category of both Drive builds, "korvanel.gdrive": on at every
// level unless logging rules turn it off.
Q_DECLARE_LOGGING_CATEGORY(lcGoogleDrive)

#endif // GDRIVELOGGING_H
