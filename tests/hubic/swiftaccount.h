// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SWIFTACCOUNT_H
#define SWIFTACCOUNT_H

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>

// The test's own client of a real object store's container "default", to
// look at what the plug-in did there, and to put there what the plug-in
// must read. Its requests are built apart from the plug-in's code.
class SwiftAccount
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Answer
    {
        int status = 0; // 0: no answer
        Headers headers;
        QByteArray body;
        QString error;

        QByteArray header(const QByteArray &name) const;
    };

    // The storage URL and token of the credentials file that
    // tests/hubic/objectstore.sh writes; empty with the reason in *error.
    static bool readCredentials(const QString &fileName, QUrl *storageUrl, QByteArray *token,
                                QString *error);

    SwiftAccount(const QUrl &storageUrl, const QByteArray &token);

    QUrl storageUrl() const { return m_storageUrl; }
    QByteArray token() const { return m_token; }

    // name is the object's name in the container, unencoded.
    Answer head(const QString &name);
    Answer get(const QString &name);
    Answer put(const QString &name, const QByteArray &data, const Headers &headers = {},
               const QByteArray &query = QByteArray());
    Answer remove(const QString &name);
    // The JSON listing with the query item "path" (null: the whole container).
    QJsonArray list(const QString &path, Answer *answer = nullptr);
    QStringList names(const QString &path);
    // Deletes every object of the container; false when one could not go.
    bool clear(QString *error);

    static QByteArray md5(const QByteArray &data);
    // An HTTP date ("Tue, 15 Nov 1994 08:12:31 GMT") in UTC.
    static QDateTime httpDate(const QByteArray &text);

private:
    QUrl objectUrl(const QString &name, const QByteArray &query) const;
    Answer send(const QByteArray &verb, const QUrl &url, const Headers &headers,
                const QByteArray &body);

    QUrl m_storageUrl;
    QByteArray m_token;
    QNetworkAccessManager m_manager;
};

#endif // SWIFTACCOUNT_H
