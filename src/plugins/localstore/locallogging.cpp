// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "locallogging.h"

Q_LOGGING_CATEGORY(lcLocal, "korvanel.local")
