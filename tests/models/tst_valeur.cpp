// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "logrecorder.h"
#include "valeur.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>

#include <limits>

namespace {

// Selects which date function a row of dates_data exercises. The value travels through the table
// as an int, and the switch in dates turns it back into a call, so a new entry needs a case there
// or the result stays a null date.
enum Call {
    ValueDate,
    NextDate,
    PreviousDate
};

// Outside the range of QtMsgType, whose values start at 0 with QtDebugMsg, so 0 could not stand
// for "no message".
const int NoLog = -1;

// Anchors at both ends and escapes the text, so the pattern accepts this message and nothing
// longer, and punctuation in it is taken literally.
QString exactly(const char *text)
{
    return QLatin1Char('^') + QRegularExpression::escape(QString::fromUtf8(text)) + QLatin1Char('$');
}

const QString BadReference = exactly("Invalid reference date passed in Valeur::getDate");
// Expected from getValueDate and also from Valeur::isValid, which reports an unknown method with
// the same text.
const QString BadMethod = exactly("Invalid value date method passed in Valeur::getDate");
// This message contains a source path and a line number. The pattern allows any prefix before
// src/models/valeur.cpp and any digits, so it does not depend on the build directory or on where
// the line stands.
const QString BadNextIndex = QStringLiteral(
    R"(^Invalid value date index in getNextValueDate \( \S*src/models/valeur\.cpp , \d+ \)$)");
const QString BadPreviousIndex = QStringLiteral(
    R"(^Invalid value date column index in getPreviousValueDate \( \S*src/models/valeur\.cpp , \d+ \)$)");

QDate d(int year, int month, int day)
{
    return QDate(year, month, day);
}

// Streams the values in the order in which dates_data declares its columns. QTest matches them by
// position, so the two places must change together. A row without the last two arguments expects a
// silent call.
void row(const char *name, Call call, int method, int day, QDate ref, QDate expected, int level = NoLog,
         const QString &message = QString())
{
    QTest::newRow(name) << int(call) << method << day << ref << expected << level << message;
}

// Checks that log holds exactly the given message (or none), logged in
// the default category without a source context.
void checkLog(const LogRecorder &log, int level, const QString &message)
{
    // A failed check leaves this helper and not the calling test, which goes on with its next
    // statement, though QTest still records the failure.
    if (level == NoLog) {
        QCOMPARE(log.entries().size(), 0);
        return;
    }
    QCOMPARE(log.entries().size(), 1);
    const LogRecorder::Entry &entry = log.entries().constFirst();
    QCOMPARE(int(entry.type), level);
    // Prints the text that was actually logged, since a bare failed match would not show it.
    QVERIFY2(QRegularExpression(message).match(entry.text).hasMatch(), qPrintable(entry.text));
    // A host's message handler sees the category's name.
    QCOMPARE(entry.category, QStringLiteral("default"));
    QVERIFY(!entry.hasContext);
}

void expectLog(int level, const QString &message)
{
    // Must come before the call that logs. It works as an expectation as well: QTest fails the
    // test if the announced message never arrives.
    if (level != NoLog)
        QTest::ignoreMessage(QtMsgType(level), QRegularExpression(message));
}

// Answers every "QObject" text with a marked copy, to see the context used.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        // Answers plain lookups only, that is, those without a disambiguation and without a plural
        // count, for which Qt passes -1. For anything else a null string means "no translation",
        // and Qt falls back to the source text.
        if (qstrcmp(context, "QObject") != 0 || disambiguation || n != -1)
            return QString();
        return QStringLiteral("[%1]").arg(QString::fromUtf8(sourceText));
    }
    // A QTranslator with no file loaded counts as empty, and installTranslator returns false for
    // an empty one, which would fail the check in the test.
    bool isEmpty() const override { return false; }
};

} // namespace

