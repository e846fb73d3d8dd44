// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef BROWSERSIGNIN_H
#define BROWSERSIGNIN_H

#include "consentpage.h"

#include <QDateTime>
#include <QLatin1String>
#include <QList>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QPointer>
#include <QString>
#include <QUrl>

class AppReplyHandler;
class O2SettingsStore;
class SignInWait;

// The OAuth 2.0 authorization-code sign-in of a storage service: a silent
// refresh with the stored refresh token, or else the user signs in in the
// system web browser and the redirect comes back to a loopback receiver.
// The tokens are kept in the encrypted token store under "<scheme>/token",
// "<scheme>/refreshtoken" and "<scheme>/expires" (settingskeys.h).
//
// Signing in is synchronous for the caller: grant() and isAuthenticated()
// return once the sign-in has ended, the events of the application going
// on meanwhile. A new flow has not signed in: its owner starts the first
// sign-in, once the flow is made, so that a subclass takes part in it. One
// sign-in runs at a time: asked for during one, they wait for it and take
// its result. A sign-in makes one attempt: a refresh, then at most one
// browser sign-in; Cancel, a refusal, the time limit, a taken port or a
// missing browser end it. A wait longer than the Cancel window's delay
// shows a window with a Cancel button.
//
// The consent URL, which carries the sign-in's "state", goes to the browser
// only through a private page (ConsentPage): no other local user can read
// it and end the sign-in with an account of theirs. Token replies of an
// attempt that has ended change nothing.
//
// A service derives from it, describes itself with a Service, and adds its
// own steps through the virtual hooks.
class BrowserSignIn : public QOAuth2AuthorizationCodeFlow
{
    Q_OBJECT

public:
    // What one service's sign-in is made of.
    struct Service
    {
        QString name;         // as the user knows it
        QUrl redirectUri;     // the loopback URL the browser is sent back to
        QString clientId;     // the built-in client: defaults of the
        QString clientSecret; // settings ClientId and ClientSecret
        // The authorization server: the setting that gives its base URL,
        // that setting's default, and the paths of the two endpoints.
        QLatin1String baseUrlSetting;
        QString defaultBaseUrl;
        QString authorizationPath;
        QString tokenPath;
        // The one scope token asked for at every sign-in.
        QString scope;
        // PKCE (S256), added here where Qt lacks it (before 6.8); off for a
        // service that does not take it.
        bool pkce = true;
        // Members of a token reply kept in the token store beside the
        // tokens, each under the scheme followed by its name.
        QList<QLatin1String> storedExtraTokens;
    };

    ~BrowserSignIn() override;

    // Signs in again first when the access token expires within the renewal
    // margin, when the last sign-in failed or none was made yet, or when one
    // is under way.
    bool isAuthenticated();
    // Whether the last sign-in succeeded, without signing in again.
    bool isSignedIn() const { return m_authenticatedFlag; }
    // When the access token expires; null when unknown (it is then renewed
    // at its first use).
    QDateTime tokenExpiry() const { return m_expiry; }

    // The provider's scheme: it names the settings and the stored tokens.
    QString scheme() const { return m_scheme; }
    QString serviceName() const { return m_serviceName; }

    // How long a sign-in runs before the Cancel window comes up, unless the
    // browser brings it first.
    void setCancelWindowDelay(int milliseconds);

    // Tokens are renewed this long before they expire.
    static constexpr int RenewalMarginSecs = 60;
    static constexpr int CancelWindowDelayMs = 1000;

public Q_SLOTS:
    void grant() override;

Q_SIGNALS:
    // Tokens have been granted and stored. Kept for the host: nothing in the
    // plug-ins connects it.
    void authenticated();

protected:
    BrowserSignIn(const QString &scheme, const Service &service, QObject *parent);

    // A URL on the authorization server's host.
    QUrl serviceUrl(const QString &path) const;

    // Whether a token expiring then is still good for the renewal margin.
    bool isFresh(const QDateTime &expiry) const;
    virtual QDateTime currentDateTime() const;

    bool isSigningIn() const;
    // For a step of the service's own after the tokens: ends the sign-in.
    void succeedSignIn();
    // Fails the sign-in under way; a message is shown to the user.
    void failSignIn(const QString &message = QString());

    // Called once tokens are granted and stored during a sign-in; ends it
    // with success unless the service has a step of its own.
    virtual void continueAfterTokens();
    // A token request failed: a rejected refresh token gives way to the
    // browser, anything else ends the sign-in.
    virtual void tokenRequestFailed(QNetworkReply::NetworkError error, const QString &errorText);
    // The sign-in has ended, whatever its outcome: drop what is left of it.
    virtual void signInEnded();

private:
    enum class Step {
        Idle,
        Refreshing,
        Browser
    };

    void setEndpoints(const QUrl &authorizationUrl, const QUrl &tokenUrl);
    void setScopeToken(const QString &scope);
    void turnPkceOff();
    QString key(QLatin1String suffix) const;
    void prepareAttempt();
    void abandonTokenRequest();
    void releaseSignIn();
    void abandonSignIn();
    void onTokenRequest(QNetworkReply *reply);
    void onTokensReceived(const QVariantMap &tokens);
    QString storedToken(QLatin1String suffix) const;
    void storeTokens();
    void startRefresh(const QString &refreshToken);
    void startBrowserSignIn();
    void openBrowser(const QUrl &url);
    void adjustParameters(QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters);
    void onStatusChanged(QAbstractOAuth::Status status);
    void onAuthorizationError();

    bool m_authenticatedFlag = false;
    QString m_scheme;
    QString m_serviceName;
    QLatin1String m_baseUrlSetting;
    QString m_defaultBaseUrl;
    QList<QLatin1String> m_storedExtraTokens;
    O2SettingsStore *m_store = nullptr;
    AppReplyHandler *m_receiver = nullptr;
    QString m_scope;
    int m_timeLimitMs = 0;
    int m_cancelWindowDelayMs = CancelWindowDelayMs;
    SignInWait *m_wait = nullptr; // the sign-in under way, if any
    Step m_step = Step::Idle;
    bool m_browserTried = false;
    QString m_usedRefreshToken;
    QUrl m_tokenUrl;
    QPointer<QNetworkReply> m_tokenReply; // the token request under way
    ConsentPage m_consentPage;
    bool m_pkce = true;
    QString m_codeVerifier; // PKCE where this Qt adds none itself
    qint64 m_grantedLifetimeSecs = -1;
    QDateTime m_expiry;
};

#endif // BROWSERSIGNIN_H
