// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef REPLYHANDLER_H
#define REPLYHANDLER_H

#include <QList>
#include <QNetworkReply>
#include <QOAuthHttpServerReplyHandler>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QTcpServer;
class QTcpSocket;

// Receiver of the browser's redirect at the end of a sign-in, and the flow's
// handler of token replies.
//
// It listens on the loopback address only, and only between startSignIn()
// and stopSignIn(); a redirect is passed to the flow only when its "state"
// is the one of the sign-in under way. When the redirect URI names
// "localhost", which a browser may resolve to either loopback address, it
// listens on ::1 as well (where the machine has IPv6), so that no other
// program can take the answer there. A connection that sends no request in
// time is dropped, and only a few are held at once: a new one takes the
// place of the oldest that has not sent a whole request, so that no other
// program can keep the browser waiting. A redirect that names its "state"
// or "code" more than once is refused.
//
// Token replies are read here, and only here: a reply that cannot give
// usable tokens is reported through errorFromServer(), and the flow gets
// the tokens of the others through tokensReceived(), with an "expires_in"
// outside 1 second to 10 years left out (an unknown lifetime).
class AppReplyHandler : public QOAuthHttpServerReplyHandler
{
    Q_OBJECT

public:
    explicit AppReplyHandler(quint16 port, QObject *parent = nullptr);
    ~AppReplyHandler() override;

    // http://127.0.0.1:PORT/
    QString callback() const override;

    // Where the browser is sent back; callback() unless set otherwise. Its
    // host is "localhost" or 127.0.0.1, its port the receiver's.
    QUrl redirectUri() const;
    void setRedirectUri(const QUrl &uri);

    // Starts listening for the redirect of the sign-in that sent `state`.
    // Returns false, with listenErrorString() set, when the port is taken
    // on either address.
    bool startSignIn(const QString &state);
    void stopSignIn();
    bool isWaitingForRedirect() const;
    QString listenErrorString() const;

    // A fresh unguessable "state" value for a new sign-in.
    static QString newState();

    // How long a connection may take to send its request.
    int requestTimeLimit() const { return m_requestTimeLimitMs; }
    void setRequestTimeLimit(int ms);

    // Aborts a token request whose answer must change nothing: the one of
    // a sign-in attempt that has ended.
    static void abandonTokenReply(QNetworkReply *reply);

    static constexpr int RequestTimeLimitMs = 10000;
    static constexpr int MaxConnections = 16;
    // The longest token lifetime taken as such.
    static constexpr qint64 MaxTokenLifetimeSecs = qint64(10) * 366 * 24 * 3600;

public Q_SLOTS:
    void networkReplyFinished(QNetworkReply *reply) override;

Q_SIGNALS:
    void errorFromServer(QNetworkReply::NetworkError error, const QString &errorText);

private:
    bool listensOnIPv6() const;
    void failListening(QTcpServer *server, quint16 port);
    void serveWaitingConnections();
    bool dropOldestIdleConnection();
    void serve(QTcpSocket *socket);
    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &answer);
    void answerRedirect(QTcpSocket *socket, const QByteArray &target);
    QString readTokens(QNetworkReply *reply, QVariantMap *tokens) const;
    QString checkTokens(QVariantMap *tokens) const;

    quint16 m_port;
    quint16 m_lastPort = 0;
    QUrl m_redirectUri;
    QTcpServer *m_server;
    QTcpServer *m_serverIPv6;
    QString m_state;
    QString m_listenError;
    int m_requestTimeLimitMs = RequestTimeLimitMs;
    // The connections not answered yet, oldest first.
    QList<QPointer<QTcpSocket>> m_sockets;
};

#endif // REPLYHANDLER_H
