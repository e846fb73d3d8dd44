// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef VALEUR_H
#define VALEUR_H

#include <QDate>
#include <QString>
#include <QStringList>

// A value-date rule: a method and a day number n.
class Valeur
{
public:
    // The number indexes VALEUR_METHODS and is checked against the range 0 to 13, so values must
    // stay consecutive from 0.
    enum VALEURMETHOD : int {
        DAYS_OFFSET = 0,
        PREVIOUS_MONTH_DAY = 1,
        CURRENT_MONTH_DAY = 2,
        NEXT_MONTH_DAY = 3,
        PREVIOUS_FORTNIGHT = 4,
        NEXT_FORTNIGHT = 5,
        PREVIOUS_DECADE_DAY = 6,
        NEXT_DECADE_DAY = 7,
        PREVIOUS_DAY_N = 8,
        NEXT_DAY_N = 9,
        PLUS_ONE_WEEK = 10,
        PLUS_THREE_MONTHS = 11,
        PLUS_SIX_MONTHS = 12,
        PLUS_ONE_YEAR = 13
    };

    // Labels indexed by method number; the last one belongs to no method.
    static const char *const VALEUR_METHODS[15];

    // Offset by 0 days: getValueDate returns a valid ref unchanged.
    Valeur() = default;
    Valeur(VALEURMETHOD method, int day);
    Valeur(const Valeur &other) = default;
    Valeur &operator=(const Valeur &other) = default;

    void setValeur(VALEURMETHOD method, int day);

    int getDay() const { return day; }
    // Held in 16 bits, so n keeps its value only from -32768 to 32767.
    void setDay(int newDay) { day = static_cast<qint16>(newDay); }
    VALEURMETHOD getMethod() const { return method; }
    void setMethod(VALEURMETHOD newMethod) { method = newMethod; }

    // Returns the moved date and changes nothing in the rule, despite its name.
    QDate setMonthDay(QDate date, int monthDay) const;

    QDate getValueDate(QDate ref) const;
    QDate getNextValueDate(QDate ref);
    QDate getPreviousValueDate(QDate ref);

    // Neither the constructor nor the setters call this, so a caller taking n from input has to.
    static bool isValid(VALEURMETHOD method, int day);

    QString getMethodString() const;
    static QString getMethodString(VALEURMETHOD method);
    static QStringList getMethodStrings();

    qint16 day = 0;
    VALEURMETHOD method = DAYS_OFFSET;

private:
    // Guards the switches against numbers cast to VALEURMETHOD that match no enumerator.
    static bool isKnownMethod(int method);
    QDate decadeDay(QDate ref, int step) const;
    QDate monthDayOrShift(QDate ref, int months) const;
    QDate stepValueDate(QDate ref, int direction) const;
    QDate shiftByPeriod(QDate ref, int direction) const;
};

#endif // VALEUR_H
