/*
 * Sets or clears one flag bit and leaves the others alone.
 */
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
