// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "recordcompare.h"
#include "transaction.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The union of the comparison flags, used to build complements such as AllFlags & ~flag. A new
// flag has to be added here, in changeSelectedFields and in the table of equality_data, or the
// tests pass without covering it.
constexpr int AllFlags = Transaction::CompareUuid | Transaction::CompareTransactionDate | Transaction::CompareValueDate
                         | Transaction::CompareAccountId | Transaction::CompareCrossAccountId
                         | Transaction::CompareInstrumentId | Transaction::CompareSharingId;

// Writes the fields directly, not through setters, so what the copy and equality tests start from
// does not depend on setter logic. Fields of the same kind get different values, for instance the
// two dates and the two currencies, so that a copy that mixes them up is noticed.
Transaction filledTransaction()
{
    Transaction t;
    t.uuid = 7;
    t.accountId = 3;
    t.name = QStringLiteral("Loyer");
    t.instrumentId = 2;
    t.credit = true;
    t.checkNumber = 1234567;
    t.transactionDate = QDate(2024, 3, 1);
    t.valueDate = QDate(2024, 3, 4);
    t.amount = 850.5;
    t.currency = QStringLiteral("CHF");
    t.initialAmount = 900.25;
    t.initialCurrency = QStringLiteral("USD");
    // 0x13 has bit 2 clear, so the transaction is not virtual, while bits outside the default type
    // of 1 are set and have to survive a copy.
    t.type = static_cast<Transaction::TRANSACTIONTYPE>(0x13);
    t.crossAccountId = 9;
    t.sharingId = 11;
    // The two shares add up to 850.5, the amount set above.
    t.costCenters = {{4, 800.0}, {5, 50.5}};
    t.agregated = true;
    t.recurrence = static_cast<Transaction::FREQUENCY>(3);
    t.recurrenceEndDate = QDate(2025, 1, 1);
    t.comment = QStringLiteral("mars");
    // Differs from the default of CompareUuid, so a copy that resets the flags is caught. The
    // equality test replaces this value on both sides.
    t.equalFlags = Transaction::CompareSharingId | Transaction::CompareValueDate;
    t.flag = true;
    return t;
}

// Changes, on t, the field that each flag of mask selects.
void changeSelectedFields(Transaction &t, int mask)
{
    // Each flag is tested on its own, so one mask can change several fields, and a mask of 0
    // leaves t as it was. The steps lead to another value each time: uuid 7 becomes 107, and a
    // date moves by one day.
    if (mask & Transaction::CompareUuid)
        t.uuid += 100;
    if (mask & Transaction::CompareTransactionDate)
        t.transactionDate = t.transactionDate.addDays(1);
    if (mask & Transaction::CompareValueDate)
        t.valueDate = t.valueDate.addDays(1);
    if (mask & Transaction::CompareAccountId)
        t.accountId += 100;
    if (mask & Transaction::CompareCrossAccountId)
        t.crossAccountId += 100;
    if (mask & Transaction::CompareInstrumentId)
        t.instrumentId += 100;
    if (mask & Transaction::CompareSharingId)
        t.sharingId += 100;
}

// Changes every field that no flag selects.
void changeUncomparedFields(Transaction &t)
{
    // Together with changeSelectedFields this touches the fields of filledTransaction except
    // equalFlags, which the equality test sets itself. A new field that takes no part in
    // comparison belongs here, to prove that it is ignored.
    t.name = QStringLiteral("autre");
    t.credit = !t.credit;
    t.checkNumber += 1;
    t.amount += 1.0;
    t.currency = QStringLiteral("GBP");
    t.initialAmount += 1.0;
    t.initialCurrency = QStringLiteral("JPY");
    t.type = Transaction::VIRTUAL_FLAG;
    t.costCenters.append({8, 1.0});
    t.agregated = !t.agregated;
    t.recurrence = static_cast<Transaction::FREQUENCY>(1);
    t.recurrenceEndDate = QDate(2030, 1, 1);
    t.comment = QStringLiteral("autre commentaire");
    t.flag = !t.flag;
}

} // namespace

// Checks construction, amounts, the type word, comparison and date rules of Transaction. The
// helpers above supply a filled object and two ways to alter it: by comparison flag, or in the
// fields that have no flag. The equality tests combine both to show that a flag makes its own
// field count and that the rest never matter. The amount and equality slots are driven by tables;
// the others build their objects in place.
class TestTransaction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void copies();
    void signedAmount_data();
    void signedAmount();
    void copyInitialAmount();
    void typeWord();
    void equality_data();
    void equality();
    void equalityUsesRightHandFlags();
    void ordering();
    void costCentersAmount();
    void updateValueDate();
};

