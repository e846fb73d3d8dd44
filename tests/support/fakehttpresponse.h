// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FAKEHTTPRESPONSE_H
#define FAKEHTTPRESPONSE_H

#include <QByteArray>
#include <QList>
#include <QPair>

// What a fake service answers to one request.
struct FakeHttpResponse
{
    enum Action {
        Reply,           // send status, headers and body
        CloseConnection, // drop the connection without an answer
        Hang,            // keep the connection open and never answer
        Stream           // send status and headers, then the body piece again and again
    };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Action action = Reply;
    int delayMs = 0; // a reply is sent this long after the request
    // Stream: how much of the body to send at most before closing.
    qint64 streamTotal = 0;

    FakeHttpResponse withHeader(const QByteArray &name, const QByteArray &value) const;
    // The same reply, sent after a while.
    FakeHttpResponse delayedBy(int ms) const;
    QByteArray serialized() const;
    // The status line and headers, without a Content-Length of its own.
    QByteArray head() const;

    static FakeHttpResponse text(const QByteArray &body, int status = 200,
                                 const QByteArray &contentType = "text/plain; charset=utf-8");
    static FakeHttpResponse json(const QByteArray &body, int status = 200);
    static FakeHttpResponse empty(int status);
    // The body sent in chunks of that size, with no Content-Length.
    static FakeHttpResponse chunked(const QByteArray &body, qsizetype chunkSize);
    static FakeHttpResponse closeConnection();
    static FakeHttpResponse hang();
    // A body that goes on: the piece sent as fast as the peer reads, until
    // it closes or `total` bytes went, with the Content-Length given (none
    // when negative: the body ends with the connection).
    static FakeHttpResponse endless(const QByteArray &piece, qint64 total, qint64 contentLength = -1);
};

#endif // FAKEHTTPRESPONSE_H
