// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "valeur.h"

#include <QDebug>
#include <QObject>

// Turns a reference date into a value date by a method and a day number n, and steps dates forward
// or back by the same rule. getValueDate applies the method once, while getNextValueDate and
// getPreviousValueDate share stepValueDate with direction 1 or -1. Those three check the date and
// the method number before any arithmetic, and the private helpers rely on that. isValid is a
// separate check of n that they do not call, so days beyond a month's end are clamped during the
// calculation.
const char *const Valeur::VALEUR_METHODS[15] = {
    QT_TRANSLATE_NOOP("QObject", "Date +/- n jours..."),
    QT_TRANSLATE_NOOP("QObject", "Mois précédent, le..."),
    QT_TRANSLATE_NOOP("QObject", "Mois courant, le..."),
    QT_TRANSLATE_NOOP("QObject", "Mois suivant, le..."),
    QT_TRANSLATE_NOOP("QObject", "Quinzaine précédente"),
    QT_TRANSLATE_NOOP("QObject", "Quinzaine suivante"),
    QT_TRANSLATE_NOOP("QObject", "Jour décadaire 'n' précédent..."),
    QT_TRANSLATE_NOOP("QObject", "Jour décadaire 'n' suivant..."),
    QT_TRANSLATE_NOOP("QObject", "Le jour 'n' précédent..."),
    QT_TRANSLATE_NOOP("QObject", "Le jour 'n' suivant..."),
    QT_TRANSLATE_NOOP("QObject", "Dans une semaine"),
    QT_TRANSLATE_NOOP("QObject", "Dans un mois"),
    QT_TRANSLATE_NOOP("QObject", "Dans un trimestre"),
    QT_TRANSLATE_NOOP("QObject", "Dans 6 mois"),
    QT_TRANSLATE_NOOP("QObject", "Dans un an"),
};

namespace {

// One more than the highest method number, 13. A new method needs this raised as well as its cases
// in the switches.
constexpr int MethodCount = 14;
// Bounds the label table, which is longer than the list of methods: getMethodString(14) finds a
// label that getMethodStrings leaves out.
constexpr int LabelCount = 15;

// Passed as a printf-style format, so a percent sign in it would be read as a conversion.
const char InvalidMethodMessage[] = "Invalid value date method passed in Valeur::getDate";

// The rule reports in the category "default", named as such to a host's
// message handler, with no file, line or function attached.
QMessageLogger defaultLogger()
{
    return QMessageLogger(nullptr, 0, nullptr, "default");
}

QDate firstOfMonth(QDate date)
{
    return QDate(date.year(), date.month(), 1);
}

QDate lastOfMonth(QDate date)
{
    return QDate(date.year(), date.month(), date.daysInMonth());
}

// Does not clamp, unlike setMonthDay: day 31 in April would give an invalid date. Callers pass
// days that every month has.
QDate dayOfMonth(QDate date, int day)
{
    return QDate(date.year(), date.month(), day);
}

} // namespace

Valeur::Valeur(VALEURMETHOD method, int day)
{
    setValeur(method, day);
}

void Valeur::setValeur(VALEURMETHOD newMethod, int newDay)
{
    method = newMethod;
    setDay(newDay);
}

// Clamps to the month's length: 10 February 2023 with day 31 moves by 28 - 10 = 18 days, to the
// 28th. Day 0 gives the last day of the month before.
QDate Valeur::setMonthDay(QDate date, int monthDay) const
{
    // In 64 bits: a day near INT_MIN would overflow an int.
    return date.addDays(qint64(qMin(monthDay, date.daysInMonth())) - date.day());
}

bool Valeur::isKnownMethod(int method)
{
    return method >= 0 && method < MethodCount;
}

