// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "archivefixture.h"
#include "bytebuilder.h"
#include "korvanelobjects.h"
#include "recordcompare.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

namespace {

// Wrappers that carry an expected record through a test table.
template<class T>
struct Expected
{
    // Aggregate with the one field, so a table row can build it in place as
    // Expected<Security>{s1}; the record is copied in at that moment.
    T record;
};

// Changes the zone for the whole process, so a test that calls it relies on cleanup() to put UTC
// back. The tzset() call is needed because the C library would otherwise go on with the zone it
// has already read.
void setTimeZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

// Day 0 of the 16-bit day numbers that the date bodies hold.
const QDate Epoch(1970, 1, 1);

// Plain calendar distance, with no time zone in it. It equals the number in a date body as long as
// the test runs in UTC, which the tests of whole records do. The cast holds dates from 1970-01-01
// to 2149-06-06, which is 65535; a later date would wrap round to small numbers.
quint16 dayOf(const QDate &date)
{
    return quint16(Epoch.daysTo(date));
}

// Qt's local time at midnight of a date that the clocks pass twice is the
// one or the other, as the C library last guessed; elsewhere there is one.
QList<qint64> midnightDayNumbers(const QDate &date, const QTimeZone &zone)
{
    // Gives the day numbers that local midnight of the date can have in the zone: one on most
    // dates, two where midnight comes twice and the two instants round to different days. In New
    // York, 2000-01-01 gives the single number 10958.
    QList<qint64> days;
    // Midnight taken as if the zone were UTC; the offset of the zone still has to be subtracted to
    // get the true instant.
    const qint64 local = QDateTime(date, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
    // The offsets in force a day before and a day after are the two candidates, so a clock change
    // close to midnight is seen from both sides.
    for (const qint64 near : {local - 86400, local + 86400}) {
        const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(near, QTimeZone::utc()));
        const qint64 utc = local - offset;
        // An offset counts only if it is really in force at the instant it leads to. Adding 86399
        // before the division rounds up to the next UTC midnight: in the Azores, when clocks go
        // back from 01:00 to 00:00, the first midnight is 00:00 UTC and gives day N, the second is
        // 01:00 UTC and gives N + 1. If both offsets lead to the same number, it is listed once.
        if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc, QTimeZone::utc())) == offset
            && !days.contains((utc + 86399) / 86400))
            days.append((utc + 86399) / 86400);
    }
    // An empty list means that no midnight was found with either offset, as when clocks jump
    // forward over it.
    return days;
}

// Reads one body of type T from the bytes; the whole input must be used.
template<class T>
T readBody(const QByteArray &bytes, T body = T())
{
    // The body comes in as a parameter so that a test can fill fields beforehand and see which of
    // them loading replaces, resets or adds to.
    TestInputStream in(bytes);
    body.loadObject(in);
    const QByteArray consumed = QByteArray::number(in.position()) + " of " + QByteArray::number(bytes.size());
    // QVERIFY contains a bare return, which does not fit a function that returns a T, so the
    // function behind the macro is called directly. A wrong length is recorded as a failure with
    // text such as "10 of 12", and the body is still returned to the caller.
    QTest::qVerify(in.position() == bytes.size(), "in.position() == bytes.size()", consumed.constData(), __FILE__,
                   __LINE__);
    return body;
}

// The body is taken by value, so a temporary such as CDouble(-1234.5) can be passed and its type
// is deduced from it.
template<class T>
QByteArray writeBody(T body)
{
    TestOutputStream out;
    body.saveObject(out);
    return out.bytes();
}

} // namespace

// These stand at global scope because the macro specialises a Qt template and cannot be used
// inside a namespace. Without them the types could not be columns of a test table or be fetched
// with QFETCH.
Q_DECLARE_METATYPE(Expected<Security>)
Q_DECLARE_METATYPE(Expected<CostCenter>)
Q_DECLARE_METATYPE(Expected<FrequentUse>)
Q_DECLARE_METATYPE(Expected<Instrument>)
Q_DECLARE_METATYPE(Expected<Transaction>)
Q_DECLARE_METATYPE(Expected<Account>)
Q_DECLARE_METATYPE(QList<FrequentUse>)

class TestDocumentClasses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test, and cleanup() after each test function and
    // after each row of its table. A slot whose name ends in _data fills the table for the slot of
    // the same name and is not run as a test itself.
    void initTestCase();
    void cleanup();

    void doubleBody();
    void valeurBody();
    void dates_data();
    void dates();
    void writtenDates_data();
    void writtenDates();
    void cacheKeepsLocalTime_data();
    void cacheKeepsLocalTime();
    void filterBody();

    void deviseBody_data();
    void deviseBody();
    void deviseWrite();
    void imputationBody_data();
    void imputationBody();
    void imputationWrite();
    void historyBody_data();
    void historyBody();
    void historyWrite();
    void titreBody_data();
    void titreBody();
    void titreWrite();

    void mouvBody_data();
    void mouvBody();
    void mouvFailsOnUnknownSchema();
    void mouvWrite();

    void accountBody_data();
    void accountBody();
    void accountWrite();
    void accountRoundTrip();
    void accountRefusesForeignRecord();
    void deeplyNestedFileFailsCleanly();
    void fillFrequentUses();
};

void TestDocumentClasses::initTestCase()
{
    // Date bodies turn into dates by local time, so without a fixed zone the expected dates would
    // depend on the machine that runs the tests.
    setTimeZone("UTC");
}

// A failed QCOMPARE returns from the test at once, so the zone is restored here and not at the end
// of each test; otherwise one failure in a New York row could shift dates in the tests that
// follow.
void TestDocumentClasses::cleanup()
{
    setTimeZone("UTC");
}

void TestDocumentClasses::doubleBody()
{
    // -1234.5 has an exact binary form, and the bytes are compared as well because QCOMPARE on
    // doubles allows a small difference.
    const QByteArray bytes = ByteBuilder().doubleBody(-1234.5).data();
    QCOMPARE(readBody<CDouble>(bytes).m_value, -1234.5);
    QCOMPARE(writeBody(CDouble(-1234.5)).toHex(), bytes.toHex());

    // A new CDouble, from the factory, writes 0.0.
    const std::unique_ptr<CObject> fresh(CDouble::CreateObject());
    // The object is written through its CObject base pointer, as code that knows a record only by
    // its factory would do it; the unique_ptr owns it.
    TestOutputStream out;
    fresh->saveObject(out);
    QCOMPARE(out.bytes().toHex(), ByteBuilder().doubleBody(0.0).data().toHex());
}

void TestDocumentClasses::valeurBody()
{
    // The two fields differ in sign: 0xFFFF in the method comes back as 65535, while the day comes
    // back as a negative number.
    const CValeur read = readBody<CValeur>(ByteBuilder().valeurBody(0xFFFF, -3).data());
    QCOMPARE(int(read.getMethod()), 65535);
    QCOMPARE(read.getDay(), -3);

    // The number is cast straight into the enum type; what matters here is that 9 goes out as 9.
    Valeur rule;
    rule.setMethod(Valeur::VALEURMETHOD(9));
    rule.setDay(28);
    QCOMPARE(writeBody(CValeur(rule)).toHex(), ByteBuilder().valeurBody(9, 28).data().toHex());
}

