// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "memorystore.h"

bool MemoryStore::isFolder(const QString &path) const
{
    return path == QLatin1String("/") || folders.contains(path);
}

void MemoryStore::runRequestHook()
{
    if (!duringRequest || m_inRequestHook)
        return;
    m_inRequestHook = true;
    duringRequest();
    m_inRequestHook = false;
}
