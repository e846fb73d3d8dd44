// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "openstackobject.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QNetworkReply>
#include <QTimeZone>
#include <QUrl>

#include <limits>

namespace {

// The form of HTTP dates, as the store writes them: date, time, "GMT".
const QString HttpDateFormat = QStringLiteral("ddd, dd MMM yyyy");
const QString HttpTimeFormat = QStringLiteral("HH':'mm':'ss");

quint64 byteCount(const QJsonValue &value)
{
    const double count = value.toDouble();
    // Also false for NaN.
    if (!(count > 0))
        return 0;
    if (count >= double(std::numeric_limits<quint64>::max()))
        return std::numeric_limits<quint64>::max();
    return quint64(count);
}

// The date and the time are read apart and joined in UTC: read as a local
// time first, a time in the hour that a change to summer time skips would
// be lost.
QDateTime httpDate(const QByteArray &header)
{
    const QString text = QString::fromLatin1(header);
    const qsizetype zone = text.lastIndexOf(QLatin1Char(' '));
    const qsizetype clock = zone > 0 ? text.lastIndexOf(QLatin1Char(' '), zone - 1) : -1;
    if (clock < 0 || QStringView(text).mid(zone + 1) != QLatin1String("GMT"))
        return QDateTime();
    const QLocale c = QLocale::c();
    const QDate date = c.toDate(text.left(clock), HttpDateFormat);
    const QTime time = c.toTime(text.mid(clock + 1, zone - clock - 1), HttpTimeFormat);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, QTimeZone::utc());
}

// A listing time without a zone designator is UTC. It is read again with
// one: read as a local time first, a time in the hour that a change to
// summer time skips would be lost.
QDateTime listingTime(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (time.timeSpec() != Qt::LocalTime)
        return time;
    const QDateTime utc = QDateTime::fromString(text + QLatin1Char('Z'), Qt::ISODate);
    return utc.isValid() ? utc : QDateTime(time.date(), time.time(), QTimeZone::utc());
}

} // namespace

const QString OpenStackObject::DirectoryType = QStringLiteral("application/directory");

OpenStackObject::OpenStackObject()
{
    m_contentType = DirectoryType;
}

OpenStackObject::~OpenStackObject() = default;

bool OpenStackObject::isDirectoryType(const QString &contentType)
{
    return contentType.compare(DirectoryType, Qt::CaseInsensitive) == 0;
}

void OpenStackObject::from(const QJsonObject &entry)
{
    setFromStdPath(entry.value(QLatin1String("name")).toString());
    m_bytes = byteCount(entry.value(QLatin1String("bytes")));
    m_lastModified = listingTime(entry.value(QLatin1String("last_modified")).toString());
    m_contentType = entry.value(QLatin1String("content_type")).toString();
    m_isFolder = isDirectoryType(m_contentType);
    m_etag = entry.value(QLatin1String("Etag")).toString();
}

void OpenStackObject::from(const QUrl &url, const QNetworkReply *reply)
{
    setFromStdPath(url.path(QUrl::FullyDecoded));
    m_contentType = QString::fromUtf8(reply->rawHeader("Content-Type"));
    bool ok = false;
    m_bytes = reply->rawHeader("Content-Length").trimmed().toULongLong(&ok);
    if (!ok)
        m_bytes = 0;
    m_lastModified = httpDate(reply->rawHeader("Last-Modified"));
    m_isFolder = isDirectoryType(m_contentType) || url.isEmpty();
    m_etag = QString::fromUtf8(reply->rawHeader("Etag"));
}