void TestDocumentClasses::dates_data()
{
    // Each row is a zone, a stored day number and the local date it must read as. The number
    // stands for midnight UTC of that day, so zones west of UTC see the evening before.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("expected");

    const int y2000 = dayOf(QDate(2000, 1, 1));
    QTest::newRow("UTC, 2000-01-01") << QByteArray("UTC") << y2000 << QDate(2000, 1, 1);
    QTest::newRow("Paris, 2000-01-01") << QByteArray("Europe/Paris") << y2000 << QDate(2000, 1, 1);
    QTest::newRow("Kiritimati, 2000-01-01") << QByteArray("Pacific/Kiritimati") << y2000 << QDate(2000, 1, 1);
    // Midnight UTC is 19:00 of the previous day in New York, hence 1999-12-31 for the same number
    // that gives 2000-01-01 in Paris.
    QTest::newRow("New York, the day before") << QByteArray("America/New_York") << y2000 << QDate(1999, 12, 31);
    QTest::newRow("UTC, day 0") << QByteArray("UTC") << 0 << QDate(1970, 1, 1);
    QTest::newRow("New York, day 0") << QByteArray("America/New_York") << 0 << QDate(1969, 12, 31);
    // Kiritimati was west of UTC in 1970.
    QTest::newRow("Kiritimati, day 0") << QByteArray("Pacific/Kiritimati") << 0 << QDate(1969, 12, 31);
    // The last day whose seconds fit in a signed 32-bit integer: 24855 * 86400 is 2147472000,
    // under the limit of 2147483647. The next row, at 2147558400, is over it, so a 32-bit time
    // would show there.
    QTest::newRow("UTC, day 24855") << QByteArray("UTC") << 24855 << QDate(2038, 1, 19);
    QTest::newRow("UTC, day 24856") << QByteArray("UTC") << 24856 << QDate(2038, 1, 20);
    QTest::newRow("Paris, day 40000") << QByteArray("Europe/Paris") << 40000 << Epoch.addDays(40000);
    // The largest number a date body can hold. It stands for 5662224000 seconds, which is too many
    // even for an unsigned 32-bit integer.
    QTest::newRow("UTC, day 65535") << QByteArray("UTC") << 65535 << QDate(2149, 6, 6);
    QTest::newRow("Paris, day 65535") << QByteArray("Europe/Paris") << 65535 << QDate(2149, 6, 6);
    QTest::newRow("New York, day 65535") << QByteArray("America/New_York") << 65535 << QDate(2149, 6, 5);
}

void TestDocumentClasses::dates()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, day);
    QFETCH(QDate, expected);

    // The zone has to be set before the first conversion, since both reading and localDate()
    // depend on it.
    setTimeZone(zone);
    const CDate date = readBody<CDate>(ByteBuilder().dateBody(quint16(day)).data());
    QCOMPARE(date.date(), expected);
    QCOMPARE(date.timeSpec(), Qt::LocalTime);
    QCOMPARE(CDate::localDate(day), expected);

    // Remembered conversions give the same dates, the first time and after.
    const CDate::DayCache cache;
    // Nothing refers to the cache variable; it works by existing. It is created after the zone is
    // set, the first pass fills it and the second pass gets its answer from it.
    for (int i = 0; i < 2; ++i) {
        TestInputStream in(ByteBuilder().dateBody(quint16(day)).data());
        QCOMPARE(CDate::read(in), expected);
    }
}

void TestDocumentClasses::writtenDates_data()
{
    // Each row gives a date, the 64-bit number expected for its local midnight, and whether the
    // date survives being cut to 16 bits and read back in the same zone.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<qint64>("dayNumber");
    QTest::addColumn<bool>("holds");

    const qint64 y2000 = dayOf(QDate(2000, 1, 1));
    // In these zones local midnight falls at or before midnight UTC of the same date on the dates
    // listed, and rounding up leads to the date's own number. In Kiritimati, 2000-01-01 begins at
    // 10:00 UTC on 1999-12-31 and is rounded up to 10957.
    for (const char *zone : {"UTC", "Europe/Paris", "Pacific/Kiritimati"}) {
        QTest::addRow("%s, 2000-01-01", zone) << QByteArray(zone) << QDate(2000, 1, 1) << y2000 << true;
        QTest::addRow("%s, 2149-06-06", zone) << QByteArray(zone) << QDate(2149, 6, 6) << qint64(65535) << true;
        QTest::addRow("%s, 2100-03-01", zone)
            << QByteArray(zone) << QDate(2100, 3, 1) << Epoch.daysTo(QDate(2100, 3, 1)) << true;
    }
    QTest::newRow("UTC, 1970-01-01") << QByteArray("UTC") << QDate(1970, 1, 1) << qint64(0) << true;
    // Midnight in New York is 05:00 UTC, already past midnight UTC of that date, so the number is
    // the next one, 10958. Read back, it is 19:00 on 2000-01-01 in New York, so the date holds.
    QTest::newRow("New York, 2000-01-01") << QByteArray("America/New_York") << QDate(2000, 1, 1) << y2000 + 1 << true;
    // Local midnight is 68400 seconds before the epoch. With 86399 added that is 17999, which
    // divides to 0, and day 0 reads back in New York as 1969-12-31. The same date in UTC, further
    // down, also gives 0 but does not hold.
    QTest::newRow("New York, 1969-12-31") << QByteArray("America/New_York") << QDate(1969, 12, 31) << qint64(0) << true;
    QTest::newRow("New York, 2149-06-05")
        << QByteArray("America/New_York") << QDate(2149, 6, 5) << qint64(65535) << true;
    // Past what 16 bits hold: computed in 64 bits, cut only when written.
    QTest::newRow("New York, 2149-06-06")
        << QByteArray("America/New_York") << QDate(2149, 6, 6) << qint64(65536) << false;
    QTest::newRow("UTC, 3000-01-01") << QByteArray("UTC") << QDate(3000, 1, 1) << Epoch.daysTo(QDate(3000, 1, 1))
                                     << false;
    // Before the epoch east of New York: the truncating division gives 0,
    // which reads back as 1970-01-01.
    QTest::newRow("UTC, 1969-12-31") << QByteArray("UTC") << QDate(1969, 12, 31) << qint64(0) << false;
    // The plain distance is -25567 days. Rounding up by adding 86399 and then dividing towards
    // zero gives -25566, hence the + 1. A negative number does not fit 16 bits, so the date does
    // not hold.
    QTest::newRow("Paris, 1900-01-01") << QByteArray("Europe/Paris") << QDate(1900, 1, 1)
                                       << Epoch.daysTo(QDate(1900, 1, 1)) + 1 << false;
}

