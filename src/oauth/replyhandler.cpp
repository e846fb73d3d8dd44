// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "replyhandler.h"

#include "oauthlogging.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

constexpr qsizetype MaxRequestHead = 16 * 1024;

QByteArray httpAnswer(int status, const QByteArray &reason, const QString &text)
{
    const QByteArray body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>"
            + QCoreApplication::applicationName().toHtmlEscaped().toUtf8()
            + "</title></head><body><p>" + text.toHtmlEscaped().toUtf8()
            + "</p></body></html>\n";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
            + "\r\nContent-Type: text/html; charset=utf-8"
              "\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
}

// The socket goes once the answer is sent, even when the receiver stops.
void answerAndClose(QTcpSocket *socket, const QByteArray &answer)
{
    socket->setProperty("answered", true);
    socket->write(answer);
    socket->flush();
    socket->disconnectFromHost();
}

bool isJson(const QString &contentType)
{
    return contentType.startsWith(QLatin1String("application/json"))
            || contentType.startsWith(QLatin1String("text/json"));
}

bool isForm(const QString &contentType)
{
    return contentType.startsWith(QLatin1String("application/x-www-form-urlencoded"))
            || contentType.startsWith(QLatin1String("text/html"));
}

} // namespace

AppReplyHandler::AppReplyHandler(quint16 port, QObject *parent)
    // The base's own server is not used: it would listen from construction on.
    : QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, parent)
    , m_port(port)
    , m_server(new QTcpServer(this))
    , m_serverIPv6(new QTcpServer(this))
{
    close();
    for (QTcpServer *server : {m_server, m_serverIPv6}) {
        // Whatever waits beyond the one taken stays in the system's queue.
        server->setMaxPendingConnections(1);
        connect(server, &QTcpServer::newConnection, this, &AppReplyHandler::serveWaitingConnections);
    }
}

AppReplyHandler::~AppReplyHandler()
{
    stopSignIn();
}

QString AppReplyHandler::callback() const
{
    quint16 port = m_port;
    if (m_server->isListening())
        port = m_server->serverPort();
    else if (m_lastPort)
        port = m_lastPort;
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

QUrl AppReplyHandler::redirectUri() const
{
    return m_redirectUri.isEmpty() ? QUrl(callback()) : m_redirectUri;
}

void AppReplyHandler::setRedirectUri(const QUrl &uri)
{
    m_redirectUri = uri;
}

bool AppReplyHandler::listensOnIPv6() const
{
    return m_redirectUri.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

bool AppReplyHandler::startSignIn(const QString &state)
{
    m_state = state;
    m_listenError.clear();
    if (m_server->isListening())
        return true;
    if (!m_server->listen(QHostAddress::LocalHost, m_port)) {
        failListening(m_server, m_port);
        return false;
    }
    const quint16 port = m_server->serverPort();
    if (listensOnIPv6() && !m_serverIPv6->listen(QHostAddress::LocalHostIPv6, port)) {
        const QAbstractSocket::SocketError error = m_serverIPv6->serverError();
        // Without IPv6 no browser can reach ::1 either.
        const bool noIPv6 = error == QAbstractSocket::SocketAddressNotAvailableError
                || error == QAbstractSocket::UnsupportedSocketOperationError;
        if (!noIPv6) {
            failListening(m_serverIPv6, port);
            return false;
        }
    }
    m_lastPort = port;
    return true;
}

void AppReplyHandler::failListening(QTcpServer *server, quint16 port)
{
    m_listenError = tr("Impossible de recevoir la réponse de connexion sur le port %1 : %2")
                            .arg(port)
                            .arg(server->errorString());
    m_state.clear();
    m_server->close();
    m_serverIPv6->close();
}

void AppReplyHandler::stopSignIn()
{
    m_state.clear();
    m_server->close();
    m_serverIPv6->close();
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
        if (socket && !socket->property("answered").toBool()) {
            socket->abort();
            socket->deleteLater();
        }
    }
    m_sockets.clear();
}

bool AppReplyHandler::isWaitingForRedirect() const
{
    return m_server->isListening();
}

QString AppReplyHandler::listenErrorString() const
{
    return m_listenError;
}

QString AppReplyHandler::newState()
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                          bytes.size() / sizeof(quint32));
    return QString::fromLatin1(
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Takes connections while fewer than MaxConnections are held; the others
// wait until one goes.
void AppReplyHandler::serveWaitingConnections()
{
    m_sockets.removeAll(nullptr);
    for (QTcpServer *server : {m_server, m_serverIPv6}) {
        while (m_sockets.size() < MaxConnections && server->hasPendingConnections())
            serve(server->nextPendingConnection());
    }
    const bool full = m_sockets.size() >= MaxConnections;
    for (QTcpServer *server : {m_server, m_serverIPv6}) {
        if (!server->isListening())
            continue;
        if (full)
            server->pauseAccepting();
        else
            server->resumeAccepting();
    }
}

void AppReplyHandler::serve(QTcpSocket *socket)
{
    socket->setParent(this);
    m_sockets.append(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, &AppReplyHandler::serveWaitingConnections,
            Qt::QueuedConnection);
    // A client that sends nothing must not keep its place.
    QTimer::singleShot(RequestTimeLimitMs, socket, [socket] {
        if (socket->property("answered").toBool())
            return;
        socket->abort();
        socket->deleteLater();
    });
}

void AppReplyHandler::readRequest(QTcpSocket *socket)
{
    const QByteArray head = socket->peek(MaxRequestHead + 1);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > MaxRequestHead)
            answerAndClose(socket, httpAnswer(431, "Request Header Fields Too Large", QString()));
        return;
    }
    socket->read(end + 4);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || requestLine.at(0) != "GET") {
        answerAndClose(socket, httpAnswer(405, "Method Not Allowed", QString()));
        return;
    }
    answerRedirect(socket, requestLine.at(1));
}