// Checks the value date rules: how a rule stores its day, the dates its three functions give, and
// its validity and labels. The rows hold methods as plain numbers, so values outside the enum can
// be passed as well. Tests that may log record the output and announce the expected message before
// the call, then compare what was recorded. Each rule is built where it is needed, so the tests do
// not depend on one another.
class TestValeur : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void day_data();
    void day();
    void dates_data();
    void dates();
    void monthDay_data();
    void monthDay();
    void isValid_data();
    void isValid();
    void labels();
    void labelsAreTranslatedInQObjectContext();
};

void TestValeur::defaults()
{
    const Valeur rule;
    QCOMPARE(rule.getDay(), 0);
    QCOMPARE(rule.getMethod(), Valeur::DAYS_OFFSET);

    Valeur copy(Valeur::NEXT_DAY_N, 12);
    Valeur assigned;
    assigned = copy;
    QCOMPARE(assigned.getMethod(), Valeur::NEXT_DAY_N);
    QCOMPARE(assigned.getDay(), 12);
    // Assigning an object to itself must keep both of its values.
    Valeur &self = assigned;
    assigned = self;
    QCOMPARE(assigned.getMethod(), Valeur::NEXT_DAY_N);
    QCOMPARE(assigned.getDay(), 12);
}

// The day is kept in 16 signed bits, so larger inputs wrap: 65541 keeps its low 16 bits and reads
// as 5, and 32768 reads as -32768.
void TestValeur::day_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("expected");

    QTest::newRow("plain") << 17 << 17;
    QTest::newRow("negative") << -3 << -3;
    QTest::newRow("low 16 bits of 2^16 + 5") << 65536 + 5 << 5;
    QTest::newRow("32768 wraps negative") << 32768 << -32768;
    QTest::newRow("65535 is -1") << 65535 << -1;
}

void TestValeur::day()
{
    QFETCH(int, input);
    QFETCH(int, expected);

    // The day can be stored through setDay, the constructor or setValeur, and the three must
    // narrow it in the same way.
    Valeur rule;
    rule.setDay(input);
    QCOMPARE(rule.getDay(), expected);
    QCOMPARE(Valeur(Valeur::CURRENT_MONTH_DAY, input).getDay(), expected);
    rule.setValeur(Valeur::NEXT_DECADE_DAY, input);
    QCOMPARE(rule.getDay(), expected);
    QCOMPARE(rule.getMethod(), Valeur::NEXT_DECADE_DAY);
}

