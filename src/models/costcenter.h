// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef COSTCENTER_H
#define COSTCENTER_H

#include <QString>

#include <utility>

// A cost centre; two cost centres are the same when their ids are.
class CostCenter
{
public:
    // Each flag is one bit of flags, so both can be set at once (0x3) and a further flag needs an
    // unused bit such as 0x4.
    enum Flag : quint32 {
        USED_IN_STATISTICS = 0x1,
        INACTIVE_IN_LISTS = 0x2
    };

    // Default-made cost centres share id 0 and therefore compare equal.
    CostCenter() = default;
    explicit CostCenter(unsigned int id);
    CostCenter(const CostCenter &other) = default;
    CostCenter &operator=(const CostCenter &other) = default;

    // Names and flags take no part in the comparison.
    bool operator==(const CostCenter &other) const { return id == other.id; }

    unsigned int getId() const { return id; }
    void setId(unsigned int newId) { id = newId; }
    QString getName() const { return name; }
    void setName(QString newName) { name = std::move(newName); }

    bool usedInStatistics() const { return flags & USED_IN_STATISTICS; }
    void setUsedInStatistics(bool used) { setFlag(USED_IN_STATISTICS, used); }
    bool isInactiveInLists() const { return flags & INACTIVE_IN_LISTS; }
    void setInactiveInLists(bool inactive) { setFlag(INACTIVE_IN_LISTS, inactive); }

    quint32 id = 0;
    QString name;
    // A new cost centre counts in statistics and is not inactive in lists.
    quint32 flags = USED_IN_STATISTICS;

private:
    // Changes the given bit and leaves the other as it was.
    void setFlag(Flag flag, bool on);
};

#endif // COSTCENTER_H
