// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "account.h"
#include "recordcompare.h"
#include "costcenter.h"
#include "frequentuse.h"
#include "instrument.h"
#include "security.h"
#include "transaction.h"
#include "valeur.h"

#include <QTest>

#include <type_traits>

// The host passes these records by reference: only Instrument may carry a
// virtual table.
static_assert(std::has_virtual_destructor_v<Instrument>);
// These checks run at compile time, so a virtual function added to one of the types below stops
// the build. A hidden table pointer would move the fields and change the object layout.
static_assert(!std::is_polymorphic_v<Account>);
static_assert(!std::is_polymorphic_v<CostCenter>);
static_assert(!std::is_polymorphic_v<FrequentUse>);
static_assert(!std::is_polymorphic_v<Security>);
static_assert(!std::is_polymorphic_v<Transaction>);
static_assert(!std::is_polymorphic_v<Valeur>);
// Pins the object size: a field added or widened so that the size changes fails to compile here,
// before any value is passed around with the wrong layout.
static_assert(sizeof(Valeur) == 8);
static_assert(sizeof(CostCenterUse) == 16);

namespace {

// Sets just the name and the lookup flag, so the other fields keep the values that
// instrumentDefaults checks. The name goes through fromUtf8 because the callers pass accented
// literals, which another decoding would garble.
Instrument instrument(unsigned int id, const char *name, bool lookupFlag)
{
    Instrument result(id);
    result.name = QString::fromUtf8(name);
    result.lookupFlag = lookupFlag;
    return result;
}

// Names differ from one another only in case, or not at all.
Account lookupAccount()
{
    // Order and ids matter here: ids run from 1 in list order, so the entry with id n sits at
    // index n - 1, and instrumentFromName relies on that. Ignoring case, "carte" matches ids 1, 2
    // and 6, "chèque" matches 3 and 4, and "espèces" matches 5 alone.
    Account account(1);
    account.instruments = {
        instrument(1, "Carte", false),  instrument(2, "CARTE", true),    instrument(3, "Chèque", true),
        instrument(4, "chèque", false), instrument(5, "Espèces", false), instrument(6, "carte", true),
    };
    return account;
}

// Each field differs from the default checked in instrumentDefaults, so a copy that forgets one is
// noticed. The lookup tests also use it as a marker value: if a failed lookup writes to its
// output, the comparison with a fresh copy fails. A new field needs a non-default value here.
Instrument filledInstrument(unsigned int id)
{
    Instrument result(id);
    result.name = QStringLiteral("Virement");
    result.credit = true;
    result.rule = Valeur(Valeur::NEXT_DAY_N, 12);
    result.checkNumbering = true;
    result.lookupFlag = true;
    // Above 2147483647, the largest signed 32-bit value, so a detour through int would change it.
    result.nextCheckNumber = 4000000000ull;
    result.text = QStringLiteral("texte");
    result.flag = false;
    return result;
}

// Gives the numbered fields values that tell them apart, such as real9 = 9.5 and text4 = "t4", so
// that a copy which swaps two fields of the same type fails as surely as one that drops a field.
Account filledAccount()
{
    Account a(42);
    a.real1 = 1.5;
    a.real2 = 2.5;
    a.real3 = 3.5;
    a.date = QDate(2020, 5, 6);
    a.flag1 = true;
    a.dateValues.insert(QDate(2024, 1, 1), 10.0);
    a.dateValues.insert(QDate(2024, 2, 1), -20.0);
    a.real4 = 4.5;
    a.real5 = 5.5;
    a.real6 = 6.5;
    a.real7 = 7.5;
    a.real8 = 8.5;
    a.real9 = 9.5;
    a.int1 = 11;
    a.int2 = 12;
    a.text1 = QStringLiteral("t1");
    a.text2 = QStringLiteral("t2");
    a.text3 = QStringLiteral("t3");
    a.text4 = QStringLiteral("t4");
    a.text5 = QStringLiteral("t5");
    a.text6 = QStringLiteral("t6");
    a.rule = Valeur(Valeur::PREVIOUS_DECADE_DAY, 3);
    a.real10 = 10.5;
    a.int3 = 13;
    a.int4 = 14;
    a.int5 = 15;
    a.text7 = QStringLiteral("t7");
    a.text8 = QStringLiteral("t8");
    a.costCenterId1 = 21;
    a.costCenterId2 = 22;
    a.costCenterId3 = 23;
    a.text9 = QStringLiteral("t9");
    a.text10 = QStringLiteral("t10");
    // Negative, to show that the sign survives a copy.
    a.short1 = -7;
    a.real11 = 11.5;
    a.flag2 = true;
    // The filled entry has to come first: accountCopies renames index 0 of a copy and then expects
    // the name "Virement" in the original.
    a.instruments = {filledInstrument(3), instrument(8, "Carte", false)};
    return a;
}

} // namespace