void TestDocumentClasses::writtenDates()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(qint64, dayNumber);
    QFETCH(bool, holds);

    // The order matters: all the conversions below must see the zone of the row.
    setTimeZone(zone);
    QCOMPARE(CDate::dayNumber(date), dayNumber);
    QCOMPARE(CDate::holds(date), holds);
    {
        // A second look at both functions with a cache that starts empty. Here holds() is asked
        // first, so it cannot lean on a number that dayNumber() has already put there. The braces
        // end the cache before the write below.
        const CDate::DayCache cache;
        QCOMPARE(CDate::holds(date), holds);
        QCOMPARE(CDate::dayNumber(date), dayNumber);
    }

    TestOutputStream out;
    CDate::write(out, date);
    // The expected bytes are cut in the same way as the written ones: 65536 becomes day 0, and
    // -25566 becomes 39970. Writing such a date gives a wrong day and no failure, which is why
    // holds() exists as a separate question.
    QCOMPARE(out.bytes().toHex(), ByteBuilder().dateBody(quint16(dayNumber)).data().toHex());
    // Dates that do not hold are left out, since their cut number reads back as some other date.
    if (holds) {
        TestInputStream in(out.bytes());
        QCOMPARE(CDate::read(in), date);
    }
}

void TestDocumentClasses::cacheKeepsLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");

    // Chosen for their odd days as well as their offsets: Samoa skipped 30 December 2011
    // altogether, São Paulo used to move its clocks forward at midnight so that some dates had no
    // 00:00, and the last entry is a rule string instead of a zone name.
    for (const char *zone : {"UTC", "Europe/Paris", "America/New_York", "Pacific/Kiritimati", "Pacific/Apia",
                             "America/Sao_Paulo", "CET-1CEST,M3.5.0,M10.5.0/3"})
        QTest::newRow(zone) << QByteArray(zone);
    // Where clocks go back over local midnight every autumn.
    QTest::newRow("Atlantic/Azores") << QByteArrayLiteral("Atlantic/Azores");
    // Zones that QTimeZone does not read as the C library does.
    QTest::newRow("empty TZ") << QByteArray("");
    QTest::newRow("zone file path") << QByteArrayLiteral("/usr/share/zoneinfo/America/New_York");
}

void TestDocumentClasses::cacheKeepsLocalTime()
{
    QFETCH(QByteArray, zone);

    setTimeZone(zone);
    // An empty TZ means UTC to the C library, so it is mapped by hand. The file path is no zone id
    // for QTimeZone and gives an invalid object, which the comparison below has to allow for.
    const QTimeZone system = zone.isEmpty() ? QTimeZone::utc() : QTimeZone(zone);
    // A week is added on both sides of the 16-bit range, so that numbers below 0 and above 65535
    // are compared too.
    const QDate firstDate = Epoch.addDays(-7);
    const QDate lastDate = Epoch.addDays(0xFFFF + 7);
    QList<QDate> localDates;
    QList<qint64> dayNumbers;
    // The reference values are collected before the cache below exists. Taken after it, they would
    // come from the cache and the test would compare the cache with itself.
    for (int day = 0; day <= 0xFFFF; ++day)
        localDates.append(CDate::localDate(day));
    for (QDate date = firstDate; date <= lastDate; date = date.addDays(1))
        dayNumbers.append(CDate::dayNumber(date));
    // The values for a null date-time and an invalid date are not fixed here; the test asks only
    // that the cache does not change them.
    const qint64 nullDay = CDate::dayNumber(QDateTime());
    const qint64 invalidDay = CDate::dayNumber(QDate());

    // Twice: the conversions first made, then remembered.
    const CDate::DayCache cache;
    for (int pass = 0; pass < 2; ++pass) {
        for (int day = 0; day <= 0xFFFF; ++day)
            QCOMPARE(CDate::localDate(day), localDates.at(day));
        // The index moves together with the date in the loop header, so the continue below does
        // not put them out of step.
        qsizetype i = 0;
        for (QDate date = firstDate; date <= lastDate; date = date.addDays(1), ++i) {
            const qint64 day = CDate::dayNumber(date);
            if (day == dayNumbers.at(i))
                continue;
            // A difference is accepted in one case: midnight comes twice on that date, and the
            // cached and the uncached answer are the two possible numbers. With an invalid zone
            // the list is empty, so there any difference fails.
            const QList<qint64> possible = system.isValid() ? midnightDayNumbers(date, system) : QList<qint64>();
            QVERIFY2(possible.size() == 2 && possible.contains(day) && possible.contains(dayNumbers.at(i)),
                     qPrintable(date.toString(Qt::ISODate)));
        }
        QCOMPARE(CDate::dayNumber(QDateTime()), nullDay);
        QCOMPARE(CDate::dayNumber(QDate()), invalidDay);
    }
}

void TestDocumentClasses::filterBody()
{
    // Unsigned counts: 65535 items in each list are read and dropped.
    ByteBuilder bytes;
    // 0xFFFF is the largest count; taken as a signed 16-bit number it would be -1 and the items
    // would be left in the stream.
    bytes.filterBody(0xFFFF, 0xFFFF);
    // Adds up to 262183 bytes, of which the two lists with their counts take 131072 each. The sum
    // is written out by hand so that a mistake in the builder does not hide one in the reader.
    const int expectedSize = 7 * 2 + (11 + 2) + 3 * (2 + 2) + 2 + 2 * 0xFFFF + 2 + 2 * 0xFFFF;
    QCOMPARE(bytes.size(), expectedSize);
    // Two bytes after the body: a read that goes too far finds data here and is caught by the
    // position, where it would otherwise just hit the end of the stream.
    bytes.u16(0xBEEF);
    TestInputStream in(bytes.data());
    CMouvFilter filter;
    filter.loadObject(in);
    QCOMPARE(in.position(), qint64(expectedSize));
    QCOMPARE(in.status(), QDataStream::Ok);

    // The two lists of a new filter are written as empty, the same as the builder's default.
    QCOMPARE(writeBody(CMouvFilter()).toHex(), ByteBuilder().filterBody().data().toHex());
}

