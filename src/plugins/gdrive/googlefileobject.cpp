// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "googlefileobject.h"

#include "googledrivebuild.h"

#include <QJsonObject>
#include <QJsonValue>

namespace {

// A listing repeats a few types: rows of the usual ones share one text.
QString sharedType(const QString &type)
{
    static const QString folder = QString::fromLatin1(GoogleDriveBuild::FolderMimeType);
    static const QString document = QString::fromLatin1(GoogleDriveBuild::DocumentMimeType);
    if (type == folder)
        return folder;
    if (type == document)
        return document;
    return type;
}

} // namespace

GoogleFileObject::GoogleFileObject(const QString &rootId)
{
    m_id = rootId;
    m_contentType = QLatin1String(GoogleDriveBuild::FolderMimeType);
    m_isFolder = true;
    m_bytes = 0;
}

QString GoogleFileObject::parent() const
{
    return m_parents.isEmpty() ? QString() : m_parents.constLast();
}

void GoogleFileObject::cdup()
{
    // At the root the stack is empty and the identifier stays.
    if (!m_parents.isEmpty())
        m_id = m_parents.takeLast();
    CloudObject::cdup();
}

void GoogleFileObject::cd(const CloudObject *child)
{
    m_parents.append(m_id);
    m_id = child->id();
    if (!m_filePath.endsWith(QLatin1Char('/')))
        m_filePath += QLatin1Char('/');
    // From path "/" and name "a", entering "b" gives path "/a" and name "b".
    m_filePath += m_fileName;
    m_fileName = child->fileName();
}

void GoogleFileObject::setParents(const QList<QString> &parents)
{
    m_parents = parents;
}

void GoogleFileObject::from(const QJsonObject &file)
{
    const auto text = [&file](const char *name) { return file.value(QLatin1String(name)).toString(); };
    m_id = text("id");
    m_fileName = text("name");
    m_contentType = sharedType(text("mimeType"));
    m_isFolder = m_contentType.compare(QLatin1String(GoogleDriveBuild::FolderMimeType), Qt::CaseInsensitive) == 0;
    bool ok = false;
    const qint64 size = text("size").toLongLong(&ok);
    m_bytes = ok && size > 0 ? quint64(size) : 0;
    m_lastModified = QDateTime::fromString(text("modifiedTime"), Qt::ISODate);
    m_etag = text("md5Checksum");
}
