// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "transaction.h"

#include <cmath>

// Keeps an account movement as an amount with a separate credit flag, and derives its signed
// amount, value date, type and split total on request. A new movement has today's date for both
// dates and the euro for both currencies. The virtual mark shares the type field, so reading the
// type masks it out. Equality depends on flags carried by the right-hand operand, while ordering
// looks at the transaction date alone.
Transaction::Transaction()
    : transactionDate(QDate::currentDate())
    , valueDate(transactionDate)
    , currency(QStringLiteral("EUR"))
    , initialCurrency(currency)
{
}

void Transaction::updateValueDate(Valeur rule)
{
    // Works from the current transaction date, so that date must be set first.
    valueDate = rule.getValueDate(transactionDate);
}

double Transaction::getSignedAmount() const
{
    return credit ? amount : -amount;
}

void Transaction::setSignedAmount(double signedAmount)
{
    // -12.5 is stored as 12.5 with credit false, and getSignedAmount gives -12.5 back.
    amount = std::fabs(signedAmount);
    // Zero counts as a debit.
    credit = signedAmount > 0;
}

void Transaction::setInitialAmount(double newAmount, QString newCurrency)
{
    initialAmount = newAmount;
    initialCurrency = std::move(newCurrency);
}

void Transaction::copyInitialAmount()
{
    initialAmount = amount;
    initialCurrency = currency;
}

Transaction::TRANSACTIONTYPE Transaction::getTransactionType() const
{
    // A virtual default movement holds 1 | 4 = 5 and yields 1 here.
    return static_cast<TRANSACTIONTYPE>(type & ~VIRTUAL_FLAG);
}

void Transaction::setVirtual(bool isVirtual)
{
    type = static_cast<TRANSACTIONTYPE>(isVirtual ? type | VIRTUAL_FLAG : type & ~VIRTUAL_FLAG);
}

double Transaction::costCentersAmount() const
{
    // An empty split gives 0.
    double total = 0.0;
    for (const CostCenterUse &use : costCenters)
        total += use.amount;
    return total;
}

void Transaction::setRecurrence(FREQUENCY frequency, QDate endDate)
{
    recurrence = frequency;
    recurrenceEndDate = endDate;
}

bool Transaction::operator<(const Transaction &other) const
{
    return transactionDate < other.transactionDate;
}

bool Transaction::operator==(const Transaction &other) const
{
    const ComparatorFlags flags = other.equalFlags;
    if (flags.testFlag(CompareUuid) && uuid != other.uuid)
        return false;
    if (flags.testFlag(CompareAccountId) && accountId != other.accountId)
        return false;
    if (flags.testFlag(CompareTransactionDate) && transactionDate != other.transactionDate)
        return false;
    if (flags.testFlag(CompareValueDate) && valueDate != other.valueDate)
        return false;
    if (flags.testFlag(CompareCrossAccountId) && crossAccountId != other.crossAccountId)
        return false;
    if (flags.testFlag(CompareInstrumentId) && instrumentId != other.instrumentId)
        return false;
    // With no flag set, any two movements are equal.
    return !flags.testFlag(CompareSharingId) || sharingId == other.sharingId;
}
