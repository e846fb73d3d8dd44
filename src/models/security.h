// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SECURITY_H
#define SECURITY_H

#include <QDate>
#include <QString>

// A currency, or a security with its price.
class Security
{
public:
    Security() = default;
    Security(const Security &other) = default;
    Security &operator=(const Security &other) = default;

    // Turns the record into the reference currency, the euro.
    void toDefault();

    QString code;
    QString symbol;
    QString name;
    QString region;
    int kind = 0; // 0: a currency
    QString text;
    int int1 = 2;
    double rate = 1.0;
    QDate rateDate;
};

#endif // SECURITY_H