void TestDocumentClasses::deviseBody_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Expected<Security>>("expected");

    // The body has no date in it, so the expected records carry the current day.
    const QDate today = QDate::currentDate();
    auto security = [&](double rate, int int1) {
        Security s;
        s.rate = rate;
        s.int1 = int1;
        s.rateDate = today;
        return s;
    };
    // The start that all schemas share: the tag and the rate. The schema is set before the tag is
    // written so that the tag carries it. The rows then add the integer and whatever their schema
    // has after it.
    auto body = [](quint16 schema) {
        ByteBuilder b;
        b.setSchema("CDevise", schema).tag("CDevise").doubleBody(1.0833);
        return b;
    };

    // The integer is an unsigned 16-bit field: 0xFFFF reads as 65535, not -1.
    Security s1 = security(1.0833, 65535);
    QTest::newRow("schema 1: rate and integer") << body(1).u16(0xFFFF).data() << Expected<Security>{s1};
    Security s0 = security(1.0833, 3);
    QTest::newRow("schema 0: rate and integer") << body(0).u16(3).data() << Expected<Security>{s0};

    Security s2 = security(1.0833, 4);
    s2.region = QStringLiteral("Etats-Unis");
    s2.name = QStringLiteral("Dollar");
    QTest::newRow("schema 2: region and name")
        << body(2).u16(4).text("Etats-Unis").text("Dollar").data() << Expected<Security>{s2};

    // Schema 3 puts the symbol in front of the region, so a reader that took the schema 2 layout
    // here would find "USD" as the region.
    Security s3 = security(1.0833, 4);
    s3.symbol = QStringLiteral("USD");
    s3.region = QStringLiteral("Etats-Unis");
    s3.name = QStringLiteral("Dollar");
    QTest::newRow("schema 3: symbol, region and name")
        << body(3).u16(4).text("USD").text("Etats-Unis").text("Dollar").data() << Expected<Security>{s3};

    // Starts from the schema 3 record because schema 4 only adds two fields at the end. The euro
    // sign lies outside Latin-1, so the row also tests text beyond it.
    Security s4 = s3;
    s4.kind = 65535;
    s4.text = QStringLiteral("Réserve €");
    QTest::newRow("schema 4: kind and text") << body(4)
                                                    .u16(4)
                                                    .text("USD")
                                                    .text("Etats-Unis")
                                                    .text("Dollar")
                                                    .u16(0xFFFF)
                                                    .text(QStringLiteral("Réserve €"))
                                                    .data()
                                             << Expected<Security>{s4};

    // A schema above the known ones does not fail for this class. It is read like schemas 0 and 1,
    // unlike CTitre and CMouv, which refuse an unknown schema.
    Security s7 = security(1.0833, 4);
    QTest::newRow("schema 7: rate and integer") << body(7).u16(4).data() << Expected<Security>{s7};
}

void TestDocumentClasses::deviseBody()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Expected<Security>, expected);

    // Whatever the object held, the rate date is today's.
    CDevise devise;
    devise.rateDate = QDate(2001, 2, 3);
    devise = readBody<CDevise>(bytes, devise);
    QVERIFY(RecordCompare::security(devise, expected.record));
}

void TestDocumentClasses::deviseWrite()
{
    Security s;
    s.code = QStringLiteral("USD");
    s.symbol = QStringLiteral("USD");
    s.name = QStringLiteral("Dollar");
    s.region = QStringLiteral("Etats-Unis");
    s.kind = 3;
    s.text = QStringLiteral("texte");
    s.int1 = 0xFFFF;
    s.rate = 1.25;
    s.rateDate = QDate(2020, 5, 1);

    ByteBuilder expected;
    // Written in the order that schema 4 reads: rate, integer, symbol, region, name, kind, text.
    // Name and region are set in the other order above, so a swap would show in the bytes.
    expected.tag("CDevise")
        .doubleBody(1.25)
        .u16(0xFFFF)
        .text("USD")
        .text("Etats-Unis")
        .text("Dollar")
        .u16(3)
        .text("texte");
    const QByteArray written = writeBody(CDevise(s));
    QCOMPARE(written.toHex(), expected.data().toHex());

    // The code and the rate date are not in the body; the rest reads back.
    Security back = s;
    back.code.clear();
    back.rateDate = QDate::currentDate();
    QVERIFY(RecordCompare::security(readBody<CDevise>(written), back));
}

void TestDocumentClasses::imputationBody_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Expected<CostCenter>>("expected");

    // The name is decoded as UTF-8 because one of the rows passes an accented letter in a plain
    // char string.
    auto center = [](const char *name, unsigned int flags) {
        CostCenter c;
        c.name = QString::fromUtf8(name);
        c.flags = flags;
        return c;
    };
    // Of the 32 stored bits the lowest alone is kept: 0xFFFFFFFF gives 1, and in the next row 2
    // gives 0.
    QTest::newRow("all bits set reads as 1")
        << ByteBuilder().tag("CImputationItem").text("Loyer").u32(0xFFFFFFFF).data()
        << Expected<CostCenter>{center("Loyer", 1)};
    QTest::newRow("inactive bit is dropped")
        << ByteBuilder().tag("CImputationItem").text("Loyer").u32(2).data() << Expected<CostCenter>{center("Loyer", 0)};
    QTest::newRow("schema 5 reads the same layout") << ByteBuilder()
                                                           .setSchema("CImputationItem", 5)
                                                           .tag("CImputationItem")
                                                           .text(QStringLiteral("Dépenses"))
                                                           .u32(1)
                                                           .data()
                                                    << Expected<CostCenter>{center("Dépenses", 1)};
}

void TestDocumentClasses::imputationBody()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Expected<CostCenter>, expected);
    CImputationItem item;
    // A leftover bit that must be gone afterwards. If loading added the bits to the old flags
    // instead of replacing them, the first row would end with 3 and not 1.
    item.flags = 2;
    QVERIFY(RecordCompare::costCenter(readBody<CImputationItem>(bytes, item), expected.record));
}

void TestDocumentClasses::imputationWrite()
{
    // The id 42 has no place in the expected bytes, and flags 3 goes out as 1: the mask applies to
    // writing as it does to reading.
    CostCenter c(42);
    c.name = QStringLiteral("Loyer");
    c.flags = 3;
    QCOMPARE(writeBody(CImputationItem(c)).toHex(),
             ByteBuilder().tag("CImputationItem").text("Loyer").u32(1).data().toHex());
}

void TestDocumentClasses::historyBody_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Expected<FrequentUse>>("expected");

    FrequentUse use;
    use.name = QStringLiteral("Boulangerie");
    use.text = QStringLiteral("Pain");
    // The stored 0xFFFF is unsigned. The text "x" at the end of the row's bytes has no counterpart
    // in the record: it is read, to keep the stream in step, and dropped.
    use.int2 = 65535;
    QTest::newRow("schema 2")
        << ByteBuilder().tag("CHistoryItem").text("Boulangerie").text("Pain").u16(0xFFFF).text("x").data()
        << Expected<FrequentUse>{use};
    // Changing the shared record is harmless to the first row, which has its own copy by now.
    use.int2 = 12;
    QTest::newRow("schema 1 reads the same layout") << ByteBuilder()
                                                           .setSchema("CHistoryItem", 1)
                                                           .tag("CHistoryItem")
                                                           .text("Boulangerie")
                                                           .text("Pain")
                                                           .u16(12)
                                                           .text("")
                                                           .data()
                                                    << Expected<FrequentUse>{use};
}

void TestDocumentClasses::historyBody()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Expected<FrequentUse>, expected);
    CHistoryItem item;
    // The expected record leaves int1 at its default, so with 5 set here a comparison of that
    // field passes only if loading resets it.
    item.int1 = 5;
    item.accountId = 0;
    QVERIFY(RecordCompare::frequentUse(readBody<CHistoryItem>(bytes, item), expected.record));
}