void TestTransaction::defaults()
{
    // The constructor takes the current day, so it is read on both sides of the construction in
    // case midnight falls between.
    const QDate before = QDate::currentDate();
    const Transaction t;
    const QDate after = QDate::currentDate();

    QVERIFY(t.getTransactionDate() == before || t.getTransactionDate() == after);
    // Compared with the other date rather than with the clock: a new transaction must have the
    // same day in both.
    QCOMPARE(t.getValueDate(), t.getTransactionDate());
    QCOMPARE(t.getUuid(), 0);
    QVERIFY(t.isEmpty());
    QCOMPARE(t.getAccountId(), 0u);
    QVERIFY(t.getName().isEmpty());
    QCOMPARE(t.getInstrumentId(), 0);
    QVERIFY(!t.isCredit());
    QCOMPARE(t.getCheckNumber(), 0ull);
    QCOMPARE(t.getAmount(), 0.0);
    QCOMPARE(t.getCurrency(), QStringLiteral("EUR"));
    QCOMPARE(t.getInitialAmount(), 0.0);
    QCOMPARE(t.getInitialCurrency(), QStringLiteral("EUR"));
    // The raw word is 1, which has the virtual bit clear, so it equals the type the getter returns
    // in the next check.
    QCOMPARE(int(t.type), 1);
    QCOMPARE(t.getTransactionType(), Transaction::DEFAULT_TRANSACTION_TYPE);
    QVERIFY(!t.isVirtual());
    QCOMPARE(t.getCrossAccountId(), 0);
    QCOMPARE(t.getSharingId(), 0);
    QVERIFY(t.getCostCenters().isEmpty());
    QVERIFY(!t.isAgregation());
    QCOMPARE(t.getRecurrence(), Transaction::NO_RECURRENCE);
    QVERIFY(t.getRecurrenceEndDate().isNull());
    QVERIFY(t.getComment().isEmpty());
    // A new transaction is compared by uuid alone until other flags are set.
    QCOMPARE(t.equalFlags, Transaction::ComparatorFlags(Transaction::CompareUuid));
    QVERIFY(!t.flag);

    // A uuid other than 0 is enough to make a transaction non-empty; nothing else is set here.
    Transaction other;
    other.setUuid(1);
    QVERIFY(!other.isEmpty());
}

void TestTransaction::copies()
{
    const Transaction original = filledTransaction();
    const Transaction copy(original);
    QVERIFY(RecordCompare::transaction(copy, original));

    // Starts as a default object, so the equality flags and the raw type word have to arrive
    // through the assignment too.
    Transaction assigned;
    assigned = original;
    QVERIFY(RecordCompare::transaction(assigned, original));
}

// The amount is stored without a sign, next to a credit flag that is true for inputs above zero.
// Reading the signed amount negates it for a debit: -12.5 is stored as 12.5 with credit off and
// comes back as -12.5.
void TestTransaction::signedAmount_data()
{
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("amount");
    QTest::addColumn<bool>("credit");
    QTest::addColumn<double>("signedAmount");
    QTest::addColumn<bool>("signedIsNegative");

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("debit") << -12.5 << 12.5 << false << -12.5 << true;
    QTest::newRow("credit") << 12.5 << 12.5 << true << 12.5 << false;
    // Zero is not above zero, so it is a debit, and negating it on the way out gives negative
    // zero. The sign bit is therefore expected to be set.
    QTest::newRow("zero is a debit") << 0.0 << 0.0 << false << -0.0 << true;
    QTest::newRow("negative zero") << -0.0 << 0.0 << false << -0.0 << true;
    QTest::newRow("tiny credit") << 1e-300 << 1e-300 << true << 1e-300 << false;
    QTest::newRow("minus infinity") << -inf << inf << false << -inf << true;
    // A NaN fails the test for being above zero and so counts as a debit. It stays NaN, and just
    // its sign bit changes when it is read back.
    QTest::newRow("not a number is a debit") << nan << nan << false << nan << true;
}

void TestTransaction::signedAmount()
{
    QFETCH(double, input);
    QFETCH(double, amount);
    QFETCH(bool, credit);
    QFETCH(double, signedAmount);
    QFETCH(bool, signedIsNegative);

    Transaction t;
    // Starts from the opposite of the expected value, so setSignedAmount has to write the flag in
    // both cases.
    t.setCredit(!credit);
    t.setSignedAmount(input);
    QCOMPARE(t.getAmount(), amount);
    // The sign bit is checked separately because QCOMPARE treats 0.0 and -0.0 as equal, and two
    // NaNs as well.
    QVERIFY(!std::signbit(t.getAmount()));
    QCOMPARE(t.isCredit(), credit);
    QCOMPARE(t.getSignedAmount(), signedAmount);
    QCOMPARE(bool(std::signbit(t.getSignedAmount())), signedIsNegative);
}

