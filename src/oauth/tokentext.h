// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef TOKENTEXT_H
#define TOKENTEXT_H

#include <QStringView>

// Whether a text holds a control character (C0, DEL or C1). Tokens and
// endpoints go into request headers and URLs, where such a character (a CR
// or LF above all) would let a server's answer add header lines of its own.
bool hasControlCharacter(QStringView text);

#endif // TOKENTEXT_H
