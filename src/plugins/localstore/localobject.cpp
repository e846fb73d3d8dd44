// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "localobject.h"

#include "localfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

void LocalObject::from(const QUrl &url)
{
    const QString path = LocalFile::localPath(url);
    const QFileInfo info(path);
    m_fileName = info.fileName();
    m_filePath = info.absolutePath();
    m_bytes = quint64(qMax<qint64>(info.size(), 0));
    m_isFolder = info.isDir();
    m_lastModified = info.fileTime(QFileDevice::FileModificationTime);

    // A folder or an unreadable file ends with an empty tag, not one from an earlier call.
    m_etag.clear();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Md5);
        if (hash.addData(&file))
            m_etag = QString::fromLatin1(hash.result().toHex());
    }
}