void AppReplyHandler::answerRedirect(QTcpSocket *socket, const QByteArray &target)
{
    const qsizetype mark = target.indexOf('?');
    const QByteArray path = target.left(mark);
    if (path != "/") {
        answerAndClose(socket, httpAnswer(404, "Not Found", QString()));
        return;
    }

    const QUrlQuery query(QString::fromUtf8(mark < 0 ? QByteArray() : target.mid(mark + 1)));
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (m_state.isEmpty() || state != m_state) {
        qCWarning(lcOAuth, "Ignored a sign-in redirect that belongs to no sign-in under way.");
        answerAndClose(socket, httpAnswer(400, "Bad Request",
                                          tr("Cette réponse ne correspond à aucune connexion en cours.")));
        return;
    }

    QVariantMap values;
    const auto items = query.queryItems();
    for (const auto &item : items)
        values.insert(item.first, item.second);

    answerAndClose(socket, httpAnswer(200, "OK",
                                      tr("La connexion est terminée, vous pouvez fermer cette fenêtre.")));
    // A redirect is used once.
    m_state.clear();
    Q_EMIT callbackReceived(values);
}

void AppReplyHandler::networkReplyFinished(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        Q_EMIT errorFromServer(reply->error(), reply->errorString());
        return;
    }
    const QString problem = unusableTokenReply(reply);
    if (!problem.isEmpty()) {
        Q_EMIT errorFromServer(QNetworkReply::UnknownContentError, problem);
        return;
    }
    QOAuthHttpServerReplyHandler::networkReplyFinished(reply);
}

// Checks, without consuming the body, what the standard handling would drop
// without a word, so that every failed reply ends the sign-in.
QString AppReplyHandler::unusableTokenReply(QNetworkReply *reply) const
{
    const QVariant typeHeader = reply->header(QNetworkRequest::ContentTypeHeader);
    if (typeHeader.isNull())
        return tr("La réponse du serveur d'authentification n'indique pas son type de contenu.");
    const QString contentType = typeHeader.toString().toLower();

    const QByteArray body = reply->peek(reply->bytesAvailable());
    if (body.isEmpty())
        return tr("La réponse du serveur d'authentification est vide.");

    QString accessToken;
    QString serverError;
    if (isJson(contentType)) {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (!document.isObject())
            return tr("La réponse du serveur d'authentification est illisible.");
        const QJsonObject object = document.object();
        accessToken = object.value(QLatin1String("access_token")).toString();
        serverError = object.value(QLatin1String("error")).toString();
    } else if (isForm(contentType)) {
        const QUrlQuery query(QString::fromUtf8(body));
        accessToken = query.queryItemValue(QStringLiteral("access_token"));
        serverError = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    } else {
        return tr("La réponse du serveur d'authentification est d'un type inconnu.");
    }

    if (!accessToken.isEmpty())
        return QString();
    if (!serverError.isEmpty())
        return tr("Le serveur d'authentification a refusé la demande : %1").arg(serverError);
    return tr("La réponse du serveur d'authentification ne contient pas de jeton d'accès.");
}
