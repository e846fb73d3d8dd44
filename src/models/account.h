// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ACCOUNT_H
#define ACCOUNT_H

#include "instrument.h"
#include "valeur.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

// A bank account with its means of payment.
class Account
{
public:
    Account() = default;
    explicit Account(int id);
    Account(const Account &other) = default;
    Account &operator=(const Account &other) = default;

    // The first instrument named name, without regard to case. With strict,
    // only instruments whose lookup flag equals flag take part; otherwise a
    // true flag admits only instruments whose lookup flag is set.
    bool instrumentFromName(QString name, Instrument &result, bool flag, bool strict) const;
    bool instrumentFromId(int id, Instrument &result) const;
    // Stores number on the first instrument of that id if it numbers checks.
    bool setNextCheckNumber(int id, unsigned long long number);
    // Moves the cost-centre ids equal to from over to to.
    bool mergeCostCenters(int from, int to);

    double real1 = 0.0;
    double real2 = 0.0;
    double real3 = 0.0;
    QDate date = QDate::currentDate();
    bool flag1 = false;
    QMap<QDate, double> dateValues;
    double real4 = 0.0;
    double real5 = 0.0;
    double real6 = 0.0;
    double real7 = 0.0;
    double real8 = 0.0;
    double real9 = 0.0;
    int id = 0;
    int int1 = 0;
    int int2 = 1;
    QString text1;
    QString text2;
    QString text3;
    QString text4;
    QString text5;
    QString text6;
    Valeur rule;
    double real10 = 0.0;
    int int3 = 0;
    int int4 = 0;
    int int5 = 0;
    QString text7;
    QString text8;
    int costCenterId1 = 0;
    int costCenterId2 = 0;
    int costCenterId3 = 0;
    QString text9;
    QString text10;
    qint16 short1 = 1;
    double real11 = 0.0;
    bool flag2 = false;
    QList<Instrument> instruments;

private:
    qsizetype indexOfInstrument(int id) const;
};

#endif // ACCOUNT_H
