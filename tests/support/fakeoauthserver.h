// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FAKEOAUTHSERVER_H
#define FAKEOAUTHSERVER_H

#include "fakehttpserver.h"

#include <QList>
#include <QObject>
#include <QUrl>

// An OAuth 2.0 authorization server on 127.0.0.1 for sign-in tests.
//
// The authorization endpoint answers as a consenting (or refusing) user would:
// a redirect to the request's redirect_uri carrying a code and the state. The
// token endpoint answers what the test queued, else good tokens. Both record
// their requests. Further routes (an API of the service) can be added on
// http().
class FakeOAuthServer : public QObject
{
    Q_OBJECT
public:
    enum Consent {
        Grant,       // code and the request's state
        Refuse,      // error=access_denied and the request's state
        WrongState,  // code and a state that is not the request's
        RefuseWithWrongState
    };

    explicit FakeOAuthServer(QObject *parent = nullptr);

    // Routes are relative to the server's root.
    bool listen(const QString &authorizationPath = QStringLiteral("/authorize"),
                const QString &tokenPath = QStringLiteral("/token"));
    FakeHttpServer &http() { return m_http; }
    QUrl baseUrl() const { return m_http.baseUrl(); }
    QUrl authorizationUrl() const;
    QUrl tokenUrl() const;

    void setConsent(Consent consent) { m_consent = consent; }
    void setCode(const QString &code) { m_code = code; }
    QString code() const { return m_code; }

    // Token replies, used in order; when none is left, goodTokens() with the
    // default values answers.
    void queueTokenResponse(const FakeHttpResponse &response);
    void clearTokenResponses();

    QList<FakeHttpRequest> authorizationRequests() const { return m_authorizationRequests; }
    QList<FakeHttpRequest> tokenRequests() const { return m_tokenRequests; }
    void clearRecords();

    static FakeHttpResponse goodTokens(const QString &accessToken = QStringLiteral("access-1"),
                                       const QString &refreshToken = QStringLiteral("refresh-1"),
                                       int expiresIn = 3600);
    static FakeHttpResponse tokenError(int status, const QByteArray &error = "invalid_grant");

    // A loopback URL on which nothing listens: requests to it are refused.
    static QUrl refusingUrl(const QString &path = QStringLiteral("/token"));

private:
    FakeHttpResponse authorize(const FakeHttpRequest &request);
    FakeHttpResponse token(const FakeHttpRequest &request);

    FakeHttpServer m_http;
    QString m_authorizationPath;
    QString m_tokenPath;
    Consent m_consent = Grant;
    QString m_code = QStringLiteral("code-1");
    QList<FakeHttpResponse> m_tokenResponses;
    QList<FakeHttpRequest> m_authorizationRequests;
    QList<FakeHttpRequest> m_tokenRequests;
};

#endif // FAKEOAUTHSERVER_H
