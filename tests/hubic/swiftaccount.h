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
#include <QTest>
#include <QUrl>

#include <memory>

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

    // The account of the store that tests/hubic/objectstore.sh started for
    // this build, emptied; null with the reason when none answers.
    static std::unique_ptr<SwiftAccount> ofRunningStore(QString *reason);
    // Whether the run requires the store (KORVANEL_REQUIRE_OBJECTSTORE=1, as
    // scripts/test.sh and CI set): then a test fails without it instead of
    // being skipped.
    static bool isRequired();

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
    static bool readCredentials(const QString &fileName, QUrl *storageUrl, QByteArray *token, QString *error);
    QUrl objectUrl(const QString &name, const QByteArray &query) const;
    Answer send(const QByteArray &verb, const QUrl &url, const Headers &headers, const QByteArray &body);

    QUrl m_storageUrl;
    QByteArray m_token;
    QNetworkAccessManager m_manager;
};

// Skips the test for want of the store, or fails it where the run requires
// the store.
#define KORVANEL_SKIP_WITHOUT_OBJECTSTORE(reason) \
    do { \
        if (SwiftAccount::isRequired()) \
            QFAIL(qPrintable(reason)); \
        QSKIP(qPrintable(reason)); \
    } while (false)

#endif // SWIFTACCOUNT_H