void TestDocumentClasses::historyWrite()
{
    FrequentUse use;
    use.accountId = 9;
    use.name = QStringLiteral("Boulangerie");
    use.text = QStringLiteral("Pain");
    use.int1 = 5;
    // Shows a value that does not survive the trip: -1 is written as 0xFFFF and comes back as
    // 65535. The account id and int1 are not written at all, so both come back as 0.
    use.int2 = -1;
    const QByteArray written = writeBody(CHistoryItem(use));
    QCOMPARE(written.toHex(),
             ByteBuilder().tag("CHistoryItem").text("Boulangerie").text("Pain").u16(0xFFFF).text("").data().toHex());
    const CHistoryItem back = readBody<CHistoryItem>(written);
    QCOMPARE(back.int2, 65535);
    QCOMPARE(back.int1, 0);
    QCOMPARE(back.accountId, 0);
}

void TestDocumentClasses::titreBody_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Expected<Instrument>>("expected");

    // The fields that come before the two schemas part: schema 3 goes on with a check number,
    // schema 2 goes straight to the rule.
    auto head = [](quint16 schema, quint16 credit) {
        ByteBuilder b;
        b.setSchema("CTitre", schema)
            .tag("CTitre")
            .text("Carte")
            .u16(credit)
            .u16(1)
            .text(QStringLiteral("Visa é"))
            .u16(0);
        return b;
    };
    // The id is 0 because the body does not contain it; inside an account it is stored in front of
    // the object. The credit value 2 must give true, since the field is a number in which whatever
    // is not zero counts.
    Instrument card(0u);
    card.name = QStringLiteral("Carte");
    card.credit = true;
    card.checkNumbering = true;
    card.text = QStringLiteral("Visa é");
    card.lookupFlag = false;
    // All 32 bits set: the field is read as unsigned and widened, so it does not turn into -1.
    card.nextCheckNumber = 4294967295ull;
    card.rule.setMethod(Valeur::VALEURMETHOD(2));
    card.rule.setDay(15);
    QTest::newRow("schema 3, credit value 2")
        << head(3, 2).u32(0xFFFFFFFF).valeurBody(2, 15).data() << Expected<Instrument>{card};

    Instrument debit = card;
    debit.credit = false;
    // Schema 2 stores no check number, and loading sets it to 0 instead of leaving the 1 that a
    // new object holds.
    debit.nextCheckNumber = 0;
    QTest::newRow("schema 2, no check number") << head(2, 0).valeurBody(2, 15).data() << Expected<Instrument>{debit};
}

void TestDocumentClasses::titreBody()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Expected<Instrument>, expected);
    QVERIFY(RecordCompare::instrument(readBody<CTitre>(bytes), expected.record));
}

void TestDocumentClasses::titreWrite()
{
    Instrument card(77u);
    card.name = QStringLiteral("Chèque");
    card.credit = true;
    card.checkNumbering = true;
    card.text = QStringLiteral("texte");
    card.lookupFlag = true;
    // The number is shortened by decimal digits, not by bits: its end, 123, is what gets written.
    // The low 32 bits would have been 3567587451.
    card.nextCheckNumber = 1000000000123ull;
    card.rule.setMethod(Valeur::VALEURMETHOD(1));
    card.rule.setDay(-2);
    card.flag = false;

    const QByteArray written = writeBody(CTitre(card));
    ByteBuilder expected;
    expected.tag("CTitre").text(QStringLiteral("Chèque")).u16(1).u16(1).text("texte").u16(1).u32(123).valeurBody(1, -2);
    QCOMPARE(written.toHex(), expected.data().toHex());

    Instrument back = card;
    // The id and the flag are not in the bytes, so they come back with the values of a new object,
    // 0 and true.
    back.id = 0;
    back.nextCheckNumber = 123;
    back.flag = true;
    QVERIFY(RecordCompare::instrument(readBody<CTitre>(written), back));

    // An unknown schema fails after the lookup flag, the fields before kept.
    ByteBuilder bad;
    // The four bytes of the check number are there but must stay unread, which the position at the
    // end confirms.
    bad.setSchema("CTitre", 4).tag("CTitre").text("Carte").u16(1).u16(0).text("t").u16(1).u32(5);
    TestInputStream in(bad.data());
    CTitre titre;
    QCOMPARE(bodyFailure([&] { titre.loadObject(in); }), QStringLiteral("Bad schema in CTitre::Serialize\n"));
    QCOMPARE(titre.name, QStringLiteral("Carte"));
    QVERIFY(titre.credit);
    QVERIFY(titre.lookupFlag);
    // Still the value of a new object, as the failure comes before this field is touched.
    QCOMPARE(titre.nextCheckNumber, 1ull);
    QCOMPARE(in.position(), qint64(bad.size() - 4));
}

void TestDocumentClasses::mouvBody_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Expected<Transaction>>("expected");

    const QDate date(2019, 3, 14);
    const QDate value(2019, 3, 16);
    // The start common to all three schemas. The dates are plain day numbers and read back
    // unchanged because the tests run in UTC.
    auto head = [&](quint16 schema) {
        ByteBuilder b;
        b.setSchema("CMouv", schema)
            .tag("CMouv")
            .dateBody(dayOf(date))
            .dateBody(dayOf(value))
            .doubleBody(42.5)
            .u16(0xFFFF);
        return b;
    };
    // The split is a count followed by pairs, each a 16-bit id and a whole CDouble record with its
    // own tag. The ids 0 and 65535 check that neither is treated as "no entry" or as negative.
    auto split = [](ByteBuilder &b) {
        b.u16(3);
        const quint16 ids[] = {4, 0, 0xFFFF};
        const double amounts[] = {10.0, 30.0, 2.5};
        for (int i = 0; i < 3; ++i) {
            b.u16(ids[i]).tag("CDouble").doubleBody(amounts[i]);
        }
    };
    Transaction base;
    base.transactionDate = date;
    base.valueDate = value;
    base.amount = 42.5;
    base.instrumentId = 65535;
    base.checkNumber = 4294967295ull;
    base.currency = QStringLiteral("USD");
    base.name = QStringLiteral("Épicerie");
    base.type = Transaction::TRANSACTIONTYPE(65535);
    // The test sets this field to 5 before loading, so 0 here means that loading clears it.
    // Schemas 2 and 3 do store a number after the account id, 9 in these rows, and it must not
    // turn up in the record.
    base.crossAccountId = 0;
    base.costCenters = {CostCenterUse{4, 10.0}, CostCenterUse{0, 30.0}, CostCenterUse{65535, 2.5}};

    // The text "dropped" is read to get past it and is not kept in any of the schemas.
    ByteBuilder s1 = head(1);
    s1.u32(0xFFFFFFFF).text("USD").text(QStringLiteral("Épicerie")).u16(0xFFFF).text("dropped");
    split(s1);
    QTest::newRow("schema 1: no credit, no account") << s1.data() << Expected<Transaction>{base};

    ByteBuilder s2 = head(2);
    s2.u32(0xFFFFFFFF).text("USD").text(QStringLiteral("Épicerie")).u16(0xFFFF).text("dropped").u16(0xFFFF).u16(9);
    split(s2);
    Transaction t2 = base;
    t2.accountId = 65535;
    QTest::newRow("schema 2: account id, no credit") << s2.data() << Expected<Transaction>{t2};

    // Schema 3 puts the credit number between the instrument id and the check number, so reading
    // it with the schema 2 layout would shift all that follows by two bytes.
    ByteBuilder s3 = head(3);
    s3.u16(2)
        .u32(0xFFFFFFFF)
        .text("USD")
        .text(QStringLiteral("Épicerie"))
        .u16(0xFFFF)
        .text("dropped")
        .u16(7)
        .u16(9)
        .u16(0);
    Transaction t3 = base;
    t3.credit = true;
    t3.accountId = 7;
    // A count of 0 adds nothing, which leaves just the entry that the test puts there itself.
    t3.costCenters.clear();
    QTest::newRow("schema 3: credit value 2, empty split") << s3.data() << Expected<Transaction>{t3};
}

