// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakehttpresponse.h"

namespace {
// A status not listed still gets a phrase, "Status", so the status line keeps its three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 412:
        return "Precondition Failed";
    case 422:
        return "Unprocessable Entity";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}
}

// Works on a copy, so calls can be chained and a shared response stays unchanged. A name given
// twice is sent twice, since nothing is replaced.
FakeHttpResponse FakeHttpResponse::withHeader(const QByteArray &name, const QByteArray &value) const
{
    FakeHttpResponse copy = *this;
    copy.headers.append({name, value});
    return copy;
}

FakeHttpResponse FakeHttpResponse::delayedBy(int ms) const
{
    FakeHttpResponse copy = *this;
    copy.delayMs = ms;
    return copy;
}

// Ends after the last header line, without the blank line that closes the head; serialized() adds
// that.
QByteArray FakeHttpResponse::head() const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &field : headers)
        out += field.first + ": " + field.second + "\r\n";
    return out;
}

QByteArray FakeHttpResponse::serialized() const
{
    QByteArray out = head();
    bool hasLength = false;
    // A length or transfer encoding set by the test wins, in whatever case it is written. That
    // lets a test announce a length that differs from the body.
    for (const auto &field : headers) {
        hasLength = hasLength || field.first.compare("Content-Length", Qt::CaseInsensitive) == 0
                    || field.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
    }
    // Without a length the client could not tell where the body ends on a connection that stays
    // open; an empty body gets "Content-Length: 0". Responses with status 204 and 304 have no
    // body, so none is added.
    if (!hasLength && status != 204 && status != 304)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

FakeHttpResponse FakeHttpResponse::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    FakeHttpResponse response;
    response.status = status;
    response.body = body;
    response.headers.append({"Content-Type", contentType});
    return response;
}

FakeHttpResponse FakeHttpResponse::json(const QByteArray &body, int status)
{
    return text(body, status, "application/json; charset=utf-8");
}

FakeHttpResponse FakeHttpResponse::empty(int status)
{
    FakeHttpResponse response;
    response.status = status;
    return response;
}

// The body is stored already encoded, and the header keeps serialized() from adding a length.
// "hello" in chunks of 2 becomes "2\r\nhe\r\n2\r\nll\r\n1\r\no\r\n" and then the closing zero
// chunk. An empty body gives that last chunk alone. chunkSize must be positive, or the loop does
// not advance.
FakeHttpResponse FakeHttpResponse::chunked(const QByteArray &body, qsizetype chunkSize)
{
    FakeHttpResponse response;
    response.headers.append(qMakePair(QByteArray("Transfer-Encoding"), QByteArray("chunked")));
    for (qsizetype at = 0; at < body.size(); at += chunkSize) {
        const QByteArray chunk = body.mid(at, chunkSize);
        // Chunk sizes are hexadecimal: 16 bytes are announced as "10".
        response.body += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    response.body += "0\r\n\r\n";
    return response;
}

// Only marks the response; acting on the mark is up to the code that sends it.
FakeHttpResponse FakeHttpResponse::closeConnection()
{
    FakeHttpResponse response;
    response.action = CloseConnection;
    return response;
}

// The body holds a single piece, not the whole, and streamTotal carries the total. The announced
// length is separate from that total, so the two may differ. A negative contentLength announces
// none, and "Connection: close" tells the client that the end of the connection ends the body.
FakeHttpResponse FakeHttpResponse::endless(const QByteArray &piece, qint64 total, qint64 contentLength)
{
    FakeHttpResponse response;
    response.action = Stream;
    response.body = piece;
    response.streamTotal = total;
    // withHeader() returns a changed copy, so the result has to be assigned back.
    response = response.withHeader("Content-Type", "application/octet-stream");
    if (contentLength >= 0)
        return response.withHeader("Content-Length", QByteArray::number(contentLength));
    return response.withHeader("Connection", "close");
}

FakeHttpResponse FakeHttpResponse::hang()
{
    FakeHttpResponse response;
    response.action = Hang;
    return response;
}
