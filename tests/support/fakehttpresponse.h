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
        Hang             // keep the connection open and never answer
    };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Action action = Reply;
    int delayMs = 0; // a reply is sent this long after the request

    FakeHttpResponse withHeader(const QByteArray &name, const QByteArray &value) const;
    // The same reply, sent after a while.
    FakeHttpResponse delayedBy(int ms) const;
    QByteArray serialized() const;

    static FakeHttpResponse text(const QByteArray &body, int status = 200,
                                 const QByteArray &contentType = "text/plain; charset=utf-8");
    static FakeHttpResponse json(const QByteArray &body, int status = 200);
    static FakeHttpResponse empty(int status);
    // The body sent in chunks of that size, with no Content-Length.
    static FakeHttpResponse chunked(const QByteArray &body, qsizetype chunkSize);
    static FakeHttpResponse closeConnection();
    static FakeHttpResponse hang();
};

#endif // FAKEHTTPRESPONSE_H
