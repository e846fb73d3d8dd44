#ifndef REPLYBODYREADER_H
#define REPLYBODYREADER_H

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QPointer>

class QNetworkReply;

// Reads the body of a reply into one array while it arrives, and hashes
// each piece on the way: a large download is neither left to pile up in the
// reply, nor copied into a second array, nor read again to be checked. The
// array is allocated once when the reply gives its Content-Length.
class ReplyBodyReader : public QObject
{
    Q_OBJECT
public:
    // A Content-Length above the limit reserves nothing ahead.
    explicit ReplyBodyReader(qint64 reserveLimit, QObject *parent = nullptr);
    // Aborts a reply still running: nothing would read the rest of it.
    ~ReplyBodyReader() override;

    // Starts reading the reply, before it has any data; a null one is ignored.
    void read(QNetworkReply *reply);
    // The body read so far, moved out of the reader.
    QByteArray takeBody();
    // The lower-case hexadecimal MD5 digest of everything read.
    QByteArray md5Hex() const;

private:
    void readAvailable();

    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    QCryptographicHash m_md5{QCryptographicHash::Md5};
    qint64 m_reserveLimit;
    bool m_reserved = false;
};

#endif // REPLYBODYREADER_H