// Checks the default values, copies, comparisons and lookups of the plain record types. A slot
// whose name ends in _data fills a table, and QTest runs the slot of the same name once for each
// row; QFETCH finds a column by the name and type of the variable. Whole records are compared
// through RecordCompare, mostly against the helpers above, which build a new value on each call,
// so the tests share no state and can run alone or in any order.
class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void securityDefaults();
    void securityToDefault();
    void costCenter();
    void costCenterFlags_data();
    void costCenterFlags();
    void frequentUseCompare_data();
    void frequentUseCompare();
    void instrumentDefaults();
    void accountDefaults();
    void accountCopies();
    void instrumentFromName_data();
    void instrumentFromName();
    void instrumentFromId();
    void setNextCheckNumber_data();
    void setNextCheckNumber();
    void mergeCostCenters_data();
    void mergeCostCenters();
};

// A newly built Security has no code and a null rate date, unlike one that has been through
// toDefault, which securityToDefault checks. The two states agree on kind, text, int1 and rate.
void TestRecords::securityDefaults()
{
    const Security s;
    QVERIFY(s.code.isEmpty());
    QVERIFY(s.symbol.isEmpty());
    QVERIFY(s.name.isEmpty());
    QVERIFY(s.region.isEmpty());
    QCOMPARE(s.kind, 0);
    QVERIFY(s.text.isEmpty());
    QCOMPARE(s.int1, 2);
    QCOMPARE(s.rate, 1.0);
    QVERIFY(s.rateDate.isNull());
}

void TestRecords::securityToDefault()
{
    // Each field first gets a value that toDefault has to replace, so a field it left alone would
    // show up below.
    Security s;
    s.code = QStringLiteral("AIR.PA");
    s.symbol = QStringLiteral("AIR");
    s.name = QStringLiteral("Airbus");
    s.region = QStringLiteral("France");
    s.kind = 3;
    s.text = QStringLiteral("Actions");
    s.int1 = 9;
    s.rate = 131.2;
    s.rateDate = QDate(2001, 1, 1);

    // The day is read before and after the call because midnight may fall between them; either day
    // is then accepted for rateDate.
    const QDate before = QDate::currentDate();
    s.toDefault();
    const QDate after = QDate::currentDate();

    QCOMPARE(s.code, QStringLiteral("EUR"));
    QCOMPARE(s.symbol, QStringLiteral("EUR"));
    QCOMPARE(s.name, QStringLiteral("Euro"));
    QCOMPARE(s.region, QStringLiteral("Europe"));
    QCOMPARE(s.kind, 0);
    QVERIFY(s.text.isEmpty());
    QCOMPARE(s.int1, 2);
    QCOMPARE(s.rate, 1.0);
    QVERIFY(s.rateDate == before || s.rateDate == after);

    const Security copy(s);
    QCOMPARE(copy.code, s.code);
    QCOMPARE(copy.rateDate, s.rateDate);
}

void TestRecords::costCenter()
{
    // The flags word starts at 1, which means bit 0 is set (used in statistics) and bit 1 is clear
    // (not inactive in lists).
    const CostCenter plain;
    QCOMPARE(plain.getId(), 0u);
    QVERIFY(plain.getName().isEmpty());
    QCOMPARE(plain.flags, 1u);
    QVERIFY(plain.usedInStatistics());
    QVERIFY(!plain.isInactiveInLists());

    CostCenter a(7);
    QCOMPARE(a.getId(), 7u);
    QCOMPARE(a.flags, 1u);
    a.setName(QStringLiteral("Loisirs"));
    // Equality looks at the id alone: b has another name and other flags, yet equals a until its
    // id changes from 7 to 8.
    CostCenter b(7);
    b.setName(QStringLiteral("Autre"));
    b.flags = 0xF2;
    QVERIFY(a == b);
    b.setId(8);
    QVERIFY(!(a == b));

    // Assignment has to carry over the id, the name and the whole flags word, including the bits
    // that have no accessor in this test.
    CostCenter copy;
    copy = b;
    QCOMPARE(copy.getId(), 8u);
    QCOMPARE(copy.getName(), QStringLiteral("Autre"));
    QCOMPARE(copy.flags, 0xF2u);
}

