// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "memoryobject.h"

#include <QCryptographicHash>

namespace {
int s_alive = 0;
}

MemoryObject::MemoryObject()
{
    ++s_alive;
}

MemoryObject::MemoryObject(const QString &fullPath, bool folder, const QByteArray &content, const QDateTime &modified)
{
    ++s_alive;
    setFromStdPath(fullPath);
    m_isFolder = folder;
    m_bytes = quint64(content.size());
    m_lastModified = modified;
    if (!folder)
        m_etag = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

MemoryObject::~MemoryObject()
{
    --s_alive;
}

int MemoryObject::alive()
{
    return s_alive;
}