void TestDocumentClasses::mouvBody()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Expected<Transaction>, expected);

    // Reading appends to the split the object already holds.
    CMouv mouv;
    mouv.crossAccountId = 5;
    // An entry already present must stay in front of the loaded ones, so the expected list gets
    // the same entry prepended.
    mouv.costCenters = {CostCenterUse{99, 1.0}};
    Transaction record = expected.record;
    record.costCenters.prepend(CostCenterUse{99, 1.0});
    QVERIFY(RecordCompare::transaction(readBody<CMouv>(bytes, mouv), record));
}

void TestDocumentClasses::mouvFailsOnUnknownSchema()
{
    ByteBuilder bytes;
    // Schema 4 is refused after the amount. The two last numbers, four bytes, stay unread, and the
    // three fields before them keep what was loaded.
    bytes.setSchema("CMouv", 4).tag("CMouv").dateBody(100).dateBody(101).doubleBody(3.5).u16(1).u16(1);
    TestInputStream in(bytes.data());
    CMouv mouv;
    QCOMPARE(bodyFailure([&] { mouv.loadObject(in); }), QStringLiteral("Bad schema in CMouv::Serialize\n"));
    QCOMPARE(mouv.transactionDate, Epoch.addDays(100));
    QCOMPARE(mouv.valueDate, Epoch.addDays(101));
    QCOMPARE(mouv.amount, 3.5);
    QCOMPARE(in.position(), qint64(bytes.size() - 4));
}

void TestDocumentClasses::mouvWrite()
{
    Transaction t;
    t.uuid = 17;
    t.accountId = 3;
    t.name = QStringLiteral("Salaire");
    t.instrumentId = 2;
    t.credit = true;
    // Cut to its low 32 bits, so 4294967301 is written as 5. The type below loses its upper bits
    // in the same way and 65541 is written as 5.
    t.checkNumber = (1ull << 32) + 5;
    t.transactionDate = QDate(2021, 6, 30);
    t.valueDate = QDate(2021, 7, 1);
    t.amount = 2500.75;
    t.currency = QStringLiteral("EUR");
    t.type = Transaction::TRANSACTIONTYPE((1 << 16) + 5);
    // Does not reach the bytes: the number after the account id is written as 0 although the
    // record holds 4. The uuid is not written either.
    t.crossAccountId = 4;
    t.costCenters = {CostCenterUse{1, 2000.0}, CostCenterUse{6, 500.75}};

    ByteBuilder expected;
    expected.tag("CMouv")
        .dateBody(dayOf(t.transactionDate))
        .dateBody(dayOf(t.valueDate))
        .doubleBody(2500.75)
        .u16(2)
        .u16(1)
        .u32(5)
        .text("EUR")
        .text("Salaire")
        .u16(5)
        .text("")
        .u16(3)
        .u16(0)
        .u16(2)
        .u16(1)
        .tag("CDouble")
        .doubleBody(2000.0)
        .u16(6)
        .tag("CDouble")
        .doubleBody(500.75);
    const QByteArray written = writeBody(CMouv(t));
    QCOMPARE(written.toHex(), expected.data().toHex());

    // Written in the form that reading takes: every carried field comes back.
    Transaction back;
    // Built from a new record instead of a copy of t, so the fields that are not written stay at
    // their defaults.
    back.accountId = 3;
    back.name = t.name;
    back.instrumentId = 2;
    back.credit = true;
    back.checkNumber = 5;
    back.transactionDate = t.transactionDate;
    back.valueDate = t.valueDate;
    back.amount = t.amount;
    back.currency = t.currency;
    back.type = Transaction::TRANSACTIONTYPE(5);
    back.costCenters = t.costCenters;
    QVERIFY(RecordCompare::transaction(readBody<CMouv>(written), back));
}

void TestDocumentClasses::accountBody_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Expected<Account>>("expected");
    QTest::addColumn<QList<FrequentUse>>("frequentUses");

    // The part of every body after the account fields: the double, the rule,
    // two means of payment and two frequent uses in the schema's form.
    auto tail = [](ByteBuilder &b, int schema) {
        // The first half of a pair that has to stay in step with expectedTail below: whatever is
        // added here must be expected there.
        b.doubleBody(-12.25).valeurBody(3, 10);
        b.u16(2);
        // The number in front of each object is the id of the means of payment. It is stored
        // outside the CTitre body, as the body has no id of its own.
        b.u16(1).objectTag("CTitre").tag("CTitre").text("Chèque").u16(0).u16(1).text("").u16(1).u32(1234567).valeurBody(
            0, 2);
        b.u16(0xFFFF)
            .objectTag("CTitre")
            .tag("CTitre")
            .text("Virement")
            .u16(1)
            .u16(0)
            .text("t")
            .u16(0)
            .u32(0)
            .valeurBody(0, 0);
        b.u16(2);
        // Three forms of a frequent use: a tagged record from schema 6 on, a name with one more
        // byte in schemas 4 and 5, and a bare name before that. A reader that misses the extra
        // byte would lose its place at the second name.
        for (const char *name : {"Loyer", "EDF"}) {
            if (schema >= 6)
                b.tag("CHistoryItem").text(name).text("texte").u16(3).text("");
            else if (schema == 4 || schema == 5)
                b.text(name).u8(0x5A);
            else
                b.text(name);
        }
        // The first filter has items in both lists and the second has none; neither leaves a trace
        // in the expected record, but both have to be consumed.
        b.filterBody(2, 1).filterBody();
    };
    auto expectedTail = [](Account &a, int schema, QList<FrequentUse> &uses) {
        a.real10 = -12.25;
        a.rule.setMethod(Valeur::VALEURMETHOD(3));
        a.rule.setDay(10);
        Instrument check(1u);
        check.name = QStringLiteral("Chèque");
        check.checkNumbering = true;
        check.lookupFlag = true;
        check.nextCheckNumber = 1234567;
        check.rule.setDay(2);
        Instrument transfer(65535u);
        transfer.name = QStringLiteral("Virement");
        transfer.credit = true;
        transfer.text = QStringLiteral("t");
        transfer.nextCheckNumber = 0;
        a.instruments = {check, transfer};
        for (const char *name : {"Loyer", "EDF"}) {
            FrequentUse use;
            // Taken from the account, so the id must be set before this is called. The stored
            // frequent uses do not carry an account id; loading fills it in.
            use.accountId = a.id;
            use.name = QString::fromLatin1(name);
            if (schema >= 6) {
                use.text = QStringLiteral("texte");
                use.int2 = 3;
            }
            uses.append(use);
        }
    };

    struct Row
    {
        int schema;
        const char *title;
    };
    const Row rows[] = {
        {0, "schema 0: full fields, names"},
        {1, "schema 1"},
        {2, "schema 2"},
        {3, "schema 3"},
        {4, "schema 4"},
        {5, "schema 5"},
        {6, "schema 6"},
        {7, "schema 7: as 6"},
    };
    for (const Row &row : rows) {
        const int s = row.schema;
        // Schema 0 has all the account fields, like 6 and 7, yet stores its frequent uses as bare
        // names, like 1 to 3. The two choices are therefore made separately.
        const bool full = s == 0 || s >= 6;
        ByteBuilder b;
        b.setSchema("CAccountDoc", quint16(s)).tag("CAccountDoc").u16(0xFFFF).text("Compte courant");
        Account a;
        a.id = 65535;
        a.text1 = QStringLiteral("Compte courant");
        if (full) {
            b.text("T5");
            a.text5 = QStringLiteral("T5");
        }
        // Fields are added to the bytes and to the expected record side by side, in stream order.
        // For schema 2 this gives the id, text1, text6 and text2, and then the tail; schema 1
        // lacks text6 as well.
        if (s != 1) {
            b.text("T6");
            a.text6 = QStringLiteral("T6");
        }
        b.text("T2");
        a.text2 = QStringLiteral("T2");
        if (s >= 3 || full) {
            b.i32(-7);
            a.int2 = -7;
        }
        if (s >= 5 || full) {
            // The two large values differ by one, 65535 and 65534, so that exchanging the fields
            // would be noticed. All four are unsigned, in contrast to the -7 above.
            b.u16(0xFFFF).u16(8).text("T7").u16(0xFFFE);
            a.int3 = 65535;
            a.int4 = 8;
            a.text7 = QStringLiteral("T7");
            a.costCenterId1 = 65534;
        }
        QList<FrequentUse> uses;
        tail(b, s);
        expectedTail(a, s, uses);
        QTest::newRow(row.title) << b.data() << Expected<Account>{a} << uses;
    }
}

