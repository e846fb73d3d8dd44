// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FAKEOAUTHSERVER_H
#define FAKEOAUTHSERVER_H

#include "fakehttpserver.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

// An OAuth 2.0 authorization server on 127.0.0.1 for sign-in tests.
//
// The authorization endpoint answers as a consenting (or refusing) user would:
// a redirect to the request's redirect_uri carrying a new code and the state.
// The token endpoint refuses, with HTTP 400 as a real server does, what a
// real server refuses: a code it did not issue or that was already used, a
// redirect URI or client other than the authorization request's, a PKCE
// verifier that does not match its challenge (or one where none was asked),
// a refresh token it did not issue, a parameter sent twice. A request it
// accepts gets what the test queued, else good tokens; the tokens of either
// are remembered as issued. Both endpoints record their requests. Further
// routes (an API of the service) can be added on http().
class FakeOAuthServer : public QObject
{
    Q_OBJECT
public:
    enum Consent {
        Grant,      // code and the request's state
        Refuse,     // error=access_denied and the request's state
        WrongState, // code and a state that is not the request's
        RefuseWithWrongState
    };

    // The refresh token that an earlier run got from this server, as the
    // tests store it before a sign-in.
    static const QString EarlierRefreshToken;

    explicit FakeOAuthServer(QObject *parent = nullptr);

    // Routes are relative to the server's root.
    bool listen(const QString &authorizationPath = QStringLiteral("/authorize"),
                const QString &tokenPath = QStringLiteral("/token"));
    FakeHttpServer &http() { return m_http; }
    QUrl baseUrl() const { return m_http.baseUrl(); }
    QUrl authorizationUrl() const;
    QUrl tokenUrl() const;

    void setConsent(Consent consent) { m_consent = consent; }
    // The code that the next authorization issues; those after it get codes
    // of their own.
    void setCode(const QString &code);
    // The code that the last authorization issued, or that the next issues.
    QString code() const { return m_code; }

    // Token replies to requests the server accepts, used in order; when none
    // is left, goodTokens() with the default values answers.
    void queueTokenResponse(const FakeHttpResponse &response);
    void clearTokenResponses();

    // A refresh token issued otherwise, good from now on.
    void issueRefreshToken(const QString &token) { m_refreshTokens.insert(token); }
    bool hasIssuedAccessToken(const QString &token) const { return m_accessTokens.contains(token); }

    QList<FakeHttpRequest> authorizationRequests() const { return m_authorizationRequests; }
    QList<FakeHttpRequest> tokenRequests() const { return m_tokenRequests; }
    // Why each refused token request was refused, in order.
    QStringList refusals() const { return m_refusals; }
    // The records, not what the server issued.
    void clearRecords();

    static FakeHttpResponse goodTokens(const QString &accessToken = QStringLiteral("access-1"),
                                       const QString &refreshToken = QStringLiteral("refresh-1"), int expiresIn = 3600);
    static FakeHttpResponse tokenError(int status, const QByteArray &error = "invalid_grant");

    // A loopback URL on which nothing listens: requests to it are refused.
    static QUrl refusingUrl(const QString &path = QStringLiteral("/token"));

private:
    // What the server keeps of an authorization it answered with a code.
    struct IssuedCode
    {
        QString redirectUri;
        QString clientId;
        QString challenge;
        QString challengeMethod;
        bool used = false;
    };
    using Parameters = QHash<QString, QString>;

    FakeHttpResponse authorize(const FakeHttpRequest &request);
    FakeHttpResponse token(const FakeHttpRequest &request);
    QString issueCode(const Parameters &authorization);
    // Empty when the request is one to grant tokens for, else why not.
    QString refusalOf(const Parameters &parameters);
    QString codeRefusal(const Parameters &parameters);
    void rememberTokens(const FakeHttpResponse &response);

    FakeHttpServer m_http;
    QString m_authorizationPath;
    QString m_tokenPath;
    Consent m_consent = Grant;
    QString m_code = QStringLiteral("code-1");
    bool m_codeIssued = false;
    int m_codesIssued = 0;
    QHash<QString, IssuedCode> m_codes;
    QSet<QString> m_refreshTokens;
    QSet<QString> m_accessTokens;
    QList<FakeHttpResponse> m_tokenResponses;
    QList<FakeHttpRequest> m_authorizationRequests;
    QList<FakeHttpRequest> m_tokenRequests;
    QStringList m_refusals;
};

#endif // FAKEOAUTHSERVER_H
