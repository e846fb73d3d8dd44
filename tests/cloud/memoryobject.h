// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef MEMORYOBJECT_H
#define MEMORYOBJECT_H

#include "cloudobject.h"

// A file or folder of a MemoryStore. Counts the objects alive, so that tests
// can tell who deleted them.
class MemoryObject : public CloudObject
{
public:
    MemoryObject();
    MemoryObject(const QString &fullPath, bool folder, const QByteArray &content = QByteArray(),
                 const QDateTime &modified = QDateTime());
    ~MemoryObject() override;

    static int alive();
};

#endif // MEMORYOBJECT_H
