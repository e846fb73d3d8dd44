// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "oauthlogging.h"

Q_LOGGING_CATEGORY(lcOAuth, "korvanel.oauth")