void TestTransaction::copyInitialAmount()
{
    Transaction t;
    t.setCurrency(QStringLiteral("USD"));
    // Stored as 3.0 with credit off. copyInitialAmount takes this unsigned value, which is why 3.0
    // and not -3.0 is expected at the end.
    t.setSignedAmount(-3);
    // Puts a different amount and currency in place first, so the copy below must replace both.
    t.setInitialAmount(99.0, QStringLiteral("GBP"));
    QCOMPARE(t.getInitialAmount(), 99.0);
    QCOMPARE(t.getInitialCurrency(), QStringLiteral("GBP"));

    t.copyInitialAmount();
    QCOMPARE(t.getInitialAmount(), 3.0);
    QCOMPARE(t.getInitialCurrency(), QStringLiteral("USD"));
}

void TestTransaction::typeWord()
{
    Transaction t;
    // The virtual mark is bit 2 of the type word: 1 becomes 5, and getTransactionType masks that
    // bit out again and returns 1.
    t.setVirtual(true);
    QCOMPARE(int(t.type), 5);
    QCOMPARE(int(t.getTransactionType()), 1);
    QVERIFY(t.isVirtual());

    // Setting the type replaces the whole word, so the virtual mark set before is lost unless the
    // new word carries it.
    t.setTransactionType(Transaction::DEFAULT_TRANSACTION_TYPE);
    QCOMPARE(int(t.type), 1);
    QVERIFY(!t.isVirtual());

    // Other bits of a host type word stay as they are.
    t.setTransactionType(static_cast<Transaction::TRANSACTIONTYPE>(0x1013));
    QVERIFY(!t.isVirtual());
    t.setVirtual(true);
    // 0x1013 plus the virtual bit 4 is 0x1017. Clearing the mark further down must give back
    // exactly 0x1013.
    QCOMPARE(int(t.type), 0x1017);
    QCOMPARE(int(t.getTransactionType()), 0x1013);
    t.setVirtual(false);
    QCOMPARE(int(t.type), 0x1013);

    // The virtual flag comes from the word given.
    t.setTransactionType(static_cast<Transaction::TRANSACTIONTYPE>(6));
    QVERIFY(t.isVirtual());
    // 6 is 4 + 2: the 4 is the virtual mark, and 2 is left as the type.
    QCOMPARE(int(t.getTransactionType()), 2);
}

// rightFlags are the flags of the right operand, and changed is the mask of fields altered on that
// side. The operands should be equal exactly when the two masks have no flag in common.
void TestTransaction::equality_data()
{
    QTest::addColumn<int>("rightFlags");
    QTest::addColumn<int>("changed");
    QTest::addColumn<bool>("equal");

    const struct
    {
        const char *name;
        int flag;
    } flags[] = {
        {"uuid", Transaction::CompareUuid},
        {"transaction date", Transaction::CompareTransactionDate},
        {"value date", Transaction::CompareValueDate},
        {"account id", Transaction::CompareAccountId},
        {"cross-account id", Transaction::CompareCrossAccountId},
        {"instrument id", Transaction::CompareInstrumentId},
        {"sharing id", Transaction::CompareSharingId},
    };
    // Three rows for each flag: its field counts when compared alone, still counts among all the
    // others, and stops counting when its flag is the one left out.
    for (const auto &f : flags) {
        QTest::addRow("%s differs, compared alone", f.name) << f.flag << f.flag << false;
        QTest::addRow("%s differs, compared with all", f.name) << AllFlags << f.flag << false;
        QTest::addRow("%s differs, not compared", f.name) << (AllFlags & ~f.flag) << f.flag << true;
    }
    QTest::newRow("all flags, selected fields alike") << AllFlags << 0 << true;
    // With no flags there is nothing to compare, so even fully different transactions are equal.
    QTest::newRow("no flags, everything differs") << 0 << AllFlags << true;
    QTest::newRow("default flags, all but uuid differs")
        << int(Transaction::CompareUuid) << (AllFlags & ~Transaction::CompareUuid) << true;
    QTest::newRow("default flags, value dates differ")
        << int(Transaction::CompareUuid) << int(Transaction::CompareValueDate) << true;
    QTest::newRow("value date flag, value dates differ")
        << int(Transaction::CompareUuid | Transaction::CompareValueDate) << int(Transaction::CompareValueDate) << false;
}

