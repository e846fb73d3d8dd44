// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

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
// array is allocated once when the reply gives its Content-Length. A body
// larger than the limit is not taken: the reply is aborted as soon as its
// Content-Length or the data received pass it.
class ReplyBodyReader : public QObject
{
    Q_OBJECT
public:
    explicit ReplyBodyReader(qint64 limit, QObject *parent = nullptr);
    // Aborts a reply still running: nothing would read the rest of it.
    ~ReplyBodyReader() override;

    // Starts reading the reply, before it has any data; a null one is ignored.
    void read(QNetworkReply *reply);
    // The body read so far, moved out of the reader.
    QByteArray takeBody();
    // The lower-case hexadecimal MD5 digest of everything read.
    QByteArray md5Hex() const;
    // The body passed the limit: the reply was aborted, and nothing is kept.
    bool exceededLimit() const;

private:
    void checkLength();
    void readAvailable();
    void refuse();

    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    QCryptographicHash m_md5{QCryptographicHash::Md5};
    qint64 m_limit;
    bool m_lengthChecked = false;
    bool m_exceeded = false;
};

#endif // REPLYBODYREADER_H
