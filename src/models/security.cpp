// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "security.h"

// Overwrites every field, so nothing of a former currency or security remains, and dates the rate
// today.
void Security::toDefault()
{
    code = QStringLiteral("EUR");
    symbol = QStringLiteral("EUR");
    name = QStringLiteral("Euro");
    region = QStringLiteral("Europe");
    kind = 0;
    text.clear();
    int1 = 2;
    rate = 1.0;
    rateDate = QDate::currentDate();
}
