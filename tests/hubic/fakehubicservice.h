// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FAKEHUBICSERVICE_H
#define FAKEHUBICSERVICE_H

#include "fakeoauthserver.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUrl>

class FakeObjectStore;

// The hubiC API host on 127.0.0.1: the OAuth 2.0 endpoints "/oauth/auth/"
// and "/oauth/token/", and the account-credentials resource
// "/1.0/account/credentials", which hands out the storage token and the
// account URL of an object store (a fake one, or a real one on loopback) to
// a bearer of an access token that the OAuth endpoints issued.
class FakeHubicService : public QObject
{
    Q_OBJECT
public:
    explicit FakeHubicService(FakeObjectStore *store, QObject *parent = nullptr);
    FakeHubicService(const QUrl &accountUrl, const QByteArray &token, QObject *parent = nullptr);

    bool listen();
    FakeOAuthServer &oauth() { return m_oauth; }
    // The value for the "apiUrl" setting.
    QUrl apiUrl() const { return m_oauth.baseUrl(); }

    // Expiry given by the default credentials answers.
    void setStorageExpiry(const QDateTime &expiry) { m_storageExpiry = expiry; }
    // Credentials answers, used in order; then the default answer.
    void queueCredentialsResponse(const FakeHttpResponse &response);
    FakeHttpResponse defaultCredentials() const;
    static FakeHttpResponse credentials(const QString &token, const QString &endpoint, const QString &expires);

    QList<FakeHttpRequest> credentialsRequests() const { return m_credentialsRequests; }
    QList<FakeHttpRequest> tokenRequests() const { return m_oauth.tokenRequests(); }
    QList<FakeHttpRequest> authorizationRequests() const { return m_oauth.authorizationRequests(); }
    void clearRecords();

private:
    FakeHttpResponse answerCredentials(const FakeHttpRequest &request);

    FakeOAuthServer m_oauth;
    FakeObjectStore *m_store = nullptr;
    QUrl m_accountUrl;
    QByteArray m_token;
    QDateTime m_storageExpiry;
    QList<FakeHttpResponse> m_credentialsResponses;
    QList<FakeHttpRequest> m_credentialsRequests;
};

#endif // FAKEHUBICSERVICE_H
