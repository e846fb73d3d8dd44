// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "account.h"

// Looks up an account's instruments by name or id and updates its check numbers and cost centre
// references. The id-based methods share indexOfInstrument, and lookups copy the match into the
// caller's result, leaving it untouched on failure.
Account::Account(int id)
    : id(id)
{
}

bool Account::instrumentFromName(QString name, Instrument &result, bool flag, bool strict) const
{
    for (const Instrument &instrument : instruments) {
        // Strict wants lookupFlag equal to flag. Otherwise a true flag accepts only flagged
        // instruments and a false one accepts all.
        const bool skipped = strict ? instrument.lookupFlag != flag : flag && !instrument.lookupFlag;
        if (skipped)
            continue;
        if (QString::compare(instrument.name, name, Qt::CaseInsensitive) == 0) {
            result = instrument;
            return true;
        }
    }
    return false;
}

qsizetype Account::indexOfInstrument(int id) const
{
    // Ids are compared unsigned, so -1 searches for 0xFFFFFFFF.
    const quint32 wanted = static_cast<quint32>(id);
    for (qsizetype i = 0; i < instruments.size(); ++i) {
        if (instruments.at(i).id == wanted)
            return i;
    }
    return -1;
}

bool Account::instrumentFromId(int id, Instrument &result) const
{
    const qsizetype index = indexOfInstrument(id);
    if (index < 0)
        return false;
    result = instruments.at(index);
    return true;
}

bool Account::setNextCheckNumber(int id, unsigned long long number)
{
    const qsizetype index = indexOfInstrument(id);
    if (index < 0 || !instruments.at(index).checkNumbering)
        return false;
    instruments[index].nextCheckNumber = number;
    return true;
}

bool Account::mergeCostCenters(int from, int to)
{
    // True also when from equals to and a slot holds it.
    bool merged = false;
    for (int *costCenterId : {&costCenterId1, &costCenterId2, &costCenterId3}) {
        if (*costCenterId == from) {
            *costCenterId = to;
            merged = true;
        }
    }
    return merged;
}
