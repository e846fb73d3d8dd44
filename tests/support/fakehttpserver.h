// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FAKEHTTPSERVER_H
#define FAKEHTTPSERVER_H

#include "fakehttprequest.h"
#include "fakehttpresponse.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 that stands in for a remote service in
// tests. Handlers are matched in the order added; every request is recorded.
class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<FakeHttpResponse(const FakeHttpRequest &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    bool listen(quint16 port = 0);
    void close();
    quint16 port() const;
    QUrl baseUrl() const; // http://127.0.0.1:PORT

    // path is matched exactly, or as a prefix when it ends with '*';
    // method "*" matches every method.
    void on(const QByteArray &method, const QString &path, Handler handler);
    void setFallback(Handler handler);
    void clearHandlers();

    QList<FakeHttpRequest> requests() const;
    FakeHttpRequest lastRequest() const;
    void clear();

    // Drops the connections kept open by FakeHttpResponse::hang().
    void releaseHanging();
    // The body bytes sent by FakeHttpResponse::endless() answers so far.
    qint64 streamedBytes() const { return m_streamed; }

Q_SIGNALS:
    void requestReceived(const FakeHttpRequest &request);

private:
    struct Route
    {
        QByteArray method;
        QString path;
        Handler handler;
    };

    void acceptConnections();
    void readFrom(QTcpSocket *socket);
    FakeHttpResponse respond(const FakeHttpRequest &request) const;
    void stream(QTcpSocket *socket, const FakeHttpResponse &response);

    QTcpServer m_server;
    QList<Route> m_routes;
    Handler m_fallback;
    QList<FakeHttpRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_hanging;
    qint64 m_streamed = 0;
};

#endif // FAKEHTTPSERVER_H
