// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "costcenter.h"

CostCenter::CostCenter(unsigned int id)
    : id(id)
{
}

void CostCenter::setFlag(Flag flag, bool on)
{
    if (on)
        flags |= flag;
    else
        flags &= ~quint32(flag);
}