void TestTransaction::equality()
{
    QFETCH(int, rightFlags);
    QFETCH(int, changed);
    QFETCH(bool, equal);

    // Both sides start alike and just the right one is altered. The fields without a flag change
    // in each row, so any row expecting equality also shows that they are ignored.
    Transaction left = filledTransaction();
    Transaction right = filledTransaction();
    changeSelectedFields(right, changed);
    changeUncomparedFields(right);
    // Only the right-hand operand's flags count.
    left.setEqualFlags(Transaction::ComparatorFlags::fromInt(~rightFlags & AllFlags));
    // The left side holds the complement of these flags. If its flags were used, the row "uuid
    // differs, compared alone" would skip the uuid and wrongly come out equal.
    right.setEqualFlags(Transaction::ComparatorFlags::fromInt(rightFlags));

    QCOMPARE(left == right, equal);
}

void TestTransaction::equalityUsesRightHandFlags()
{
    Transaction a;
    a.setUuid(1);
    a.setEqualFlags(Transaction::CompareUuid);
    Transaction b;
    b.setUuid(2);
    // With no flags on b, a == b has nothing to compare and is true, while b == a uses the uuid
    // flag of a and finds 2 against 1. The operator is therefore not symmetric, and callers must
    // mind the order of operands.
    b.setEqualFlags({});

    QVERIFY(a == b);
    QVERIFY(!(b == a));
    b.setUuid(1);
    QVERIFY(b == a);

    // Null dates are equal to each other.
    Transaction c;
    Transaction d;
    c.setTransactionDate(QDate());
    d.setTransactionDate(QDate());
    d.setEqualFlags(Transaction::CompareTransactionDate);
    QVERIFY(c == d);
    c.setTransactionDate(QDate(2024, 1, 1));
    QVERIFY(!(c == d));
}

void TestTransaction::ordering()
{
    // Holds a null date, a very old date and two pairs of equal dates, so that the place of nulls
    // and the handling of ties both show in the result.
    const struct
    {
        int uuid;
        QDate date;
    } input[] = {
        {1, QDate(2024, 3, 2)}, {2, QDate(2024, 3, 1)}, {3, QDate()},
        {4, QDate(2024, 3, 1)}, {5, QDate(2024, 3, 2)}, {6, QDate(1900, 1, 1)},
    };
    QList<Transaction> list;
    for (const auto &entry : input) {
        Transaction t;
        t.setUuid(entry.uuid);
        t.setTransactionDate(entry.date);
        // The value dates rise with the uuid, so sorting by them would leave the list in its input
        // order and fail the check below.
        t.setValueDate(QDate(2000, 1, entry.uuid)); // plays no part
        list.append(t);
    }
    // Entries 2 and 4 have the same date, so neither may be less than the other; a strict ordering
    // needs this for std::stable_sort to be valid.
    QVERIFY(!(list.at(1) < list.at(3)));
    QVERIFY(!(list.at(3) < list.at(1)));

    // The sort must be stable for the expected order to be fixed: 2 stays before 4 and 1 before 5,
    // as in the input.
    std::stable_sort(list.begin(), list.end());
    QList<int> order;
    for (const Transaction &t : list)
        order.append(t.getUuid());
    // The null date (3) sorts first, then 1900 (6), then 1 March (2, 4), then 2 March (1, 5).
    QCOMPARE(order, QList<int>({3, 6, 2, 4, 1, 5}));
}

void TestTransaction::costCentersAmount()
{
    Transaction t;
    QCOMPARE(t.costCentersAmount(), 0.0);
    // Deliberately unlike the shares: the sum is 10.0 + 2.5 = 12.5 and takes nothing from the
    // transaction's own amount.
    t.setSignedAmount(99.0);
    t.setCostCenters({{1, 10.0}, {2, 2.5}});
    QCOMPARE(t.costCentersAmount(), 12.5);
    QCOMPARE(t.getCostCenters().size(), 2);
    QCOMPARE(t.getCostCenters().at(1).costCenterId, 2u);
}

void TestTransaction::updateValueDate()
{
    Transaction t;
    t.setTransactionDate(QDate(2024, 3, 20));
    // The 10th of March has already passed on the 20th, so the rule moves on to 10 April. The
    // transaction date is just read.
    t.updateValueDate(Valeur(Valeur::NEXT_DAY_N, 10));
    QCOMPARE(t.getValueDate(), QDate(2024, 4, 10));
    QCOMPARE(t.getTransactionDate(), QDate(2024, 3, 20));

    // The calculation starts from the transaction date again and not from the last value date: 20
    // March gives 15 March, whereas 10 April would have given 31 March.
    t.updateValueDate(Valeur(Valeur::PREVIOUS_FORTNIGHT, 0));
    QCOMPARE(t.getValueDate(), QDate(2024, 3, 15));
}

// A QCoreApplication is enough here, as nothing needs a window. The moc output has to be included
// below because the test class lives in this source file.
QTEST_GUILESS_MAIN(TestTransaction)
#include "tst_transaction.moc"
