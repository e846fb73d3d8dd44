#ifndef OAUTHGOOGLE_H
#define OAUTHGOOGLE_H

#include <QDateTime>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QString>
#include <QUrl>

class AppReplyHandler;
class O2SettingsStore;
class SignInWait;

// Signs the Drive back-end in to Google (authorization-code flow in the
// system browser, or a silent refresh with the stored refresh token) and
// keeps the tokens in the encrypted token store. Every sign-in is waited
// for: the constructor, grant() and isAuthenticated() return when it ended.
class OAuthGoogle : public QOAuth2AuthorizationCodeFlow
{
    Q_OBJECT

public:
    // group: the provider's scheme, also the settings group of its tokens.
    explicit OAuthGoogle(const QString &group, QObject *parent = nullptr);
    ~OAuthGoogle() override;

    // Signs in again first when the access token expires within a minute.
    bool isAuthenticated();

    QString group() const { return m_group; }
    // A URL on Google's API host (a setting, for tests and proxies).
    QUrl apiUrl(const QString &path) const;

public Q_SLOTS:
    void grant() override;

Q_SIGNALS:
    void authenticated();

protected:
    virtual QDateTime currentDateTime() const;

private:
    QString key(const char *suffix) const;
    void adjustParameters(QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters);
    void startRefresh(const QString &refreshToken);
    void startBrowserSignIn();
    void openBrowser(const QUrl &url);
    void prepareAttempt();
    void setBuildScope();
    void onStatusChanged(QAbstractOAuth::Status status);
    void onTokenReplyFailed(QNetworkReply::NetworkError error);
    void onAuthorizationError();
    void failSignIn(const QString &message = QString());

    bool m_authenticatedFlag = false;
    QString m_group;
    O2SettingsStore *m_store = nullptr;
    AppReplyHandler *m_receiver = nullptr;
    QUrl m_apiBase;
    int m_timeLimitMs = 0;
    SignInWait *m_wait = nullptr; // the sign-in under way, if any
    QString m_usedRefreshToken;
    bool m_browserTried = false;
};

#endif // OAUTHGOOGLE_H
