// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FREQUENTUSE_H
#define FREQUENTUSE_H

#include <QString>

// A label often used on an account.
class FrequentUse
{
public:
    FrequentUse() = default;
    FrequentUse(const FrequentUse &other) = default;
    FrequentUse &operator=(const FrequentUse &other) = default;

    // Same account, and names equal without regard to case.
    bool compare(const FrequentUse &other) const;

    int accountId = 0;
    QString name;
    QString text;
    int int1 = 0;
    int int2 = 0;
};

#endif // FREQUENTUSE_H