void TestDocumentClasses::accountBody()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Expected<Account>, expected);
    QFETCH(QList<FrequentUse>, frequentUses);

    // Reading appends to the means of payment and frequent uses already held.
    Instrument held(42u);
    held.name = QStringLiteral("held");
    FrequentUse heldUse;
    // Another id than the loaded account has: the entry must keep 42, so loading may set the
    // account id on the entries it adds but not on those already there.
    heldUse.accountId = 42;
    heldUse.name = QStringLiteral("held");
    // Extra bytes follow the body, so the position check proves that loading stops at its end and
    // not merely at the end of the data.
    TestInputStream in(bytes + QByteArray("trailing"));
    CAccountDoc account;
    account.instruments = {held};
    account.m_frequentUses = {heldUse};
    account.loadObject(in);
    QCOMPARE(in.position(), qint64(bytes.size()));
    Account record = expected.record;
    record.instruments.prepend(held);
    frequentUses.prepend(heldUse);
    QVERIFY(RecordCompare::account(account, record));
    // The sizes are compared first; a shorter list would otherwise be indexed past its end in the
    // loop.
    QCOMPARE(account.m_frequentUses.size(), frequentUses.size());
    for (int i = 0; i < frequentUses.size(); ++i)
        QVERIFY(RecordCompare::frequentUse(account.m_frequentUses.at(i), frequentUses.at(i)));
}

void TestDocumentClasses::accountWrite()
{
    Account account(5);
    account.text1 = QStringLiteral("Livret");
    account.text2 = QStringLiteral("T2");
    account.text5 = QStringLiteral("T5");
    account.text6 = QStringLiteral("T6");
    account.text7 = QStringLiteral("T7");
    account.int2 = -3;
    // Too large for its 16-bit field: 70000 is written as 70000 - 65536 = 4464.
    account.int3 = 70000;
    account.int4 = 4;
    account.costCenterId1 = 9;
    account.real10 = 0.5;
    account.rule.setMethod(Valeur::VALEURMETHOD(0));
    account.rule.setDay(3);
    // The id is 65538 and its low 16 bits, 2, go in front of the object. No check number is set,
    // and the 1 of a new object appears in the bytes.
    Instrument check((1u << 16) + 2);
    check.name = QStringLiteral("Chèque");
    account.instruments = {check};

    CAccountDoc doc(account);
    FrequentUse use;
    // Has to equal the id of the account, or the entry would not be taken over and the count in
    // the expected bytes would be 0.
    use.accountId = 5;
    use.name = QStringLiteral("Loyer");
    doc.fillFreqentUseList({use});

    ByteBuilder expected;
    // The account fields go out in the full form, the one that schema 6 reads, with text2 after
    // text5 and text6.
    expected.tag("CAccountDoc")
        .u16(5)
        .text("Livret")
        .text("T5")
        .text("T6")
        .text("T2")
        .i32(-3)
        .u16(quint16(70000))
        .u16(4)
        .text("T7")
        .u16(9)
        .doubleBody(0.5)
        .valeurBody(0, 3)
        .u16(1)
        .u16(2)
        .objectTag("CTitre")
        .tag("CTitre")
        .text(QStringLiteral("Chèque"))
        .u16(0)
        .u16(0)
        .text("")
        .u16(0)
        .u32(1)
        .valeurBody(0, 0)
        .u16(1)
        .tag("CHistoryItem")
        .text("Loyer")
        .text("")
        .u16(0)
        .text("")
        .filterBody()
        .filterBody();
    QCOMPARE(writeBody(doc).toHex(), expected.data().toHex());

    // No means of payment, no frequent uses: two zero counts before the filters.
    CAccountDoc empty{Account(1)};
    // The body ends with two empty filters of known size, so the two 16-bit counts are found by
    // stepping back from the end, with no need to spell out the fields before them.
    const QByteArray bytes = writeBody(empty);
    const QByteArray filters = ByteBuilder().filterBody().filterBody().data();
    QCOMPARE(bytes.mid(bytes.size() - filters.size() - 4, 4).toHex(), QByteArray("00000000"));
}

