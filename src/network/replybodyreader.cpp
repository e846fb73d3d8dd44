// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "replybodyreader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <utility>

namespace {

// What the reply may hold before it is read: the transfer waits for the
// reader rather than piling the document up in the reply.
constexpr qint64 ReplyBufferSize = 1024 * 1024;

} // namespace

ReplyBodyReader::ReplyBodyReader(qint64 limit, QObject *parent)
    : QObject(parent)
    , m_limit(limit)
{
}

ReplyBodyReader::~ReplyBodyReader()
{
    if (m_reply && m_reply->isRunning()) {
        disconnect(m_reply, nullptr, this, nullptr);
        // A reply that failed without finishing keeps its error.
        if (m_reply->error() == QNetworkReply::NoError)
            m_reply->abort();
    }
}

void ReplyBodyReader::read(QNetworkReply *reply)
{
    if (!reply)
        return;
    m_reply = reply;
    reply->setReadBufferSize(ReplyBufferSize);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyBodyReader::checkLength);
    connect(reply, &QIODevice::readyRead, this, &ReplyBodyReader::readAvailable);
    // Whatever is left when the reply ends.
    connect(reply, &QNetworkReply::finished, this, &ReplyBodyReader::readAvailable);
}

QByteArray ReplyBodyReader::takeBody()
{
    return std::exchange(m_body, QByteArray());
}

QByteArray ReplyBodyReader::md5Hex() const
{
    return m_md5.result().toHex();
}

bool ReplyBodyReader::exceededLimit() const
{
    return m_exceeded;
}

// The headers of the answer are in. A HEAD answer's length is the size of a
// body that does not come; a redirect's is not that of the document.
void ReplyBodyReader::checkLength()
{
    if (!m_reply || m_lengthChecked || m_reply->operation() == QNetworkAccessManager::HeadOperation)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400)
        return;
    m_lengthChecked = true;
    bool known = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (!known || length <= 0)
        return;
    if (length > m_limit)
        refuse();
    else
        m_body.reserve(length);
}

void ReplyBodyReader::readAvailable()
{
    if (!m_reply || m_exceeded)
        return;
    if (!m_lengthChecked && m_reply->bytesAvailable() > 0)
        checkLength();
    for (qint64 available = m_reply->bytesAvailable(); available > 0 && !m_exceeded;
         available = m_reply->bytesAvailable()) {
        if (available > m_limit - m_body.size()) {
            refuse();
            return;
        }
        const qsizetype start = m_body.size();
        m_body.resize(start + available);
        const qint64 count = m_reply->read(m_body.data() + start, available);
        m_body.resize(start + qMax<qint64>(count, 0));
        if (count <= 0)
            break;
        m_md5.addData(QByteArrayView(m_body.constData() + start, count));
    }
}

void ReplyBodyReader::refuse()
{
    m_exceeded = true;
    m_body = QByteArray();
    QNetworkReply *reply = m_reply;
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning())
        reply->abort();
}