void TestValeur::dates_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("ref");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("message");

    // getValueDate
    row("value 0 minus 3 over leap day", ValueDate, 0, -3, d(2024, 3, 1), d(2024, 2, 27));
    row("value 0 plus 400 over a year", ValueDate, 0, 400, d(2024, 1, 1), d(2025, 2, 4));
    // Method 1 goes to the given day of the previous month, cut back to the last day if the month
    // is shorter: 31 in February 2023 gives the 28th.
    row("value 1 day 31 capped", ValueDate, 1, 31, d(2023, 3, 31), d(2023, 2, 28));
    row("value 1 day 31 leap", ValueDate, 1, 31, d(2024, 3, 15), d(2024, 2, 29));
    row("value 1 over new year", ValueDate, 1, 5, d(2024, 1, 20), d(2023, 12, 5));
    row("value 2 day 31 in February", ValueDate, 2, 31, d(2023, 2, 10), d(2023, 2, 28));
    // Days below 1 count back from the start of the month: 0 is the last day of the month before,
    // and -1 the day before that.
    row("value 2 day 0 is previous month end", ValueDate, 2, 0, d(2024, 3, 10), d(2024, 2, 29));
    row("value 2 day -1", ValueDate, 2, -1, d(2024, 3, 10), d(2024, 2, 28));
    row("value 3 day 30 leap", ValueDate, 3, 30, d(2024, 1, 31), d(2024, 2, 29));
    row("value 3 over new year", ValueDate, 3, 31, d(2023, 12, 15), d(2024, 1, 31));
    // Method 4 splits the month after the 15th. Up to and including that day it goes back to the
    // end of the previous month, and later in the month to the 15th. The day argument plays no
    // part.
    row("value 4 first half", ValueDate, 4, 0, d(2024, 3, 10), d(2024, 2, 29));
    row("value 4 on the 15th", ValueDate, 4, 0, d(2024, 3, 15), d(2024, 2, 29));
    row("value 4 second half", ValueDate, 4, 0, d(2024, 3, 20), d(2024, 3, 15));
    row("value 4 January", ValueDate, 4, 0, d(2024, 1, 10), d(2023, 12, 31));
    row("value 5 first half", ValueDate, 5, 0, d(2024, 3, 10), d(2024, 3, 15));
    row("value 5 second half", ValueDate, 5, 0, d(2024, 3, 20), d(2024, 4, 30));
    row("value 5 second half to leap end", ValueDate, 5, 0, d(2024, 1, 20), d(2024, 2, 29));
    row("value 5 December", ValueDate, 5, 0, d(2023, 12, 16), d(2024, 1, 31));
    // Method 6 walks back from the day before the reference to a day of the month whose last digit
    // is n. The reference itself is never a candidate, so 5 March with n = 5 gives 25 February.
    row("value 6 n 5", ValueDate, 6, 5, d(2024, 3, 15), d(2024, 3, 5));
    row("value 6 reference never matches", ValueDate, 6, 5, d(2024, 3, 5), d(2024, 2, 25));
    row("value 6 n 0 over short February", ValueDate, 6, 0, d(2023, 3, 10), d(2023, 2, 20));
    // The walk can be long: February 2023 has no 29th, so from 9 March the nearest earlier day
    // ending in 9 is 19 February, 18 days back.
    row("value 6 n 9 over short February", ValueDate, 6, 9, d(2023, 3, 9), d(2023, 2, 19));
    row("value 6 n 9 leap day", ValueDate, 6, 9, d(2024, 3, 9), d(2024, 2, 29));
    // n is reduced modulo 10, so 15 acts as 5, and so does 32765 in the next row.
    row("value 6 n 15 looks for 5", ValueDate, 6, 15, d(2024, 3, 20), d(2024, 3, 15));
    row("value 6 large n", ValueDate, 6, 32765, d(2024, 3, 20), d(2024, 3, 15));
    // The remainder of -3 is negative and equals no last digit, so the search ends without a match
    // and the reference comes back unchanged. A negative multiple of ten has remainder 0 and does
    // find days.
    row("value 6 n -3 matches nothing", ValueDate, 6, -3, d(2024, 3, 20), d(2024, 3, 20));
    row("value 6 n -20 matches tens", ValueDate, 6, -20, d(2024, 3, 15), d(2024, 3, 10));
    // Method 7 is the forward search. From 30 March it passes the 31st, which ends in 1, and
    // reaches 10 April after eleven days.
    row("value 7 n 0 eleven days on", ValueDate, 7, 0, d(2024, 3, 30), d(2024, 4, 10));
    row("value 7 n 9 seventeen days on", ValueDate, 7, 9, d(2023, 2, 20), d(2023, 3, 9));
    row("value 7 n 1 on the 31st", ValueDate, 7, 1, d(2024, 3, 21), d(2024, 3, 31));
    row("value 7 n 15 looks for 5", ValueDate, 7, 15, d(2024, 3, 15), d(2024, 3, 25));
    row("value 7 n -3 matches nothing", ValueDate, 7, -3, d(2024, 3, 20), d(2024, 3, 20));
    row("value 7 n -10 matches tens", ValueDate, 7, -10, d(2024, 3, 21), d(2024, 3, 30));
    // Method 8 gives the latest day n that is not after the reference, so the reference itself
    // counts. On 5 March the 10th is still to come, and the result is 10 February.
    row("value 8 before n", ValueDate, 8, 10, d(2024, 3, 5), d(2024, 2, 10));
    row("value 8 on n", ValueDate, 8, 10, d(2024, 3, 10), d(2024, 3, 10));
    row("value 8 after n", ValueDate, 8, 10, d(2024, 3, 20), d(2024, 3, 10));
    row("value 8 day 31 capped", ValueDate, 8, 31, d(2023, 3, 15), d(2023, 2, 28));
    // The cap is applied before the comparison: 31 becomes 28 in February 2023, which is the
    // reference, so the date stays.
    row("value 8 day 31 at short month end", ValueDate, 8, 31, d(2023, 2, 28), d(2023, 2, 28));
    // Method 9 mirrors method 8: the earliest day n that is not before the reference.
    row("value 9 after n", ValueDate, 9, 10, d(2024, 3, 20), d(2024, 4, 10));
    row("value 9 on n", ValueDate, 9, 10, d(2024, 3, 10), d(2024, 3, 10));
    row("value 9 before n", ValueDate, 9, 10, d(2024, 3, 5), d(2024, 3, 10));
    row("value 9 day 30 leap", ValueDate, 9, 30, d(2024, 1, 31), d(2024, 2, 29));
    // Methods 10 to 13 add seven days, three months, six months and a year. The day of 99 is there
    // to show that it is ignored, and a target month that is too short caps the result.
    row("value 10", ValueDate, 10, 99, d(2024, 2, 25), d(2024, 3, 3));
    row("value 11 capped", ValueDate, 11, 99, d(2024, 11, 30), d(2025, 2, 28));
    row("value 12 leap", ValueDate, 12, 99, d(2023, 8, 31), d(2024, 2, 29));
    row("value 13 leap day", ValueDate, 13, 99, d(2024, 2, 29), d(2025, 2, 28));
    // An unknown method is logged as critical and then handled as a plain offset in days: 1 March
    // plus 3 is 4 March.
    row("value method 14", ValueDate, 14, 3, d(2024, 3, 1), d(2024, 3, 4), QtCriticalMsg, BadMethod);
    row("value method -1", ValueDate, -1, -2, d(2024, 3, 1), d(2024, 2, 28), QtCriticalMsg, BadMethod);
    row("value null date", ValueDate, 2, 10, QDate(), QDate(), QtCriticalMsg, BadReference);
    // The date is checked before the method, so just the message about the reference is logged and
    // a null date is returned.
    row("value null date before bad method", ValueDate, 14, 3, QDate(), QDate(), QtCriticalMsg, BadReference);

    // getNextValueDate
    row("next 0", NextDate, 0, 5, d(2024, 2, 28), d(2024, 2, 29));
    // For methods 1, 2, 3, 8 and 9 the next date is day n of the same month while that lies ahead.
    // Otherwise it is one month later on the day of the reference, not on n: 20 March gives 20
    // April.
    row("next 2 before n", NextDate, 2, 10, d(2024, 3, 5), d(2024, 3, 10));
    row("next 2 on n", NextDate, 2, 10, d(2024, 3, 10), d(2024, 4, 10));
    row("next 2 after n", NextDate, 2, 10, d(2024, 3, 20), d(2024, 4, 20));
    row("next 1 month end leap", NextDate, 1, 31, d(2024, 1, 31), d(2024, 2, 29));
    row("next 3 capped", NextDate, 3, 31, d(2023, 2, 10), d(2023, 2, 28));
    row("next 8 after n", NextDate, 8, 10, d(2024, 12, 20), d(2025, 1, 20));
    row("next 9 capped", NextDate, 9, 31, d(2023, 2, 10), d(2023, 2, 28));
    row("next 4 on the 15th", NextDate, 4, 0, d(2024, 3, 15), d(2024, 3, 15));
    row("next 4 first half", NextDate, 4, 0, d(2024, 3, 2), d(2024, 3, 15));
    row("next 5 on the 16th", NextDate, 5, 0, d(2024, 3, 16), d(2024, 4, 1));
    row("next 5 December", NextDate, 5, 0, d(2023, 12, 20), d(2024, 1, 1));
    // The next date always searches forward, even for method 6, which getValueDate searches
    // backward. Method 7 is turned round in the same way for the previous date.
    row("next 6 searches forward", NextDate, 6, 0, d(2024, 3, 30), d(2024, 4, 10));
    row("next 7 n 5", NextDate, 7, 5, d(2024, 3, 5), d(2024, 3, 15));
    row("next 7 n 9 over short February", NextDate, 7, 9, d(2023, 2, 20), d(2023, 3, 9));
    row("next 6 n -3 matches nothing", NextDate, 6, -3, d(2024, 3, 5), d(2024, 3, 5));
    row("next 10", NextDate, 10, 0, d(2024, 2, 25), d(2024, 3, 3));
    row("next 11", NextDate, 11, 0, d(2024, 11, 30), d(2025, 2, 28));
    row("next 12", NextDate, 12, 0, d(2024, 8, 31), d(2025, 2, 28));
    row("next 13", NextDate, 13, 0, d(2024, 2, 29), d(2025, 2, 28));
    // Unlike getValueDate, this function does not fall back to an offset: it logs the bad method
    // and returns the reference as it is.
    row("next method 14", NextDate, 14, 3, d(2024, 3, 1), d(2024, 3, 1), QtCriticalMsg, BadNextIndex);
    row("next method -1", NextDate, -1, 3, d(2024, 3, 1), d(2024, 3, 1), QtCriticalMsg, BadNextIndex);
    // A null date comes back null without any message, even when the method is unknown too.
    row("next null date", NextDate, 2, 10, QDate(), QDate());
    row("next null date, bad method", NextDate, 14, 3, QDate(), QDate());

    // getPreviousValueDate
    row("previous 0", PreviousDate, 0, 5, d(2024, 3, 1), d(2024, 2, 29));
    // The mirror of the next-date rule: day n of the same month if it has passed, otherwise one
    // month earlier on the day of the reference, so 5 March gives 5 February and 20 March gives 10
    // March.
    row("previous 2 before n", PreviousDate, 2, 10, d(2024, 3, 5), d(2024, 2, 5));
    row("previous 2 on n", PreviousDate, 2, 10, d(2024, 3, 10), d(2024, 2, 10));
    row("previous 2 after n", PreviousDate, 2, 10, d(2024, 3, 20), d(2024, 3, 10));
    row("previous 3 month end leap", PreviousDate, 3, 31, d(2024, 3, 31), d(2024, 2, 29));
    row("previous 1 over new year", PreviousDate, 1, 20, d(2024, 1, 10), d(2023, 12, 10));
    row("previous 8 before month end", PreviousDate, 8, 30, d(2023, 3, 31), d(2023, 3, 30));
    row("previous 9 capped", PreviousDate, 9, 31, d(2023, 2, 28), d(2023, 1, 28));
    row("previous 4 on the 1st", PreviousDate, 4, 0, d(2024, 3, 1), d(2024, 3, 2));
    row("previous 4 on the 15th", PreviousDate, 4, 0, d(2024, 3, 15), d(2024, 3, 2));
    row("previous 5 on the 16th", PreviousDate, 5, 0, d(2024, 3, 16), d(2024, 3, 17));
    row("previous 5 month end", PreviousDate, 5, 0, d(2024, 2, 29), d(2024, 2, 17));
    row("previous 7 searches back", PreviousDate, 7, 5, d(2024, 3, 5), d(2024, 2, 25));
    row("previous 6 n 9 over short February", PreviousDate, 6, 9, d(2023, 3, 9), d(2023, 2, 19));
    row("previous 7 n -3 matches nothing", PreviousDate, 7, -3, d(2024, 3, 5), d(2024, 3, 5));
    row("previous 10", PreviousDate, 10, 0, d(2024, 3, 3), d(2024, 2, 25));
    row("previous 11", PreviousDate, 11, 0, d(2024, 5, 31), d(2024, 2, 29));
    row("previous 12", PreviousDate, 12, 0, d(2024, 8, 31), d(2024, 2, 29));
    row("previous 13", PreviousDate, 13, 0, d(2024, 2, 29), d(2023, 2, 28));
    // Again the reference is returned, but here the message has debug level, so the expected level
    // differs from the next-date rows.
    row("previous method 14", PreviousDate, 14, 3, d(2024, 3, 1), d(2024, 3, 1), QtDebugMsg, BadPreviousIndex);
    row("previous method -5", PreviousDate, -5, 3, d(2024, 3, 1), d(2024, 3, 1), QtDebugMsg, BadPreviousIndex);
    row("previous null date", PreviousDate, 2, 10, QDate(), QDate());
    row("previous null date, bad method", PreviousDate, 14, 3, QDate(), QDate());
}

