// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef RECORDCOMPARE_H
#define RECORDCOMPARE_H

#include "account.h"
#include "costcenter.h"
#include "frequentuse.h"
#include "instrument.h"
#include "security.h"
#include "transaction.h"

#include <QTest>

// Field-by-field comparisons of finance records. Each returns false after
// recording the first difference as a test failure.
namespace RecordCompare {

// Compares finance records field by field, so that a failing test names the field that differs.
// The macro passes each pair to QTest::qCompare(), which records the failure, and makes the
// enclosing function return false; true means that the listed fields agree. Nested records go
// through the function for their type: account() calls instrument(), and both call valeur(). The
// first argument is the actual record, the second the expected one. A false result does not end
// the calling test by itself, so the caller has to check it, for example with QVERIFY.
#define RECORD_COMPARE(actual, expected) \
    do { \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__)) \
            return false; \
    } while (false)

inline bool security(const Security &a, const Security &e)
{
    // A failure is reported with the text of both expressions, such as "a.code" and "e.code", and
    // with a position in this header, not that of the calling test.
    RECORD_COMPARE(a.code, e.code);
    RECORD_COMPARE(a.symbol, e.symbol);
    RECORD_COMPARE(a.name, e.name);
    RECORD_COMPARE(a.region, e.region);
    RECORD_COMPARE(a.kind, e.kind);
    RECORD_COMPARE(a.text, e.text);
    RECORD_COMPARE(a.int1, e.int1);
    RECORD_COMPARE(a.rate, e.rate);
    RECORD_COMPARE(a.rateDate, e.rateDate);
    return true;
}

inline bool costCenter(const CostCenter &a, const CostCenter &e)
{
    RECORD_COMPARE(a.id, e.id);
    RECORD_COMPARE(a.name, e.name);
    RECORD_COMPARE(a.flags, e.flags);
    return true;
}

inline bool frequentUse(const FrequentUse &a, const FrequentUse &e)
{
    RECORD_COMPARE(a.accountId, e.accountId);
    RECORD_COMPARE(a.name, e.name);
    RECORD_COMPARE(a.text, e.text);
    RECORD_COMPARE(a.int1, e.int1);
    RECORD_COMPARE(a.int2, e.int2);
    return true;
}

inline bool valeur(const Valeur &a, const Valeur &e)
{
    RECORD_COMPARE(a.getDay(), e.getDay());
    // The cast lets QTest compare and print the method as a plain number.
    RECORD_COMPARE(int(a.getMethod()), int(e.getMethod()));
    return true;
}

inline bool instrument(const Instrument &a, const Instrument &e)
{
    RECORD_COMPARE(a.id, e.id);
    RECORD_COMPARE(a.name, e.name);
    RECORD_COMPARE(a.credit, e.credit);
    // The failure is already recorded at this point, so the result is just passed on; comparing
    // again would report it twice.
    if (!valeur(a.rule, e.rule))
        return false;
    RECORD_COMPARE(a.checkNumbering, e.checkNumbering);
    RECORD_COMPARE(a.lookupFlag, e.lookupFlag);
    RECORD_COMPARE(a.nextCheckNumber, e.nextCheckNumber);
    RECORD_COMPARE(a.text, e.text);
    RECORD_COMPARE(a.flag, e.flag);
    return true;
}

