// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakehttpserver.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {
// Parses one complete request from the front of buffer; returns the number of
// bytes it took, or 0 while the request is still incomplete.
qsizetype parseRequest(const QByteArray &buffer, FakeHttpRequest *request)
{
    // Nothing is kept between calls: until the whole request has arrived, each read parses again
    // from byte 0, and *request is written only on success. A 40-byte head with Content-Length 5
    // gives 0 while 44 bytes are there and 45 once the last one is in.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return 0;
    FakeHttpRequest parsed;
    parsed.head = buffer.left(headEnd + 4);
    // Splitting at '\n' leaves the '\r' on each line; the trimmed() calls below take it off.
    // value() gives an empty item where a short request line has too few words, instead of
    // asserting as at() would.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    parsed.method = requestLine.value(0);
    parsed.target = requestLine.value(1);
    parsed.version = requestLine.value(2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            parsed.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    qsizetype pos = headEnd + 4;
    if (parsed.header("Transfer-Encoding").toLower().contains("chunked")) {
        for (;;) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return 0;
            bool ok = false;
            // The size is hexadecimal and may carry an extension after ';', which is cut off:
            // "1a;x=1" reads as 26.
            const qsizetype chunk = buffer.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
            // *request stays as the caller passed it in, so readFrom() removes the whole buffer
            // and then skips the request for its empty method.
            if (!ok)
                return buffer.size(); // unreadable framing: drop it
            pos = lineEnd + 2;
            if (chunk == 0) {
                // The zero chunk alone does not end the request: without waiting for the CRLF
                // after it, those two bytes would be left over as the start of the next request.
                const qsizetype trailerEnd = buffer.indexOf("\r\n", pos);
                if (trailerEnd < 0)
                    return 0;
                pos = trailerEnd + 2;
                break;
            }
            // The 2 is the CRLF that closes the chunk's data; it is stepped over below but kept
            // out of the body.
            if (buffer.size() < pos + chunk + 2)
                return 0;
            parsed.body += buffer.mid(pos, chunk);
            pos += chunk + 2;
        }
    } else {
        // Text that is no number converts to 0, and the request then ends with its head.
        const qsizetype length = parsed.header("Content-Length").toLongLong();
        if (buffer.size() < pos + length)
            return 0;
        parsed.body = buffer.mid(pos, length);
        pos += length;
    }
    *request = parsed;
    return pos;
}

bool routeMatches(const QByteArray &method, const QString &path, const FakeHttpRequest &request)
{
    if (method != "*" && method != request.method)
        return false;
    if (path.endsWith(QLatin1Char('*')))
        return request.path().startsWith(path.chopped(1));
    return request.path() == path;
}
}

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::acceptConnections);
}

FakeHttpServer::~FakeHttpServer()
{
    // Runs while the members still exist: abort() emits disconnected, and the slot for it uses
    // m_buffers.
    releaseHanging();
}

bool FakeHttpServer::listen(quint16 port)
{
    // With port 0 the system picks a free port, which port() then tells.
    return m_server.listen(QHostAddress::LocalHost, port);
}

void FakeHttpServer::close()
{
    m_server.close();
}

quint16 FakeHttpServer::port() const
{
    // This is 0 while the server is not listening, so baseUrl() is of use only after listen().
    return m_server.serverPort();
}

QUrl FakeHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void FakeHttpServer::on(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.append({method, path, std::move(handler)});
}

void FakeHttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

void FakeHttpServer::clearHandlers()
{
    m_routes.clear();
    m_fallback = nullptr;
}

QList<FakeHttpRequest> FakeHttpServer::requests() const
{
    return m_requests;
}

FakeHttpRequest FakeHttpServer::lastRequest() const
{
    return m_requests.isEmpty() ? FakeHttpRequest() : m_requests.constLast();
}

void FakeHttpServer::clear()
{
    m_requests.clear();
    m_streamed = 0;
}

void FakeHttpServer::releaseHanging()
{
    // A socket whose connection ended earlier has been deleted by then; its QPointer is null and
    // is skipped.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_hanging)) {
        if (socket)
            socket->abort();
    }
    m_hanging.clear();
}