void TestValeur::dates()
{
    QFETCH(int, call);
    QFETCH(int, method);
    QFETCH(int, day);
    QFETCH(QDate, ref);
    QFETCH(QDate, expected);
    QFETCH(int, level);
    QFETCH(QString, message);

    // The number is cast without a check, which is how the rows with methods such as 14 or -5
    // reach the error handling.
    Valeur rule(static_cast<Valeur::VALEURMETHOD>(method), day);
    // The recorder and the expectation must both be in place before the switch makes the call, or
    // its message would be missed.
    LogRecorder log;
    expectLog(level, message);
    QDate result;
    switch (call) {
    case ValueDate:
        result = rule.getValueDate(ref);
        break;
    case NextDate:
        result = rule.getNextValueDate(ref);
        break;
    case PreviousDate:
        result = rule.getPreviousValueDate(ref);
        break;
    }
    QCOMPARE(result, expected);
    checkLog(log, level, message);
    // The date functions must not alter the rule. This comparison works because the days in the
    // table fit in 16 bits; a larger one would already have wrapped in the constructor.
    QCOMPARE(rule.getDay(), day);
    QCOMPARE(int(rule.getMethod()), method);
}

void TestValeur::monthDay_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("inside the month") << d(2024, 3, 20) << 7 << d(2024, 3, 7);
    QTest::newRow("capped at leap February") << d(2024, 2, 3) << 31 << d(2024, 2, 29);
    QTest::newRow("capped at 30 days") << d(2024, 4, 30) << 31 << d(2024, 4, 30);
    QTest::newRow("0 is the previous month end") << d(2024, 3, 20) << 0 << d(2024, 2, 29);
    // 0 stands for 31 December, so -1 is the 30th and -2 the 29th.
    QTest::newRow("below 0 a day earlier each") << d(2024, 1, 20) << -2 << d(2023, 12, 29);
    // Far below the month: the offset leaves the range of an int.
    const QDate end = d(2024, 1, 31);
    const int lowest = std::numeric_limits<int>::min();
    // The expected day is the first of the month plus day - 1, which is end - 31 + day. Measured
    // from the 31st, the step is lower than the smallest int, so the sum is done in 64 bits here
    // as well.
    QTest::newRow("lowest int from the 31st")
        << end << lowest << QDate::fromJulianDay(end.toJulianDay() - 31 + qint64(lowest));
    QTest::newRow("lowest int + 1 from the 31st")
        << end << lowest + 1 << QDate::fromJulianDay(end.toJulianDay() - 30 + qint64(lowest));
    // Any day past the end of the month is cut back to its last day, however large it is.
    QTest::newRow("highest int is the month end")
        << d(2024, 2, 10) << std::numeric_limits<int>::max() << d(2024, 2, 29);
}

