// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FAKEOBJECTSTORE_H
#define FAKEOBJECTSTORE_H

#include "fakehttpserver.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

// An object-storage account on 127.0.0.1 with the one container "default",
// answering as OpenStack Swift does: GET, PUT (checking the "Etag" it is
// sent), COPY with "Destination", DELETE, HEAD and the JSON listing ("path",
// or "prefix" with "delimiter"), and segmented objects (manifests). Every
// request must carry the current "X-Auth-Token", else it is answered with
// 401. Object names are the decoded paths below the container.
class FakeObjectStore : public QObject
{
    Q_OBJECT
public:
    // What a download of a plain object answers in its "Etag" header.
    enum EtagMode {
        TrueEtag,      // the lower-case MD5 of the content
        UpperCaseEtag, // the same in upper case
        QuotedEtag,    // the same in double quotes
        WrongEtag,     // the MD5 of something else
        NoEtag         // no header
    };

    enum Manifest {
        NoManifest,
        DynamicManifest, // "X-Object-Manifest": the objects of a name prefix
        StaticManifest   // "X-Static-Large-Object": a list of objects
    };

    struct Object
    {
        QByteArray data;
        QByteArray contentType;
        QDateTime modified;
        Manifest manifest = NoManifest;
        QStringList segments = {}; // a dynamic manifest's prefix, or a static one's names
    };

    explicit FakeObjectStore(QObject *parent = nullptr);

    bool listen();
    FakeHttpServer &http() { return m_http; }
    // http://127.0.0.1:PORT/v1/AUTH_test: the account URL of the credentials.
    QUrl accountUrl() const;
    // The account URL followed by "/default".
    QString endpoint() const;

    void setToken(const QByteArray &token) { m_token = token; }
    QByteArray token() const { return m_token; }
    void setEtagMode(EtagMode mode) { m_etagMode = mode; }

    // Answers every request with what the handler gives, as long as it is set
    // and gives a status other than 0.
    void setOverride(FakeHttpServer::Handler handler) { m_override = std::move(handler); }

    void putObject(const QString &name, const QByteArray &data,
                   const QByteArray &contentType = "application/octet-stream");
    void putFolder(const QString &name);
    // A segmented object: its content is that of its segments, and its
    // "Etag" the quoted MD5 of their MD5s.
    void putDynamicManifest(const QString &name, const QString &segmentPrefix);
    void putStaticManifest(const QString &name, const QStringList &segments);
    bool contains(const QString &name) const { return m_objects.contains(name); }
    Object object(const QString &name) const { return m_objects.value(name); }
    QStringList names() const { return m_objects.keys(); }
    void clearObjects() { m_objects.clear(); }

    QList<FakeHttpRequest> requests() const { return m_http.requests(); }
    void clearRequests() { m_http.clear(); }

    static QByteArray md5(const QByteArray &data);
    // As the store writes "Last-Modified": rounded up to the second.
    static QByteArray httpDate(const QDateTime &time);
    // What the store takes for a PUT without "Content-Type": a type guessed
    // from the name's extension.
    static QByteArray guessedContentType(const QString &name);

private:
    QByteArray contentOf(const Object &object) const;
    QStringList segmentsOf(const Object &object) const;
    FakeHttpResponse handle(const FakeHttpRequest &request);
    FakeHttpResponse list(const FakeHttpRequest &request) const;
    FakeHttpResponse get(const QString &name, bool headOnly) const;
    FakeHttpResponse put(const QString &name, const FakeHttpRequest &request);
    FakeHttpResponse copy(const QString &name, const FakeHttpRequest &request);
    FakeHttpResponse remove(const QString &name);

    FakeHttpServer m_http;
    QByteArray m_token = "storage-token-1";
    EtagMode m_etagMode = TrueEtag;
    FakeHttpServer::Handler m_override;
    QMap<QString, Object> m_objects;
};

#endif // FAKEOBJECTSTORE_H