void FakeHttpServer::acceptConnections()
{
    // One newConnection signal may stand for several waiting connections, so all of them are
    // fetched.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // The socket comes as a child of m_server. From here it belongs to this object, or is
        // deleted earlier when it disconnects.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::readFrom(QTcpSocket *socket)
{
    // Handlers may run nested event loops, so the buffer is not held by
    // reference into the hash while they run: it is moved out and back, and
    // a large body arriving in many pieces grows in place.
    QByteArray buffer = m_buffers.take(socket);
    buffer += socket->readAll();
    // One read may bring several requests, or part of one. Each turn takes a complete request off
    // the front and answers it; an incomplete rest goes back into m_buffers for the next
    // readyRead.
    for (;;) {
        FakeHttpRequest request;
        const qsizetype used = parseRequest(buffer, &request);
        if (used == 0) {
            m_buffers.insert(socket, std::move(buffer));
            return;
        }
        buffer.remove(0, used);
        if (request.method.isEmpty())
            continue;
        // Recorded and announced before the handler runs, so a handler that looks at requests()
        // finds the one it is answering as the last.
        m_requests.append(request);
        Q_EMIT requestReceived(request);

        const FakeHttpResponse response = respond(request);
        switch (response.action) {
        case FakeHttpResponse::CloseConnection:
            // This return, like those of Hang and Stream, does not put the buffer back: requests
            // already received behind this one are dropped.
            socket->disconnectFromHost();
            return;
        case FakeHttpResponse::Hang:
            m_hanging.append(socket);
            return;
        case FakeHttpResponse::Stream:
            stream(socket, response);
            return;
        case FakeHttpResponse::Reply:
            break;
        }
        // A HEAD answer keeps its headers and loses the body. The cut is made by size from the
        // end, so it relies on serialized() ending with exactly response.body.
        QByteArray bytes = response.serialized();
        if (request.method == "HEAD")
            bytes.truncate(bytes.size() - response.body.size());
        if (response.delayMs > 0) {
            // What follows on the connection waits for its next read.
            m_buffers.insert(socket, buffer);
            // The socket is the timer's context: if it is deleted before the delay is over, the
            // write does not happen.
            QTimer::singleShot(response.delayMs, socket, [socket, bytes] { socket->write(bytes); });
            return;
        }
        socket->write(bytes);
        // Without this header the connection stays open and the loop goes on to the next request.
        // disconnectFromHost() closes only after the bytes queued above are written.
        if (request.header("Connection").toLower() == "close") {
            socket->disconnectFromHost();
            return;
        }
    }
}

// Writes a piece whenever little is left to write, so that the body never
// piles up here: it goes as fast as the peer reads.
void FakeHttpServer::stream(QTcpSocket *socket, const FakeHttpResponse &response)
{
    socket->write(response.head() + "\r\n");
    const QByteArray piece = response.body;
    // The count is shared because connect() keeps a copy of feed: the direct call below and the
    // later calls must draw on the same remainder. An empty piece counts as 0 left, which closes
    // the connection right after the head.
    auto left = std::make_shared<qint64>(piece.isEmpty() ? 0 : response.streamTotal);
    const auto feed = [this, socket, left, piece] {
        // A piece is added only while fewer than four pieces' worth of bytes wait. With pieces of
        // 1000 bytes and a total of 2500, the writes are 1000, 1000 and 500.
        while (*left > 0 && socket->bytesToWrite() < 4 * piece.size()) {
            const QByteArray next = piece.left(*left);
            socket->write(next);
            *left -= next.size();
            m_streamed += next.size();
        }
        if (*left == 0)
            socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, feed);
    // The first call starts the body without waiting for the head to be written; bytesWritten
    // brings the later ones.
    feed();
}

FakeHttpResponse FakeHttpServer::respond(const FakeHttpRequest &request) const
{
    // The first match wins, so a route added later for the same method and path is not reached
    // until clearHandlers().
    for (const Route &route : m_routes) {
        if (routeMatches(route.method, route.path, request))
            return route.handler(request);
    }
    if (m_fallback)
        return m_fallback(request);
    return FakeHttpResponse::text("no such resource\n", 404);
}