void TestValeur::monthDay()
{
    QFETCH(QDate, date);
    QFETCH(int, day);
    QFETCH(QDate, expected);

    // A default rule is enough, since the result is expected to depend on the two arguments alone.
    const QDate result = Valeur().setMonthDay(date, day);
    QVERIFY(result.isValid());
    QCOMPARE(result, expected);
}

void TestValeur::isValid_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("day");
    QTest::addColumn<bool>("expected");

    // These methods accept any day at all, including negative ones.
    for (int method : {0, 4, 5, 10, 11, 12, 13}) {
        for (int day : {-40, 0, 45, 32767})
            QTest::addRow("method %d day %d", method, day) << method << day << true;
    }
    // Methods that name a day of the month accept 1 to 31, so the rows test both limits and the
    // first value beyond each. The cap for short months is applied when a date is computed, not
    // here.
    for (int method : {1, 2, 3, 8, 9}) {
        QTest::addRow("method %d day 1", method) << method << 1 << true;
        QTest::addRow("method %d day 31", method) << method << 31 << true;
        QTest::addRow("method %d day 0", method) << method << 0 << false;
        QTest::addRow("method %d day 32", method) << method << 32 << false;
    }
    // Methods that look for a last digit accept 0 to 9. The date functions still work with other
    // values, as the rows with 15 and -20 in dates_data show, so this check is stricter than they
    // are.
    for (int method : {6, 7}) {
        QTest::addRow("method %d day 0", method) << method << 0 << true;
        QTest::addRow("method %d day 9", method) << method << 9 << true;
        QTest::addRow("method %d day 10", method) << method << 10 << false;
        QTest::addRow("method %d day -1", method) << method << -1 << false;
    }
    QTest::newRow("method 14") << 14 << 1 << false;
    QTest::newRow("method -1") << -1 << 1 << false;
}