// Bit 0 holds "used in statistics" and bit 1 "inactive in lists". Each row gives the starting
// word, the two values to set and the whole word expected afterwards, so a change to an unrelated
// bit is caught too.
void TestRecords::costCenterFlags_data()
{
    QTest::addColumn<uint>("initial");
    QTest::addColumn<bool>("statistics");
    QTest::addColumn<bool>("inactive");
    QTest::addColumn<uint>("expected");

    QTest::newRow("clear statistics") << 0xF1u << false << false << 0xF0u;
    QTest::newRow("set inactive") << 0xF1u << true << true << 0xF3u;
    // Clearing bits 0 and 1 of 0x80000003 leaves 0x80000000: the top bit must survive, which also
    // rules out a setter that rebuilds the word from the two flags.
    QTest::newRow("clear both, others kept") << 0x80000003u << false << false << 0x80000000u;
    QTest::newRow("set both from zero") << 0u << true << true << 3u;
}

void TestRecords::costCenterFlags()
{
    QFETCH(uint, initial);
    QFETCH(bool, statistics);
    QFETCH(bool, inactive);
    QFETCH(uint, expected);

    CostCenter c;
    c.flags = initial;
    // Both setters work on the same word one after the other, so the second must not undo the
    // first. From 0xF1 with both set, the first call leaves 0xF1 and the second gives 0xF3.
    c.setUsedInStatistics(statistics);
    c.setInactiveInLists(inactive);
    QCOMPARE(c.flags, expected);
    QCOMPARE(c.usedInStatistics(), statistics);
    QCOMPARE(c.isInactiveInLists(), inactive);
}

void TestRecords::frequentUseCompare_data()
{
    QTest::addColumn<int>("leftAccount");
    QTest::addColumn<QString>("leftName");
    QTest::addColumn<int>("rightAccount");
    QTest::addColumn<QString>("rightName");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same") << 1 << "Loyer" << 1 << "Loyer" << true;
    // Ignoring case has to work beyond ASCII: "É" and "é" count as the same letter. QTest reads a
    // literal streamed into a QString column as UTF-8, so the accents arrive intact.
    QTest::newRow("case differs") << 1 << "Électricité" << 1 << "éLECTRICITÉ" << true;
    QTest::newRow("other account") << 1 << "Loyer" << 2 << "Loyer" << false;
    // The whole name has to match; a shared beginning is not enough.
    QTest::newRow("other name") << 1 << "Loyer" << 1 << "Loyers" << false;
}

void TestRecords::frequentUseCompare()
{
    QFETCH(int, leftAccount);
    QFETCH(QString, leftName);
    QFETCH(int, rightAccount);
    QFETCH(QString, rightName);
    QFETCH(bool, equal);

    // The text and both integers differ between the two sides in each row, so a row that expects
    // equality also proves that compare ignores them.
    FrequentUse left;
    left.accountId = leftAccount;
    left.name = leftName;
    left.text = QStringLiteral("un");
    left.int1 = 1;
    left.int2 = 2;
    FrequentUse right;
    right.accountId = rightAccount;
    right.name = rightName;
    right.text = QStringLiteral("deux");
    right.int1 = 3;
    right.int2 = 4;
    // Compared in both directions, since the result must not depend on which side makes the call.
    QCOMPARE(left.compare(right), equal);
    QCOMPARE(right.compare(left), equal);
}

void TestRecords::instrumentDefaults()
{
    // Apart from the id it is given, a new Instrument starts with an offset rule of 0 days, a next
    // check number of 1 and flag set; the other switches are off.
    const Instrument i(9);
    QCOMPARE(i.id, 9u);
    QVERIFY(i.name.isEmpty());
    QVERIFY(!i.credit);
    QCOMPARE(i.rule.getMethod(), Valeur::DAYS_OFFSET);
    QCOMPARE(i.rule.getDay(), 0);
    QVERIFY(!i.checkNumbering);
    QVERIFY(!i.lookupFlag);
    QCOMPARE(i.nextCheckNumber, 1ull);
    QVERIFY(i.text.isEmpty());
    QVERIFY(i.flag);

    const FrequentUse use;
    QCOMPARE(use.accountId, 0);
    QVERIFY(use.name.isEmpty());
    QVERIFY(use.text.isEmpty());
    QCOMPARE(use.int1, 0);
    QCOMPARE(use.int2, 0);

    const Instrument original = filledInstrument(4);
    // Starts from id 0 while the source has id 4, so the assignment must replace the id as well as
    // the other fields.
    Instrument assigned(0);
    assigned = original;
    QVERIFY(RecordCompare::instrument(assigned, original));
    QVERIFY(RecordCompare::instrument(Instrument(original), original));
}

