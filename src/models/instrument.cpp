/*
 * Sets an instrument's id; the other fields keep the header's defaults.
 */
#include "instrument.h"

Instrument::Instrument(unsigned int id)
    : id(id)
{
}

Instrument::~Instrument() = default;
