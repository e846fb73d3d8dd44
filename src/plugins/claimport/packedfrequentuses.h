// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef PACKEDFREQUENTUSES_H
#define PACKEDFREQUENTUSES_H

#include "frequentuse.h"

#include <QList>
#include <QString>

// The frequent uses of the accounts read so far, in a few bytes each, until
// the host's list can be built once at its exact size: an entry of that
// list takes 64 bytes, and a file full of frequent uses holds one in two or
// three bytes. Keeps what an account body gives: FrequentUse::int1 0 and a
// 16-bit FrequentUse::int2.
class PackedFrequentUses
{
public:
    void append(const QList<FrequentUse> &uses);
    qsizetype size() const { return m_entries.size(); }

    // Appends every entry, in order, to the list. Texts of one or two
    // characters are few: each one is shared by all the entries that have it.
    void appendTo(QList<FrequentUse> &list) const;

private:
    struct Entry
    {
        quint16 nameLength;
        quint16 textLength;
        quint16 int2;
    };
    // Consecutive entries of one account.
    struct Run
    {
        int accountId;
        qsizetype count;
    };

    QString m_characters;
    QList<Entry> m_entries;
    QList<Run> m_runs;
};

#endif // PACKEDFREQUENTUSES_H
