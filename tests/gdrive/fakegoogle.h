#ifndef FAKEGOOGLE_H
#define FAKEGOOGLE_H

#include "fakeoauthserver.h"

#include <QList>
#include <QObject>
#include <QString>

// Google on 127.0.0.1: the accounts host's authorization and token
// endpoints, and the Drive v3 files listing over a small tree of files that
// answers the search expressions of the back-end. Requests are recorded.
class FakeGoogle : public QObject
{
    Q_OBJECT
public:
    static constexpr char folderType[] = "application/vnd.google-apps.folder";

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
    };

    explicit FakeGoogle(QObject *parent = nullptr);

    bool listen();
    FakeOAuthServer &oauth() { return m_oauth; }
    // Points the back-end of the scheme at this fake (plain settings).
    void configure(const QString &scheme) const;

    QString addFolder(const QString &parent, const QString &name);
    QString addFile(const QString &parent, const QString &name, qint64 size = 10,
                    const QString &md5 = QStringLiteral("0cc175b9c0f1b6a831c399e269772661"));
    void addEntry(const Entry &entry);
    void clearFiles();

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

    QList<FakeHttpRequest> listingRequests() const { return m_listings; }
    // The "q" value of a listing as the service reads it ("+" is a space).
    static QString searchOf(const FakeHttpRequest &request);
    static QString formValue(const QByteArray &encoded);
    void clearRecords();

private:
    FakeHttpResponse list(const FakeHttpRequest &request);
    bool matches(const Entry &entry, const QStringList &clauses, bool *understood) const;

    FakeOAuthServer m_oauth;
    QList<Entry> m_entries;
    QList<FakeHttpRequest> m_listings;
    int m_listingFailure = 0;
    int m_failAfter = 0;
    QUrl m_redirect;
    int m_nextId = 1;
    QString m_acceptedToken = QStringLiteral("access-1");
};

#endif // FAKEGOOGLE_H