void TestRecords::accountDefaults()
{
    // Both accounts are built between two readings of the date, so the check on their date field
    // holds even if midnight passes in between.
    const QDate before = QDate::currentDate();
    const Account a;
    const Account withId(17);
    const QDate after = QDate::currentDate();

    QCOMPARE(a.id, 0);
    QCOMPARE(withId.id, 17);
    // The two constructors must agree on each default below; the id, checked before the loop, is
    // the one value that may differ.
    for (const Account *account : {&a, &withId}) {
        QVERIFY(account->date == before || account->date == after);
        for (double real :
             {account->real1, account->real2, account->real3, account->real4, account->real5, account->real6,
              account->real7, account->real8, account->real9, account->real10, account->real11})
            QCOMPARE(real, 0.0);
        QVERIFY(!account->flag1);
        QVERIFY(!account->flag2);
        QVERIFY(account->dateValues.isEmpty());
        QCOMPARE(account->int1, 0);
        // Starts at 1, as short1 does below, while the other integers checked here start at 0.
        QCOMPARE(account->int2, 1);
        QCOMPARE(account->int3, 0);
        QCOMPARE(account->int4, 0);
        QCOMPARE(account->int5, 0);
        for (const QString &text : {account->text1, account->text2, account->text3, account->text4, account->text5,
                                    account->text6, account->text7, account->text8, account->text9, account->text10})
            QVERIFY(text.isEmpty());
        QCOMPARE(account->rule.getMethod(), Valeur::DAYS_OFFSET);
        QCOMPARE(account->rule.getDay(), 0);
        QCOMPARE(account->costCenterId1, 0);
        QCOMPARE(account->costCenterId2, 0);
        QCOMPARE(account->costCenterId3, 0);
        QCOMPARE(account->short1, qint16(1));
        QVERIFY(account->instruments.isEmpty());
    }
}

void TestRecords::accountCopies()
{
    const Account original = filledAccount();
    const Account copy(original);
    QVERIFY(RecordCompare::account(copy, original));

    // Begins as a default account, so each value the comparison finds equal must have come through
    // the assignment.
    Account assigned;
    assigned = original;
    QVERIFY(RecordCompare::account(assigned, original));

    // Copies are independent of each other.
    assigned.instruments[0].name = QStringLiteral("changé");
    // If the two accounts still shared one list after the write, "changé" would appear here too.
    QCOMPARE(original.instruments.at(0).name, QStringLiteral("Virement"));
}

// The name is matched as a whole, ignoring case, and the first suitable entry in list order wins.
// With flag set, an entry needs its lookupFlag set, whatever strict says. With flag clear, strict
// decides: without it any entry will do, with it just entries whose lookupFlag is clear. Expected
// ids refer to lookupAccount.
void TestRecords::instrumentFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<int>("expectedId"); // 0: not found

    QTest::newRow("open lookup, first of any flag") << "carte" << false << false << 1;
    QTest::newRow("open lookup, accented upper case") << "CHÈQUE" << false << false << 3;
    // Id 1 comes first but is not flagged, so the search goes on to id 2; id 6 would match as well
    // but comes later.
    QTest::newRow("open lookup with flag, only flagged") << "carte" << true << false << 2;
    QTest::newRow("open lookup with flag, none flagged") << "espèces" << true << false << 0;
    // Id 3 has the same name apart from case but is flagged, so strict without flag passes over it
    // and takes id 4.
    QTest::newRow("strict without flag, only unflagged") << "chèque" << false << true << 4;
    QTest::newRow("strict without flag, first unflagged") << "CARTE" << false << true << 1;
    QTest::newRow("strict with flag, only flagged") << "chèque" << true << true << 3;
    QTest::newRow("strict with flag, none flagged") << "Espèces" << true << true << 0;
    QTest::newRow("unknown name") << "Virement" << false << false << 0;
    QTest::newRow("prefix is not a match") << "Cart" << false << false << 0;
}

void TestRecords::instrumentFromName()
{
    QFETCH(QString, name);
    QFETCH(bool, flag);
    QFETCH(bool, strict);
    QFETCH(int, expectedId);

    const Account account = lookupAccount();
    // Filled beforehand, so that the not-found branch below can show that a failed lookup leaves
    // the caller's object untouched.
    Instrument result = filledInstrument(99);
    const bool found = account.instrumentFromName(name, result, flag, strict);

    QCOMPARE(found, expectedId != 0);
    if (found) {
        // Turns an id into an index, which works because lookupAccount numbers its entries from 1
        // in order.
        QVERIFY(RecordCompare::instrument(result, account.instruments.at(expectedId - 1)));
    } else {
        QVERIFY(RecordCompare::instrument(result, filledInstrument(99)));
    }
}

