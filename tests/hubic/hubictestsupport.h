// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef HUBICTESTSUPPORT_H
#define HUBICTESTSUPPORT_H

#include <QString>
#include <QUrl>

// The hubic URL of a path, taken as it stands ("%" included).
QUrl hubicUrl(const QString &path);

#endif // HUBICTESTSUPPORT_H
