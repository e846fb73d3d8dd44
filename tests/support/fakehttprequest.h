// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FAKEHTTPREQUEST_H
#define FAKEHTTPREQUEST_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

// One request as a fake service received it.
struct FakeHttpRequest
{
    QByteArray method;
    QByteArray target; // the request-target as sent, percent-encoding kept
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers; // in the order received
    QByteArray body;
    QByteArray head; // request line and header lines as received

    QString path() const;        // decoded path of the target
    QByteArray rawPath() const;  // path of the target as sent
    QByteArray rawQuery() const; // query of the target as sent, without '?'
    QUrlQuery query() const;
    QByteArray header(const QByteArray &name) const; // case-insensitive, first match
    QByteArray raw() const { return head + body; }
};

#endif // FAKEHTTPREQUEST_H