// The first date, stepping one day at a time from ref, whose last digit
// matches the one of n. A negative n not a multiple of ten matches nothing.
QDate Valeur::decadeDay(QDate ref, int step) const
{
    // Only the last digit counts: n = 13 matches the 3rd, 13th and 23rd.
    const int digit = getDay() % 10;
    if (digit < 0)
        return ref;
    // Starts one step away, so ref itself never matches: from 3 March with n = 3, forward gives 13
    // March. An invalid date at the end of QDate's range stops the loop.
    for (QDate date = ref.addDays(step); date.isValid(); date = date.addDays(step)) {
        if (date.day() % 10 == digit)
            return date;
    }
    return ref;
}

// The day n of ref's month when it lies beyond ref in the direction of
// months, else ref moved by that many months.
QDate Valeur::monthDayOrShift(QDate ref, int months) const
{
    const QDate candidate = setMonthDay(ref, getDay());
    // Strict, so that a ref already on day n still moves: with n = 15, 10 March steps forward to
    // 15 March, and that to 15 April.
    const bool beyond = months > 0 ? candidate > ref : candidate < ref;
    return beyond ? candidate : ref.addMonths(months);
}

QDate Valeur::getValueDate(QDate ref) const
{
    if (!ref.isValid()) {
        defaultLogger().critical("Invalid reference date passed in Valeur::getDate");
        return ref;
    }
    const int n = getDay();
    if (!isKnownMethod(method)) {
        defaultLogger().critical(InvalidMethodMessage);
        // An unknown method is treated as a plain offset of n days, whereas the stepping methods
        // return ref unchanged.
        return ref.addDays(n);
    }
    // Clamped for the comparisons with ref.day() below. With n = 31 and ref 30 April, m is 30, so
    // ref counts as being on day n and stays in April.
    const int m = qMin(n, ref.daysInMonth());
    switch (method) {
    case DAYS_OFFSET:
        return ref.addDays(n);
    case PREVIOUS_MONTH_DAY:
        // addMonths also clamps, so the target month is never overshot: 31 March goes to February
        // before day n is applied.
        return setMonthDay(ref.addMonths(-1), n);
    case CURRENT_MONTH_DAY:
        return setMonthDay(ref, n);
    case NEXT_MONTH_DAY:
        return setMonthDay(ref.addMonths(1), n);
    case PREVIOUS_FORTNIGHT:
        // Going back by the day number lands on the last day of the month before: 10 March gives
        // 28 or 29 February, and 20 March gives 15 March.
        return ref.day() <= 15 ? ref.addDays(-ref.day()) : dayOfMonth(ref, 15);
    case NEXT_FORTNIGHT:
        return ref.day() <= 15 ? dayOfMonth(ref, 15) : lastOfMonth(firstOfMonth(ref).addMonths(1));
    case PREVIOUS_DECADE_DAY:
        return decadeDay(ref, -1);
    case NEXT_DECADE_DAY:
        return decadeDay(ref, 1);
    case PREVIOUS_DAY_N:
        // A ref on day n is its own result. With n = 15, 10 March gives 15 February and 20 March
        // gives 15 March.
        return setMonthDay(ref.day() < m ? ref.addMonths(-1) : ref, n);
    case NEXT_DAY_N:
        // The mirror case: with n = 15, 20 March gives 15 April and 10 March gives 15 March.
        return setMonthDay(ref.day() > m ? ref.addMonths(1) : ref, n);
    case PLUS_ONE_WEEK:
    case PLUS_THREE_MONTHS:
    case PLUS_SIX_MONTHS:
    case PLUS_ONE_YEAR:
        return shiftByPeriod(ref, 1);
    }
    return ref;
}

