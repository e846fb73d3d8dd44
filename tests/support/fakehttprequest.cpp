// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakehttprequest.h"

#include <QUrl>

// Derives the parts of a request from its stored target and headers on demand. The target is cut
// at its first '?' before anything is decoded, so an encoded "%3F" stays in the path. For
// "/a%20b?x=1", rawPath() gives "/a%20b", path() "/a b" and rawQuery() "x=1".
QByteArray FakeHttpRequest::rawPath() const
{
    const int mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray FakeHttpRequest::rawQuery() const
{
    const int mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

QString FakeHttpRequest::path() const
{
    return QUrl::fromPercentEncoding(rawPath());
}

QUrlQuery FakeHttpRequest::query() const
{
    return QUrlQuery(QString::fromLatin1(rawQuery()));
}

QByteArray FakeHttpRequest::header(const QByteArray &name) const
{
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return QByteArray();
}
