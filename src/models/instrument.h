// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef INSTRUMENT_H
#define INSTRUMENT_H

#include "valeur.h"

#include <QString>

// A means of payment of an account.
class Instrument
{
public:
    explicit Instrument(unsigned int id);
    Instrument(const Instrument &other) = default;
    Instrument &operator=(const Instrument &other) = default;
    virtual ~Instrument();

    quint32 id;
    QString name;
    bool credit = false;
    Valeur rule;
    // Account::setNextCheckNumber refuses the instrument while this is false.
    bool checkNumbering = false;
    bool lookupFlag = false;
    quint64 nextCheckNumber = 1;
    QString text;
    bool flag = true;
};

#endif // INSTRUMENT_H