// The candidate date one step after ref (direction 1) or before it (-1).
QDate Valeur::stepValueDate(QDate ref, int direction) const
{
    switch (method) {
    case DAYS_OFFSET:
        // Steps by a single day whatever n is.
        return ref.addDays(direction);
    case PREVIOUS_MONTH_DAY:
    case CURRENT_MONTH_DAY:
    case NEXT_MONTH_DAY:
    case PREVIOUS_DAY_N:
    case NEXT_DAY_N:
        return monthDayOrShift(ref, direction);
    case PREVIOUS_FORTNIGHT:
    case NEXT_FORTNIGHT:
        if (direction < 0)
            return dayOfMonth(ref, ref.day() <= 15 ? 2 : 17);
        return ref.day() <= 15 ? dayOfMonth(ref, 15) : firstOfMonth(ref).addMonths(1);
    case PREVIOUS_DECADE_DAY:
    case NEXT_DECADE_DAY:
        return decadeDay(ref, direction);
    case PLUS_ONE_WEEK:
    case PLUS_THREE_MONTHS:
    case PLUS_SIX_MONTHS:
    case PLUS_ONE_YEAR:
        return shiftByPeriod(ref, direction);
    }
    return ref;
}

// Methods 10 to 13: ref moved by their period, forward or back.
QDate Valeur::shiftByPeriod(QDate ref, int direction) const
{
    switch (method) {
    case PLUS_ONE_WEEK:
        return ref.addDays(7 * direction);
    case PLUS_THREE_MONTHS:
        // QDate shortens the day where needed: 30 November 2023 plus three months is 29 February
        // 2024.
        return ref.addMonths(3 * direction);
    case PLUS_SIX_MONTHS:
        return ref.addMonths(6 * direction);
    case PLUS_ONE_YEAR:
        // 29 February 2024 plus one year is 28 February 2025.
        return ref.addYears(direction);
    default:
        return ref;
    }
}

QDate Valeur::getNextValueDate(QDate ref)
{
    // Returned without a log message, unlike in getValueDate.
    if (!ref.isValid())
        return ref;
    if (!isKnownMethod(method)) {
        defaultLogger().critical() << "Invalid value date index"
                                   << "in" << __func__ << "(" << __FILE__ << "," << __LINE__ << ")";
        return ref;
    }
    return stepValueDate(ref, 1);
}

QDate Valeur::getPreviousValueDate(QDate ref)
{
    if (!ref.isValid())
        return ref;
    if (!isKnownMethod(method)) {
        defaultLogger().debug() << "Invalid value date column index"
                                << "in" << __func__ << "(" << __FILE__ << "," << __LINE__ << ")";
        return ref;
    }
    return stepValueDate(ref, -1);
}

bool Valeur::isValid(VALEURMETHOD method, int day)
{
    switch (method) {
    case DAYS_OFFSET:
    case PREVIOUS_FORTNIGHT:
    case NEXT_FORTNIGHT:
    case PLUS_ONE_WEEK:
    case PLUS_THREE_MONTHS:
    case PLUS_SIX_MONTHS:
    case PLUS_ONE_YEAR:
        // Any n will do, negative ones included: it is an offset here or is not used at all.
        return true;
    case PREVIOUS_MONTH_DAY:
    case CURRENT_MONTH_DAY:
    case NEXT_MONTH_DAY:
    case PREVIOUS_DAY_N:
    case NEXT_DAY_N:
        // 31 is accepted for every month because setMonthDay clamps it.
        return day >= 1 && day <= 31;
    case PREVIOUS_DECADE_DAY:
    case NEXT_DECADE_DAY:
        // A last digit: 0 stands for the 10th, 20th and 30th.
        return day >= 0 && day <= 9;
    }
    defaultLogger().critical(InvalidMethodMessage);
    return false;
}

QString Valeur::getMethodString() const
{
    return getMethodString(method);
}

QString Valeur::getMethodString(VALEURMETHOD method)
{
    if (method < 0 || method >= LabelCount)
        return QString();
    // The context must stay "QObject", as in the table's QT_TRANSLATE_NOOP marks, or the
    // translations are not found.
    return QObject::tr(VALEUR_METHODS[method]);
}

QStringList Valeur::getMethodStrings()
{
    QStringList labels;
    labels.reserve(MethodCount);
    // A label's position in the list is its method number, so an index can be cast back to
    // VALEURMETHOD.
    for (int i = 0; i < MethodCount; ++i)
        labels.append(getMethodString(static_cast<VALEURMETHOD>(i)));
    return labels;
}
