#ifndef REPLYHANDLER_H
#define REPLYHANDLER_H

#include <QList>
#include <QNetworkReply>
#include <QOAuthHttpServerReplyHandler>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

// Receiver of the browser's redirect at the end of a sign-in, and the flow's
// handler of token replies.
//
// It listens on the loopback address only, and only between startSignIn()
// and stopSignIn(); a redirect is passed to the flow only when its "state"
// is the one of the sign-in under way. A token reply that cannot give tokens
// is reported through errorFromServer() instead of being dropped.
class AppReplyHandler : public QOAuthHttpServerReplyHandler
{
    Q_OBJECT

public:
    explicit AppReplyHandler(quint16 port, QObject *parent = nullptr);
    ~AppReplyHandler() override;

    // http://127.0.0.1:PORT/
    QString callback() const override;

    // Starts listening for the redirect of the sign-in that sent `state`.
    // Returns false, with listenErrorString() set, when the port is taken.
    bool startSignIn(const QString &state);
    void stopSignIn();
    bool isWaitingForRedirect() const;
    QString listenErrorString() const;

    // A fresh unguessable "state" value for a new sign-in.
    static QString newState();

public Q_SLOTS:
    void networkReplyFinished(QNetworkReply *reply) override;

Q_SIGNALS:
    void errorFromServer(QNetworkReply::NetworkError error, const QString &errorText);

private:
    void acceptConnections();
    void readRequest(QTcpSocket *socket);
    void answerRedirect(QTcpSocket *socket, const QByteArray &target);
    QString unusableTokenReply(QNetworkReply *reply) const;

    quint16 m_port;
    quint16 m_lastPort = 0;
    QTcpServer *m_server;
    QString m_state;
    QString m_listenError;
    QList<QPointer<QTcpSocket>> m_sockets;
};

#endif // REPLYHANDLER_H
