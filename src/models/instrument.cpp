// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "instrument.h"

Instrument::Instrument(unsigned int id)
    : id(id)
{
}

Instrument::~Instrument() = default;
