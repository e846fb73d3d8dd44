// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "frequentuse.h"

bool FrequentUse::compare(const FrequentUse &other) const
{
    return accountId == other.accountId && QString::compare(name, other.name, Qt::CaseInsensitive) == 0;
}