void TestValeur::isValid()
{
    QFETCH(int, method);
    QFETCH(int, day);
    QFETCH(bool, expected);

    const bool known = method >= 0 && method <= 13;
    // Just an unknown method is logged. A day out of range for a known method gives false without
    // any message.
    const int level = known ? NoLog : int(QtCriticalMsg);
    LogRecorder log;
    expectLog(level, BadMethod);
    QCOMPARE(Valeur::isValid(static_cast<Valeur::VALEURMETHOD>(method), day), expected);
    checkLog(log, level, BadMethod);
}

void TestValeur::labels()
{
    const QStringList labels = Valeur::getMethodStrings();
    QCOMPARE(labels.size(), 14);
    QCOMPARE(labels.constFirst(), QStringLiteral("Date +/- n jours..."));
    QCOMPARE(labels.at(1), QStringLiteral("Mois précédent, le..."));
    QCOMPARE(labels.at(6), QStringLiteral("Jour décadaire 'n' précédent..."));
    QCOMPARE(labels.at(11), QStringLiteral("Dans un mois"));
    QCOMPARE(labels.constLast(), QStringLiteral("Dans 6 mois"));
    // The position in the list is the numeric value of the method, so the order of the labels must
    // follow the enum.
    for (int i = 0; i < labels.size(); ++i)
        QCOMPARE(Valeur::getMethodString(static_cast<Valeur::VALEURMETHOD>(i)), labels.at(i));

    // The lookup by number also has a text for 14, one past the end of the list; beyond that, and
    // below 0, it returns an empty string.
    QCOMPARE(Valeur::getMethodString(static_cast<Valeur::VALEURMETHOD>(14)), QStringLiteral("Dans un an"));
    QVERIFY(Valeur::getMethodString(static_cast<Valeur::VALEURMETHOD>(15)).isEmpty());
    QVERIFY(Valeur::getMethodString(static_cast<Valeur::VALEURMETHOD>(-1)).isEmpty());

    QCOMPARE(Valeur(Valeur::PLUS_SIX_MONTHS, 0).getMethodString(), QStringLiteral("Dans un trimestre"));
    QCOMPARE(Valeur(static_cast<Valeur::VALEURMETHOD>(14), 0).getMethodString(), QStringLiteral("Dans un an"));
    QVERIFY(Valeur(static_cast<Valeur::VALEURMETHOD>(15), 0).getMethodString().isEmpty());
}

void TestValeur::labelsAreTranslatedInQObjectContext()
{
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // Both calls must be made while the translator is installed. They also show that labels are
    // looked up on each call and not kept from an earlier untranslated one.
    const QStringList labels = Valeur::getMethodStrings();
    const QString single = Valeur::getMethodString(Valeur::PLUS_ONE_WEEK);
    // Removed before the comparisons, because a failing QCOMPARE returns at once and would skip a
    // removal placed after it.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(labels.constFirst(), QStringLiteral("[Date +/- n jours...]"));
    QCOMPARE(labels.constLast(), QStringLiteral("[Dans 6 mois]"));
    QCOMPARE(single, QStringLiteral("[Dans une semaine]"));
}

// The QCoreApplication created here is what the translator is installed on; no display is needed.
QTEST_GUILESS_MAIN(TestValeur)
#include "tst_valeur.moc"
