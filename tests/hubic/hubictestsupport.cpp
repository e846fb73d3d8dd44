// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "hubictestsupport.h"

QUrl hubicUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("hubic"));
    // Decoded mode takes "%" literally: "a%20b" stays a name of five characters.
    url.setPath(path, QUrl::DecodedMode);
    return url;
}
