// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LOCALOBJECT_H
#define LOCALOBJECT_H

#include "cloudobject.h"

#include <QUrl>

// A file or folder of the local file system.
class LocalObject : public CloudObject
{
public:
    LocalObject() = default;

    // Fills the object from the local file that the URL names.
    void from(const QUrl &url);
};

#endif // LOCALOBJECT_H
