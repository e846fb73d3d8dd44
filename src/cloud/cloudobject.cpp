// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloudobject.h"

namespace {

const QChar Separator = QLatin1Char('/');
const QString Root = QStringLiteral("/");

// The path without its last section, or the root when nothing is left.
QString withoutLastSection(const QString &path)
{
    const QString rest = path.section(Separator, 0, -2);
    return rest.isEmpty() ? Root : rest;
}

} // namespace

CloudObject::CloudObject()
    : m_filePath(Root)
{
}

CloudObject::~CloudObject() = default;

QString CloudObject::fileName() const
{
    return m_fileName;
}

QString CloudObject::filePath() const
{
    return m_filePath;
}

QString CloudObject::fullPath() const
{
    if (m_filePath.endsWith(Separator))
        return m_filePath + m_fileName;
    return m_filePath + Separator + m_fileName;
}

QString CloudObject::parent() const
{
    return withoutLastSection(m_filePath);
}

QString CloudObject::contentType() const
{
    return m_contentType;
}

quint64 CloudObject::bytes() const
{
    return m_bytes;
}

QDateTime CloudObject::lastModified() const
{
    return m_lastModified;
}

bool CloudObject::isFolder() const
{
    return m_isFolder;
}

QString CloudObject::etag() const
{
    return m_etag;
}

QString CloudObject::id() const
{
    return m_id;
}

void CloudObject::cdup()
{
    // The name has to be read before the path is shortened: "c" in "/a/b" becomes "b" in "/a". At
    // the root the name comes out empty and the path stays "/".
    m_fileName = m_filePath.section(Separator, -1);
    m_filePath = withoutLastSection(m_filePath);
    m_isFolder = true;
}

void CloudObject::cd(const CloudObject *child)
{
    m_filePath = child->filePath();
    m_fileName = child->fileName();
}

void CloudObject::setFromStdPath(const QString &path)
{
    m_fileName = path.section(Separator, -1);
    m_filePath = path.section(Separator, 0, -2);
    // Both "b" and "/b" leave no folder part, which becomes "/" here; "a/b" gives "b" in "/a".
    if (!m_filePath.startsWith(Separator))
        m_filePath.prepend(Separator);
}