void TestRecords::instrumentFromId()
{
    // On an account with no instruments both lookups report failure and leave the output alone.
    Account account;
    Instrument result = filledInstrument(99);
    QVERIFY(!account.instrumentFromName(QStringLiteral("Carte"), result, false, false));
    QVERIFY(!account.instrumentFromId(1, result));
    QVERIFY(RecordCompare::instrument(result, filledInstrument(99)));

    account = lookupAccount();
    // Repeats an id that is already at index 1. The lookup further down must return the earlier
    // entry, "CARTE", and not this one.
    account.instruments.append(instrument(2, "Doublon", false));
    // The highest unsigned id is reachable through the int argument: -1 converts to 0xFFFFFFFF, so
    // asking for -1 finds this entry.
    account.instruments.append(instrument(0xFFFFFFFFu, "Tout", false));

    QVERIFY(account.instrumentFromId(2, result));
    QVERIFY(RecordCompare::instrument(result, account.instruments.at(1)));
    QVERIFY(account.instrumentFromId(-1, result));
    QCOMPARE(result.name, QStringLiteral("Tout"));

    // The lookups above have overwritten result, so it is filled again before checking that an
    // unknown id changes nothing.
    result = filledInstrument(99);
    QVERIFY(!account.instrumentFromId(7, result));
    QVERIFY(RecordCompare::instrument(result, filledInstrument(99)));
}

// The rows cover two instruments that share id 5. The first with the id decides: if it has check
// numbering off, nothing is stored, even when the second has it on.
void TestRecords::setNextCheckNumber_data()
{
    QTest::addColumn<bool>("firstNumbers");
    QTest::addColumn<bool>("secondNumbers");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("changedIndex"); // -1: none

    QTest::newRow("numbering on") << true << false << 5 << true << 0;
    QTest::newRow("numbering off") << false << false << 5 << false << -1;
    QTest::newRow("first of the id has it off") << false << true << 5 << false << -1;
    QTest::newRow("first of the id has it on") << true << true << 5 << true << 0;
    QTest::newRow("unknown id") << true << true << 6 << false << -1;
}

void TestRecords::setNextCheckNumber()
{
    QFETCH(bool, firstNumbers);
    QFETCH(bool, secondNumbers);
    QFETCH(int, id);
    QFETCH(bool, stored);
    QFETCH(int, changedIndex);

    Account account;
    // The same id twice, both starting with next check number 1, which lets the loop below tell an
    // untouched entry from a changed one.
    account.instruments = {Instrument(5), Instrument(5)};
    account.instruments[0].checkNumbering = firstNumbers;
    account.instruments[1].checkNumbering = secondNumbers;

    // Does not fit in 32 bits: cut down to them it would become 705032704, and the comparison
    // would fail.
    const unsigned long long number = 5000000000ull;
    QCOMPARE(account.setNextCheckNumber(id, number), stored);
    // Both entries are checked, so a number stored in the wrong one, or in both, fails the row.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(account.instruments.at(i).nextCheckNumber, i == changedIndex ? number : 1ull);
}

// Each of the three ids equal to from becomes to, and the result tells whether any matched. In the
// first row 5, 5, 3 with 5 to 7 gives 7, 7, 3 and true.
void TestRecords::mergeCostCenters_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<bool>("merged");

    QTest::newRow("two of three") << 5 << 7 << QList<int>{5, 5, 3} << QList<int>{7, 7, 3} << true;
    // Counts as merged although no value changes: the result reports a match, not a difference.
    QTest::newRow("onto itself") << 5 << 5 << QList<int>{5, 5, 3} << QList<int>{5, 5, 3} << true;
    QTest::newRow("none") << 9 << 1 << QList<int>{5, 5, 3} << QList<int>{5, 5, 3} << false;
    // 0 is accepted as a target, and the next row treats a negative id like any other value.
    QTest::newRow("last only") << 3 << 0 << QList<int>{5, 5, 3} << QList<int>{5, 5, 0} << true;
    QTest::newRow("middle only") << -2 << 4 << QList<int>{1, -2, 3} << QList<int>{1, 4, 3} << true;
}

void TestRecords::mergeCostCenters()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, after);
    QFETCH(bool, merged);

    Account account;
    account.costCenterId1 = before.at(0);
    account.costCenterId2 = before.at(1);
    account.costCenterId3 = before.at(2);
    QCOMPARE(account.mergeCostCenters(from, to), merged);
    // The parentheses around the braces are needed: without them the preprocessor would split the
    // list at its commas into extra macro arguments.
    QCOMPARE(QList<int>({account.costCenterId1, account.costCenterId2, account.costCenterId3}), after);
}

// Provides main with a QCoreApplication, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
