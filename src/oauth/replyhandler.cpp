// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "replyhandler.h"

#include "oauthlogging.h"
#include "tokentext.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <sys/ioctl.h>

namespace {

// Limit in bytes for the request line and headers together; readRequest() peeks one byte more to
// tell a full head from one that is too long.
constexpr qsizetype MaxRequestHead = 16 * 1024;

QByteArray httpAnswer(int status, const QByteArray &reason, const QString &text)
{
    // The body is UTF-8 before it is measured, because Content-Length counts bytes and an accented
    // letter takes more than one. Both texts are escaped, so a parameter name or an application
    // name cannot add markup.
    const QByteArray body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>"
                            + QCoreApplication::applicationName().toHtmlEscaped().toUtf8() + "</title></head><body><p>"
                            + text.toHtmlEscaped().toUtf8() + "</p></body></html>\n";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
           + "\r\nContent-Type: text/html; charset=utf-8"
             "\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Dynamic property that abandonTokenReply() sets on a reply and networkReplyFinished() looks for.
const char AbandonedProperty[] = "korvanelAbandoned";

// The media type of a Content-Type value, without its parameters: its
// type and subtype are compared without regard to case (RFC 9110, 8.3.1).
QString mediaType(const QString &contentType)
{
    // "Application/JSON; charset=utf-8" gives "application/json", the form that readTokens()
    // compares with.
    return contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

// An "expires_in" in whole seconds, or -1 when it is none.
qint64 lifetimeSecs(const QVariant &value)
{
    qint64 secs = -1;
    // A JSON reply may give a double here; form values are text and take the other branch, where
    // "3600" gives 3600 and an empty text gives -1.
    if (value.typeId() == QMetaType::Double) {
        // The last comparison refuses fractions: 3600.5 becomes 3600 as an integer, which is not
        // equal, so the result stays -1.
        const double number = value.toDouble();
        // Compared as a double first: no conversion wraps a huge one.
        if (number >= 1 && number <= double(AppReplyHandler::MaxTokenLifetimeSecs) && number == double(qint64(number)))
            secs = qint64(number);
    } else {
        bool ok = false;
        secs = value.toString().toLongLong(&ok);
        if (!ok)
            secs = -1;
    }
    // The upper limit is 10 * 366 * 24 * 3600 = 316224000 seconds; zero and negative lifetimes
    // count as none.
    return secs >= 1 && secs <= AppReplyHandler::MaxTokenLifetimeSecs ? secs : -1;
}

// The items of a form body, or false when a name comes more than once.
bool formItems(const QByteArray &body, QVariantMap *items)
{
    const QUrlQuery query(QString::fromUtf8(body));
    const auto pairs = query.queryItems(QUrl::FullyDecoded);
    // Names are compared fully decoded, so two spellings of one name with different escapes still
    // count as a repeat. On false, `items` keeps the pairs read so far and must not be used.
    for (const auto &pair : pairs) {
        if (items->contains(pair.first))
            return false;
        items->insert(pair.first, pair.second);
    }
    return true;
}

} // namespace

AppReplyHandler::AppReplyHandler(quint16 port, QObject *parent)
    // The base's own server is not used: it would listen from construction on.
    : QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, parent)
    , m_port(port)
    , m_server(new QTcpServer(this))
    , m_serverIPv6(new QTcpServer(this))
{
    // Stops the base's server, which its constructor set listening on a port chosen by the system.
    // The two servers made here stay closed until startSignIn().
    close();
    for (QTcpServer *server : {m_server, m_serverIPv6})
        connect(server, &QTcpServer::newConnection, this, &AppReplyHandler::serveWaitingConnections);
}

AppReplyHandler::~AppReplyHandler()
{
    // Open connections are aborted while m_sockets still exists; the sockets and servers are
    // children, which QObject's destructor deletes only after the members are gone.
    stopSignIn();
}

QString AppReplyHandler::callback() const
{
    // The live port comes first, then the last one used, then the configured one. With m_port 0
    // the system picks, say, 49200: the callback keeps naming 49200 after listening stops, so a
    // later step of the same sign-in sees an unchanged address.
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
    // Without a redirect URI the host is empty and the answer is false, which fits callback(): it
    // names 127.0.0.1.
    return m_redirectUri.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

bool AppReplyHandler::startSignIn(const QString &state)
{
    m_state = state;
    m_listenError.clear();
    // A second start while listening only replaces the expected state: from then on a redirect
    // with the earlier state is refused, even on a connection that is already open.
    if (m_server->isListening())
        return true;
    if (!m_server->listen(QHostAddress::LocalHost, m_port)) {
        failListening(m_server, m_port);
        return false;
    }
    // The real port is asked for, since m_port may be 0. The IPv6 server must take the same
    // number, because the redirect URI names a single port for both addresses.
    const quint16 port = m_server->serverPort();
    if (listensOnIPv6() && !m_serverIPv6->listen(QHostAddress::LocalHostIPv6, port)) {
        const QAbstractSocket::SocketError error = m_serverIPv6->serverError();
        // Without IPv6 no browser can reach ::1 either.
        const bool noIPv6 = error == QAbstractSocket::SocketAddressNotAvailableError
                            || error == QAbstractSocket::UnsupportedSocketOperationError;
        // Any other error, such as the port being in use on ::1, fails the whole start, even
        // though the IPv4 server is already listening.
        if (!noIPv6) {
            failListening(m_serverIPv6, port);
            return false;
        }
    }
    // Recorded only on success, so a failed start does not change what callback() falls back to.
    m_lastPort = port;
    return true;
}

void AppReplyHandler::failListening(QTcpServer *server, quint16 port)
{
    m_listenError = tr("Impossible de recevoir la réponse de connexion sur le port %1 : %2")
                        .arg(port)
                        .arg(server->errorString());
    // Both servers are closed whichever one failed: an IPv4 server left open would make
    // isWaitingForRedirect() true and the next startSignIn() return early.
    m_state.clear();
    m_server->close();
    m_serverIPv6->close();
}

void AppReplyHandler::stopSignIn()
{
    m_state.clear();
    // The servers close before the sockets are aborted, so no new connection comes in meanwhile.
    // m_lastPort and m_listenError are kept for later queries. Calling this with no sign-in under
    // way is harmless.
    m_server->close();
    m_serverIPv6->close();
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    }
    m_sockets.clear();
}

bool AppReplyHandler::isWaitingForRedirect() const
{
    // The IPv4 server speaks for both, as the IPv6 one never listens alone. An accepted redirect
    // does not close it: this stays true until stopSignIn().
    return m_server->isListening();
}

QString AppReplyHandler::listenErrorString() const
{
    return m_listenError;
}

QString AppReplyHandler::newState()
{
    // 24 bytes are six 32-bit words, the unit fillRange() counts in, so the size must stay a
    // multiple of 4. They give 192 random bits and 32 base64 characters, with no padding and none
    // that needs escaping in a URL.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / sizeof(quint32));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void AppReplyHandler::setRequestTimeLimit(int ms)
{
    // Holds for connections taken from now on; timers already running keep their limit.
    m_requestTimeLimitMs = ms;
}

// Takes every new connection. Past MaxConnections, the oldest one that has
// not sent a whole request goes to make room: another program cannot hold
// the places that the browser needs.
void AppReplyHandler::serveWaitingConnections()
{
    for (QTcpServer *server : {m_server, m_serverIPv6}) {
        while (server->hasPendingConnections()) {
            // A socket that disconnected by itself is deleted and leaves a null pointer in the
            // list. These go first: they would count as held connections, and
            // dropOldestIdleConnection() uses each entry without a null check.
            m_sockets.removeAll(nullptr);
            // When no connection can be dropped the new one is served all the same, so
            // MaxConnections can be exceeded for a while; the time limit of each connection brings
            // the number down again.
            if (m_sockets.size() >= MaxConnections && !dropOldestIdleConnection())
                qCDebug(lcOAuth, "Every sign-in connection is sending its request: one more is held.");
            serve(server->nextPendingConnection());
        }
    }
}

bool AppReplyHandler::dropOldestIdleConnection()
{
    for (qsizetype i = 0; i < m_sockets.size(); ++i) {
        QTcpSocket *socket = m_sockets.at(i);
        // Bytes that the system holds for it, not read yet: it is sending.
        int waiting = 0;
        // Only bytes still held by the system count: a connection whose partial request Qt has
        // already buffered is treated as idle. So is one where ioctl() fails, for instance because
        // its descriptor is gone.
        if (::ioctl(int(socket->socketDescriptor()), FIONREAD, &waiting) == 0 && waiting > 0)
            continue;
        // Taken off the list before abort(), which emits disconnected() at once, so that nothing
        // run by that signal finds the socket still listed.
        m_sockets.removeAt(i);
        socket->abort();
        socket->deleteLater();
        return true;
    }
    return false;
}

void AppReplyHandler::serve(QTcpSocket *socket)
{
    // The socket arrives as a child of its server; from here on this object owns it. Appending
    // keeps the list in order of age, on which dropping the oldest relies.
    socket->setParent(this);
    m_sockets.append(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A client that sends nothing must not keep its place.
    QTimer::singleShot(m_requestTimeLimitMs, socket, [this, socket] {
        // An answered socket has left the list, so the timer does not cut off an answer still
        // being sent. The socket is the timer's context: once it is deleted the lambda no longer
        // runs, and the captured pointer cannot dangle.
        if (!m_sockets.contains(socket))
            return;
        m_sockets.removeOne(socket);
        socket->abort();
        socket->deleteLater();
    });
}

void AppReplyHandler::readRequest(QTcpSocket *socket)
{
    // peek() leaves the bytes in place, so each readyRead sees the head from its start and a
    // request that comes in several pieces needs no buffer of its own.
    const QByteArray head = socket->peek(MaxRequestHead + 1);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        // An unfinished head of exactly 16384 bytes still waits for more; the 16385th byte brings
        // the refusal.
        if (head.size() > MaxRequestHead)
            answer(socket, httpAnswer(431, "Request Header Fields Too Large", QString()));
        return;
    }
    socket->read(end + 4);
    // One request per connection: whatever the client sends after the head is not looked at.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    // "GET /?code=a&state=b HTTP/1.1" splits into three parts, of which the second is the target.
    // The line end is certain to be found, as the blank line found above begins with one.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || requestLine.at(0) != "GET") {
        answer(socket, httpAnswer(405, "Method Not Allowed", QString()));
        return;
    }
    answerRedirect(socket, requestLine.at(1));
}

// The socket goes once the answer is sent, even when the receiver stops.
void AppReplyHandler::answer(QTcpSocket *socket, const QByteArray &answer)
{
    // Off the list, the socket is out of reach of the time limit, the connection count and
    // stopSignIn(). disconnectFromHost() then waits for unsent bytes before closing, and
    // disconnected() deletes the socket.
    m_sockets.removeOne(socket);
    socket->write(answer);
    socket->flush();
    socket->disconnectFromHost();
}

void AppReplyHandler::answerRedirect(QTcpSocket *socket, const QByteArray &target)
{
    const qsizetype mark = target.indexOf('?');
    const QByteArray path = target.left(mark);
    // Browsers also ask for things such as /favicon.ico; these get a 404 and leave the sign-in
    // waiting.
    if (path != "/") {
        answer(socket, httpAnswer(404, "Not Found", QString()));
        return;
    }

    const QUrlQuery query(QString::fromUtf8(mark < 0 ? QByteArray() : target.mid(mark + 1)));
    const QString stateKey = QStringLiteral("state");
    const QString codeKey = QStringLiteral("code");
    const QString errorKey = QStringLiteral("error");
    // The flow would read only one of them, and its own check would differ
    // from this one.
    for (const QString &key : {stateKey, codeKey, errorKey}) {
        // A name that is absent gives an empty list and passes here; the checks below deal with
        // missing values.
        if (query.allQueryItemValues(key).size() > 1) {
            qCWarning(lcOAuth, "Refused a sign-in redirect that carries \"%s\" more than once.", qPrintable(key));
            answer(socket, httpAnswer(400, "Bad Request",
                                      tr("Cette réponse de connexion porte plusieurs valeurs de « %1 » : "
                                         "elle est refusée.")
                                          .arg(key)));
            return;
        }
    }
    const QString state = query.queryItemValue(stateKey, QUrl::FullyDecoded);
    // The test for an empty m_state matters: after a redirect was used it is empty, and a request
    // without any state would otherwise match. A mismatch leaves m_state alone, so a stray request
    // cannot end the sign-in.
    if (m_state.isEmpty() || state != m_state) {
        qCWarning(lcOAuth, "Ignored a sign-in redirect that belongs to no sign-in under way.");
        answer(socket, httpAnswer(400, "Bad Request", tr("Cette réponse ne correspond à aucune connexion en cours.")));
        return;
    }
    // An error alone is enough, since the flow has to learn of a refused consent. The state is not
    // used up here: a complete redirect can still follow.
    if (query.queryItemValue(codeKey).isEmpty() && query.queryItemValue(errorKey).isEmpty()) {
        qCWarning(lcOAuth, "Refused a sign-in redirect that carries neither a code nor an error.");
        answer(socket, httpAnswer(400, "Bad Request",
                                  tr("Cette réponse de connexion ne porte ni code ni erreur : elle est refusée.")));
        return;
    }

    // Names other than the three checked above may repeat; the map keeps the last value.
    QVariantMap values;
    const auto items = query.queryItems();
    for (const auto &item : items)
        values.insert(item.first, item.second);

    // The answer goes out before the signal: it takes the socket off the list, so a receiver that
    // calls stopSignIn() does not abort the page being sent.
    answer(socket, httpAnswer(200, "OK", tr("La connexion est terminée, vous pouvez fermer cette fenêtre.")));
    // A redirect is used once.
    m_state.clear();
    // Emitted last, with m_state already cleared: a receiver may call startSignIn() for a new
    // attempt without its state being wiped afterwards.
    Q_EMIT callbackReceived(values);
}

void AppReplyHandler::abandonTokenReply(QNetworkReply *reply)
{
    if (!reply)
        return;
    // The mark must come before abort(), which emits finished() at once and can lead straight into
    // networkReplyFinished(). It also silences a reply that has finished but is not handled yet.
    reply->setProperty(AbandonedProperty, true);
    if (!reply->isFinished())
        reply->abort();
}

void AppReplyHandler::networkReplyFinished(QNetworkReply *reply)
{
    // Tested before the error, because an aborted reply carries a cancellation error that would
    // otherwise be reported for a sign-in that is over. On no path is the reply deleted here.
    if (reply->property(AbandonedProperty).toBool()) {
        qCDebug(lcOAuth, "Ignored the answer to a token request of a sign-in attempt that has ended.");
        return;
    }
    // HTTP statuses such as 400 count as errors too, so the "error" member that checkTokens()
    // looks for is one sent with a success status.
    if (reply->error() != QNetworkReply::NoError) {
        Q_EMIT errorFromServer(reply->error(), reply->errorString());
        return;
    }
    QVariantMap tokens;
    // Both steps return the text of a problem, or an empty one to go on; members are checked only
    // once they were read. Exactly one signal follows.
    QString problem = readTokens(reply, &tokens);
    if (problem.isEmpty())
        problem = checkTokens(&tokens);
    if (!problem.isEmpty()) {
        Q_EMIT errorFromServer(QNetworkReply::UnknownContentError, problem);
        return;
    }
    Q_EMIT tokensReceived(tokens);
}

// The members of a token reply, as JSON (RFC 6749) or as a form; else why
// they cannot be read.
QString AppReplyHandler::readTokens(QNetworkReply *reply, QVariantMap *tokens) const
{
    const QVariant typeHeader = reply->header(QNetworkRequest::ContentTypeHeader);
    if (typeHeader.isNull())
        return tr("La réponse du serveur d'authentification n'indique pas son type de contenu.");
    const QString type = mediaType(typeHeader.toString());

    const QByteArray body = reply->readAll();
    if (body.isEmpty())
        return tr("La réponse du serveur d'authentification est vide.");

    if (type == QLatin1String("application/json")) {
        // Malformed text gives a null document, so this one test refuses both broken JSON and a
        // valid array.
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (!document.isObject())
            return tr("La réponse du serveur d'authentification est illisible.");
        *tokens = document.object().toVariantMap();
        return QString();
    }
    // Every value of a form is text, "expires_in" included; lifetimeSecs() accepts that as well as
    // a JSON number.
    if (type == QLatin1String("application/x-www-form-urlencoded")) {
        if (!formItems(body, tokens))
            return tr("La réponse du serveur d'authentification porte un membre plusieurs fois.");
        return QString();
    }
    return tr("La réponse du serveur d'authentification est d'un type inconnu.");
}

// Whether the members give tokens that the flow takes and that requests
// can carry; an unusable lifetime is dropped.
QString AppReplyHandler::checkTokens(QVariantMap *tokens) const
{
    // Looked at first: a reply with an "error" member is refused even when it also carries a
    // token.
    const QVariant serverError = tokens->value(QStringLiteral("error"));
    if (serverError.isValid()) {
        const QString code = serverError.toString();
        // The server's code is shown only when it is short and plain, like invalid_grant; a text
        // with spaces or markup gives the message without it.
        static const QRegularExpression plainCode(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
        if (plainCode.match(code).hasMatch())
            return tr("Le serveur d'authentification a refusé la demande : %1").arg(code);
        return tr("Le serveur d'authentification a refusé la demande.");
    }

    const QVariant accessToken = tokens->value(QStringLiteral("access_token"));
    // The type is tested as well, because toString() would turn a JSON number such as 123 into
    // text that looks like a token.
    if (accessToken.typeId() != QMetaType::QString || accessToken.toString().isEmpty())
        return tr("La réponse du serveur d'authentification ne contient pas de jeton d'accès.");
    for (const QString &name :
         {QStringLiteral("access_token"), QStringLiteral("refresh_token"), QStringLiteral("token_type")}) {
        const QVariant value = tokens->value(name);
        // "refresh_token" and "token_type" may be missing; when present they must be text without
        // control characters, since a line break could not be carried in a request header.
        if (!value.isValid())
            continue;
        if (value.typeId() != QMetaType::QString || hasControlCharacter(value.toString()))
            return tr("La réponse du serveur d'authentification contient un jeton inutilisable.");
    }

    const QString expiresIn = QStringLiteral("expires_in");
    if (tokens->contains(expiresIn)) {
        const qint64 secs = lifetimeSecs(tokens->value(expiresIn));
        // A bad lifetime does not fail the sign-in, as the tokens themselves may be good. A valid
        // one is put back as a qint64, so receivers get one type whether the server sent 3600 or
        // "3600".
        if (secs < 0) {
            qCDebug(lcOAuth, "A token lifetime out of range is taken as unknown.");
            tokens->remove(expiresIn);
        } else {
            tokens->insert(expiresIn, secs);
        }
    }
    return QString();
}