void TestDocumentClasses::accountRoundTrip()
{
    // The values here are picked to overflow their fields, so that the record that comes back
    // shows each cut: 0x12345 returns as 0x2345, for example.
    Account account(0x12345);
    account.text1 = QStringLiteral("Compte joint €");
    account.text2 = QStringLiteral("T2");
    account.text5 = QStringLiteral("T5");
    account.text6 = QStringLiteral("T6");
    account.text7 = QStringLiteral("T7");
    // A text outside the body; the expected record leaves it unset.
    account.text3 = QStringLiteral("never written");
    account.int2 = 123456789;
    account.int3 = 0x10007;
    account.int4 = 65535;
    account.costCenterId1 = 0x20003;
    account.real10 = 1e300;
    account.rule.setMethod(Valeur::VALEURMETHOD(13));
    account.rule.setDay(-1);
    Instrument a((1u << 16) + 3);
    a.name = QStringLiteral("Carte");
    // Fits in 32 bits, so a cut by bits would keep it whole. It still comes back as 7, because the
    // cut is by decimal digits.
    a.nextCheckNumber = 2000000007ull;
    a.flag = false;
    Instrument b(4u);
    b.credit = true;
    account.instruments = {a, b};

    CAccountDoc doc(account);
    FrequentUse use;
    // The full id is used to match the entry with the account; the cut to 16 bits happens later,
    // on writing.
    use.accountId = 0x12345;
    use.name = QStringLiteral("EDF");
    use.int1 = 9;
    use.int2 = 0x10002;
    doc.fillFreqentUseList({use});

    TestOutputStream out;
    doc.saveObject(out);
    TestInputStream in(out.bytes());
    CAccountDoc back;
    back.loadObject(in);
    // Loading must use exactly as many bytes as saving produced, otherwise the two layouts have
    // drifted apart.
    QCOMPARE(in.position(), qint64(out.bytes().size()));

    Account expected(0x2345);
    expected.text1 = account.text1;
    expected.text2 = account.text2;
    expected.text5 = account.text5;
    expected.text6 = account.text6;
    expected.text7 = account.text7;
    expected.int2 = account.int2;
    expected.int3 = 7;
    expected.int4 = 65535;
    expected.costCenterId1 = 3;
    expected.real10 = 1e300;
    expected.rule = account.rule;
    // The two objects are changed into their own expected results. This has to wait until the
    // document has been written, and the account keeps its copies unchanged.
    a.id = 3;
    a.nextCheckNumber = 7;
    a.flag = true;
    b.nextCheckNumber = 1;
    expected.instruments = {a, b};
    QVERIFY(RecordCompare::account(back, expected));
    QCOMPARE(back.m_frequentUses.size(), 1);
    FrequentUse expectedUse;
    // The loaded entry takes the id of the loaded account, which is already cut, and not the
    // 0x12345 it was given above.
    expectedUse.accountId = 0x2345;
    expectedUse.name = QStringLiteral("EDF");
    expectedUse.int2 = 2;
    QVERIFY(RecordCompare::frequentUse(back.m_frequentUses.first(), expectedUse));
}

void TestDocumentClasses::accountRefusesForeignRecord()
{
    // The second means of payment is a CDouble record: refused, the first kept.
    ByteBuilder b;
    // Schema 1 is used because it has the fewest fields, which keeps the bytes in front of the
    // means of payment short. The last number announces two of them.
    b.setSchema("CAccountDoc", 1).tag("CAccountDoc").u16(1).text("A").text("B").doubleBody(0).valeurBody(0, 0).u16(2);
    b.u16(1).objectTag("CTitre").tag("CTitre").text("Carte").u16(0).u16(0).text("").u16(0).u32(0).valeurBody(0, 0);
    // The bytes form a proper record of a known class, so it is the class that is refused and not
    // damaged data.
    b.u16(2).objectTag("CDouble").doubleBody(1.0);
    TestInputStream in(b.data());
    CAccountDoc account;
    QCOMPARE(archiveCause([&] { account.loadObject(in); }), int(CArchiveException::CAUSE_BAD_CLASS));
    // Means of payment are added one by one as they are read, so a failure later in the list
    // leaves the earlier ones in the account.
    QCOMPARE(account.instruments.size(), 1);
    QCOMPARE(account.instruments.first().name, QStringLiteral("Carte"));

    // A means of payment of an unknown schema fails its body, released by the record.
    ByteBuilder bad;
    bad.setSchema("CAccountDoc", 1).tag("CAccountDoc").u16(1).text("A").text("B").doubleBody(0).valeurBody(0, 0).u16(1);
    // The bytes stop after the lookup flag, because that is where CTitre gives up on an unknown
    // schema.
    bad.u16(1).setSchema("CTitre", 7).objectTag("CTitre").tag("CTitre").text("Carte").u16(0).u16(0).text("").u16(0);
    TestInputStream badIn(bad.data());
    CAccountDoc other;
    QCOMPARE(bodyFailure([&] { other.loadObject(badIn); }), QStringLiteral("Bad schema in CTitre::Serialize\n"));
    // An object joins the list after its body has loaded, so one that fails halfway leaves no
    // half-filled entry.
    QVERIFY(other.instruments.isEmpty());
}

void TestDocumentClasses::deeplyNestedFileFailsCleanly()
{
    // Each means of payment claims to be a whole account whose own first means
    // of payment does the same again, a hundred thousand levels deep.
    const int depth = 120000;
    ByteBuilder b;
    b.setSchema("CAccountDoc", 1).tag("CAccountDoc");
    // The nesting is written as a flat loop: each round is the body of one account up to its
    // single means of payment, then the tag that opens the next account as that object.
    for (int i = 0; i < depth; ++i) {
        b.u16(1).text("A").text("B").doubleBody(0).valeurBody(0, 0).u16(1).u16(1);
        b.objectTag("CAccountDoc").tag("CAccountDoc");
    }
    // Makes sure that the input really is as large as intended, since a short one would prove
    // little about depth.
    QVERIFY(b.size() > 3 * 1024 * 1024);

    TestInputStream in(b.data());
    CAccountDoc account;
    QCOMPARE(archiveCause([&] { account.loadObject(in); }), int(CArchiveException::CAUSE_BAD_CLASS));
    // The refusal comes at the first nested object, before its body is entered. Following the
    // nesting instead would take one more level of calls per account and could exhaust the stack.
    QVERIFY(in.position() < 100);
}

void TestDocumentClasses::fillFrequentUses()
{
    QList<FrequentUse> uses;
    // Two entries for account 1 with a foreign one between them. The names count up from 0 because
    // the size is taken before the entry is added.
    for (int accountId : {1, 2, 1}) {
        FrequentUse use;
        use.accountId = accountId;
        use.name = QStringLiteral("use %1").arg(uses.size());
        uses.append(use);
    }
    const QList<FrequentUse> before = uses;
    CAccountDoc doc{Account(1)};
    // Picks the entries of account 1, which are the first and the third, and keeps their order.
    doc.fillFreqentUseList(uses);
    QCOMPARE(doc.m_frequentUses.size(), 2);
    QCOMPARE(doc.m_frequentUses.at(0).name, QStringLiteral("use 0"));
    QCOMPARE(doc.m_frequentUses.at(1).name, QStringLiteral("use 2"));
    // Filling adds to what is there and does not look for duplicates, so the same two entries are
    // now held twice.
    doc.fillFreqentUseList(uses);
    QCOMPARE(doc.m_frequentUses.size(), 4);
    QCOMPARE(uses.size(), before.size());

    // All 32 bits of the account id are compared.
    CAccountDoc wide{Account(1 + (1 << 16))};
    // The id is 65537, whose low 16 bits are 1. A comparison of the stored 16-bit form would match
    // two entries here.
    wide.fillFreqentUseList(uses);
    QVERIFY(wide.m_frequentUses.isEmpty());
}

// Provides a main() with a core application and no GUI, so the test runs without a display. The
// include after it is needed because a Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDocumentClasses)
#include "tst_documentclasses.moc"
