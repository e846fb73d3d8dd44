/*
 * Compares account ids first, and names only when the ids match.
 */
#include "frequentuse.h"

bool FrequentUse::compare(const FrequentUse &other) const
{
    return accountId == other.accountId
        && QString::compare(name, other.name, Qt::CaseInsensitive) == 0;
}
