#include "replybodyreader.h"

#include <QNetworkReply>

#include <utility>

namespace {

// What the reply may hold before it is read: the transfer waits for the
// reader rather than piling the document up in the reply.
constexpr qint64 ReplyBufferSize = 1024 * 1024;

} // namespace

ReplyBodyReader::ReplyBodyReader(qint64 reserveLimit, QObject *parent)
    : QObject(parent)
    , m_reserveLimit(reserveLimit)
{
}

ReplyBodyReader::~ReplyBodyReader()
{
    if (m_reply && m_reply->isRunning()) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
    }
}

void ReplyBodyReader::read(QNetworkReply *reply)
{
    if (!reply)
        return;
    m_reply = reply;
    reply->setReadBufferSize(ReplyBufferSize);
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

void ReplyBodyReader::readAvailable()
{
    if (!m_reply)
        return;
    // The headers are in by the first piece of the body.
    if (!m_reserved && m_reply->bytesAvailable() > 0) {
        m_reserved = true;
        bool known = false;
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > 0 && length <= m_reserveLimit)
            m_body.reserve(length);
    }
    for (qint64 available = m_reply->bytesAvailable(); available > 0; available = m_reply->bytesAvailable()) {
        const qsizetype start = m_body.size();
        m_body.resize(start + available);
        const qint64 count = m_reply->read(m_body.data() + start, available);
        m_body.resize(start + qMax<qint64>(count, 0));
        if (count <= 0)
            break;
        m_md5.addData(QByteArrayView(m_body.constData() + start, count));
    }
}
