// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "packedfrequentuses.h"

#include <QHash>
#include <QStringView>

namespace {

// Packs frequent uses into one character string, with the lengths of each entry and runs of equal
// account ids beside it, then rebuilds them in the same order. append() writes each name followed
// by its text, and appendTo() must cut them off in that order, since no offsets are stored.
constexpr qsizetype SharedLength = 2;

// A short string decodes to at most 255 characters, and an empty one is a
// null string.
QString unpack(QStringView characters, QHash<quint64, QString> &shared)
{
    if (characters.isEmpty())
        return QString();
    if (characters.size() > SharedLength)
        return characters.toString();
    // Starting from the length keeps strings of different sizes apart: "a" gives 0x10061 and "ab"
    // gives 0x200610062. Two characters fill 32 bits below the length, so the key cannot overflow.
    quint64 key = quint64(characters.size());
    for (const QChar c : characters)
        key = (key << 16) | c.unicode();
    auto it = shared.find(key);
    if (it == shared.end())
        it = shared.insert(key, characters.toString());
    return it.value();
}

} // namespace

void PackedFrequentUses::append(const QList<FrequentUse> &uses)
{
    for (const FrequentUse &use : uses) {
        Q_ASSERT(use.int1 == 0 && quint32(use.int2) <= 0xFFFF);
        Q_ASSERT(use.name.size() <= 0xFFFF && use.text.size() <= 0xFFFF);
        // Only the last run is compared, so an account that comes back after another one gets a
        // second run and the order is kept.
        if (m_runs.isEmpty() || m_runs.constLast().accountId != use.accountId)
            m_runs.append(Run{use.accountId, 0});
        ++m_runs.last().count;
        m_entries.append(Entry{quint16(use.name.size()), quint16(use.text.size()), quint16(use.int2)});
        m_characters.append(use.name).append(use.text);
    }
}

void PackedFrequentUses::appendTo(QList<FrequentUse> &list) const
{
    if (m_entries.isEmpty())
        return;
    list.reserve(list.size() + m_entries.size());
    QHash<quint64, QString> shared;
    QStringView characters(m_characters);
    auto entry = m_entries.cbegin();
    for (const Run &run : m_runs) {
        for (qsizetype i = 0; i < run.count; ++i, ++entry) {
            FrequentUse &use = list.emplaceBack();
            use.accountId = run.accountId;
            use.name = unpack(characters.first(entry->nameLength), shared);
            characters = characters.sliced(entry->nameLength);
            use.text = unpack(characters.first(entry->textLength), shared);
            characters = characters.sliced(entry->textLength);
            use.int2 = entry->int2;
        }
    }
}