inline bool account(const Account &a, const Account &e)
{
    // For fields of type double, qCompare() is not exact but allows a relative difference of about
    // 1 in 10^12: 100.0 and 100.00000000001 count as equal.
    RECORD_COMPARE(a.real1, e.real1);
    RECORD_COMPARE(a.real2, e.real2);
    RECORD_COMPARE(a.real3, e.real3);
    RECORD_COMPARE(a.date, e.date);
    RECORD_COMPARE(a.flag1, e.flag1);
    RECORD_COMPARE(a.dateValues, e.dateValues);
    RECORD_COMPARE(a.real4, e.real4);
    RECORD_COMPARE(a.real5, e.real5);
    RECORD_COMPARE(a.real6, e.real6);
    RECORD_COMPARE(a.real7, e.real7);
    RECORD_COMPARE(a.real8, e.real8);
    RECORD_COMPARE(a.real9, e.real9);
    RECORD_COMPARE(a.id, e.id);
    RECORD_COMPARE(a.int1, e.int1);
    RECORD_COMPARE(a.int2, e.int2);
    RECORD_COMPARE(a.text1, e.text1);
    RECORD_COMPARE(a.text2, e.text2);
    RECORD_COMPARE(a.text3, e.text3);
    RECORD_COMPARE(a.text4, e.text4);
    RECORD_COMPARE(a.text5, e.text5);
    RECORD_COMPARE(a.text6, e.text6);
    if (!valeur(a.rule, e.rule))
        return false;
    RECORD_COMPARE(a.real10, e.real10);
    RECORD_COMPARE(a.int3, e.int3);
    RECORD_COMPARE(a.int4, e.int4);
    RECORD_COMPARE(a.int5, e.int5);
    RECORD_COMPARE(a.text7, e.text7);
    RECORD_COMPARE(a.text8, e.text8);
    RECORD_COMPARE(a.costCenterId1, e.costCenterId1);
    RECORD_COMPARE(a.costCenterId2, e.costCenterId2);
    RECORD_COMPARE(a.costCenterId3, e.costCenterId3);
    RECORD_COMPARE(a.text9, e.text9);
    RECORD_COMPARE(a.text10, e.text10);
    RECORD_COMPARE(a.short1, e.short1);
    RECORD_COMPARE(a.real11, e.real11);
    RECORD_COMPARE(a.flag2, e.flag2);
    // The sizes must match before the loop, which counts by one list and indexes the other with
    // at(), where an index out of range is not allowed. Two empty lists pass. Order matters: the
    // same instruments in another sequence fail at the first pair that differs.
    RECORD_COMPARE(a.instruments.size(), e.instruments.size());
    for (int i = 0; i < a.instruments.size(); ++i) {
        if (!instrument(a.instruments.at(i), e.instruments.at(i)))
            return false;
    }
    return true;
}

inline bool transaction(const Transaction &a, const Transaction &e)
{
    RECORD_COMPARE(a.uuid, e.uuid);
    RECORD_COMPARE(a.accountId, e.accountId);
    RECORD_COMPARE(a.name, e.name);
    RECORD_COMPARE(a.instrumentId, e.instrumentId);
    RECORD_COMPARE(a.credit, e.credit);
    RECORD_COMPARE(a.checkNumber, e.checkNumber);
    RECORD_COMPARE(a.transactionDate, e.transactionDate);
    RECORD_COMPARE(a.valueDate, e.valueDate);
    RECORD_COMPARE(a.amount, e.amount);
    RECORD_COMPARE(a.currency, e.currency);
    RECORD_COMPARE(a.initialAmount, e.initialAmount);
    RECORD_COMPARE(a.initialCurrency, e.initialCurrency);
    RECORD_COMPARE(quint32(a.type), quint32(e.type));
    RECORD_COMPARE(a.crossAccountId, e.crossAccountId);
    RECORD_COMPARE(a.sharingId, e.sharingId);
    // As in account(), equal sizes are what makes the indexing below valid. The entries are
    // compared by position: (1, 60), (2, 40) against (2, 40), (1, 60) fails at once, on id 1
    // against 2.
    RECORD_COMPARE(a.costCenters.size(), e.costCenters.size());
    for (int i = 0; i < a.costCenters.size(); ++i) {
        RECORD_COMPARE(a.costCenters.at(i).costCenterId, e.costCenters.at(i).costCenterId);
        RECORD_COMPARE(a.costCenters.at(i).amount, e.costCenters.at(i).amount);
    }
    RECORD_COMPARE(a.agregated, e.agregated);
    RECORD_COMPARE(int(a.recurrence), int(e.recurrence));
    RECORD_COMPARE(a.recurrenceEndDate, e.recurrenceEndDate);
    RECORD_COMPARE(a.comment, e.comment);
    RECORD_COMPARE(int(a.equalFlags), int(e.equalFlags));
    RECORD_COMPARE(a.flag, e.flag);
    return true;
}

#undef RECORD_COMPARE

} // namespace RecordCompare

#endif // RECORDCOMPARE_H
