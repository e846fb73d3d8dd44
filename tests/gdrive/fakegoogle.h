// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FAKEGOOGLE_H
#define FAKEGOOGLE_H

#include "fakeoauthserver.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// Google on 127.0.0.1: the accounts host's authorization and token
// endpoints, and Drive v3 over a small tree of files: the files listing,
// which answers the search expressions of the back-end, and the file
// operations (download, multipart creation, media update, copy, update of
// name and folder, deletion, folder creation). Requests are recorded.
class FakeGoogle : public QObject
{
    Q_OBJECT
public:
    static constexpr char FolderType[] = "application/vnd.google-apps.folder";

    struct Entry
    {
        QString id;
        QString name;
        QString mimeType;
        QString parent;
        qint64 size = 0;
        QString modifiedTime;
        QString md5;
        bool trashed = false;
        QByteArray content;
    };

    explicit FakeGoogle(QObject *parent = nullptr);

    bool listen();
    FakeOAuthServer &oauth() { return m_oauth; }
    QUrl baseUrl() const { return m_oauth.baseUrl(); }
    // Points the back-end of the scheme at this fake (plain settings).
    void configure(const QString &scheme) const;
    // The same for a fake at that address, in another process.
    static void configure(const QUrl &baseUrl, const QString &scheme);

    QString addFolder(const QString &parent, const QString &name);
    QString addFile(const QString &parent, const QString &name, qint64 size = 10,
                    const QString &md5 = QStringLiteral("0cc175b9c0f1b6a831c399e269772661"));
    // A file with this content, its size and checksum taken from it.
    QString addDocument(const QString &parent, const QString &name, const QByteArray &content);
    void addEntry(const Entry &entry);
    void setChecksum(const QString &id, const QString &md5);
    void clearFiles();

    QList<Entry> entries() const { return m_entries; }
    // The entries, trashed or not, of that name in that folder.
    QList<Entry> entriesNamed(const QString &parent, const QString &name) const;
    bool hasEntry(const QString &id) const { return indexOf(id) >= 0; }
    Entry entry(const QString &id) const;
    static QString md5Of(const QByteArray &content);

    // File operations (every request but the listing) of this method answer
    // with this status (0: answer normally).
    void failOperations(const QByteArray &method, int status) { m_failures.insert(method, status); }
    // Downloads answer with a redirect to this URL (empty: no redirect).
    void redirectDownloads(const QUrl &target) { m_downloadRedirect = target; }
    QList<FakeHttpRequest> operationRequests() const { return m_operations; }

    // Listings after the first `after` ones answer with this status (0:
    // answer normally).
    void failListings(int status, int after = 0)
    {
        m_listingFailure = status;
        m_failAfter = after;
    }
    // Listings answer with a redirect to this URL (empty: no redirect).
    void redirectListings(const QUrl &target) { m_redirect = target; }
    // Token that the listing accepts in "Authorization: Bearer".
    void setAcceptedToken(const QString &token) { m_acceptedToken = token; }
    // Answers every Drive request, listings included, with what the handler
    // gives, as long as it is set and gives a status other than 0.
    void setOverride(FakeHttpServer::Handler handler) { m_override = std::move(handler); }

    QList<FakeHttpRequest> listingRequests() const { return m_listings; }
    // The "q" value of a listing as the service reads it ("+" is a space).
    static QString searchOf(const FakeHttpRequest &request);
    static QString formValue(const QByteArray &encoded);
    void clearRecords();

private:
    using Operation = FakeHttpResponse (FakeGoogle::*)(const FakeHttpRequest &);
    void route(const QByteArray &method, const QString &path, Operation operation);
    FakeHttpResponse list(const FakeHttpRequest &request);
    FakeHttpResponse download(const FakeHttpRequest &request);
    FakeHttpResponse create(const FakeHttpRequest &request);
    FakeHttpResponse replaceContent(const FakeHttpRequest &request);
    FakeHttpResponse copy(const FakeHttpRequest &request);
    FakeHttpResponse update(const FakeHttpRequest &request);
    FakeHttpResponse remove(const FakeHttpRequest &request);
    FakeHttpResponse createFolder(const FakeHttpRequest &request);
    bool authorized(const FakeHttpRequest &request) const;
    int indexOf(const QString &id) const;
    QString newId(const char *kind);
    static FakeHttpResponse resource(const Entry &entry);
    static FakeHttpResponse notFound();
    bool matches(const Entry &entry, const QStringList &clauses, bool *understood) const;
    bool overridden(const FakeHttpRequest &request, FakeHttpResponse *response) const;

    FakeOAuthServer m_oauth;
    QList<Entry> m_entries;
    QList<FakeHttpRequest> m_listings;
    QList<FakeHttpRequest> m_operations;
    QHash<QByteArray, int> m_failures;
    QUrl m_downloadRedirect;
    int m_listingFailure = 0;
    int m_failAfter = 0;
    QUrl m_redirect;
    int m_nextId = 1;
    QString m_acceptedToken = QStringLiteral("access-1");
    FakeHttpServer::Handler m_override;
};

#endif // FAKEGOOGLE_H
