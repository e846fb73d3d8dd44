#ifndef OAUTHHUBIC_H
#define OAUTHHUBIC_H

#include <QDateTime>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QPointer>
#include <QString>
#include <QUrl>

class AppReplyHandler;
class O2SettingsStore;
class SignInWait;

// Sign-in of the hubiC storage: the OAuth 2.0 authorization-code flow in the
// system web browser with a redirect to the loopback port 8080, the tokens
// kept in the encrypted token store, then the storage credentials (object
// storage endpoint and token) fetched from the account interface.
//
// Signing in is synchronous for the caller: the constructor, grant(),
// isAuthenticated() and authenticate() return once the sign-in has ended.
class OAuthHubic : public QOAuth2AuthorizationCodeFlow
{
    Q_OBJECT

public:
    // Signs in before it returns. keyPrefix names the token-store keys and
    // the settings group ("hubic").
    explicit OAuthHubic(const QString &keyPrefix, QObject *parent = nullptr);
    ~OAuthHubic() override;

    // Signs in again when the access token is about to expire or the last
    // sign-in failed; true when signed in.
    bool isAuthenticated();
    // Whether the last sign-in succeeded, without signing in again.
    bool isSignedIn() const { return authenticatedFlag; }
    // Signs in again when the storage token is about to expire, then hands
    // out the storage endpoint (account URL + "/default") and token.
    void authenticate(QString &endpoint, QString &token);

    // Renewal margin before either token's expiry, in seconds.
    static constexpr int ExpiryMargin = 60;
    static constexpr quint16 RedirectPort = 8080;

Q_SIGNALS:
    void authenticated();
    void connected();

public Q_SLOTS:
    void grant() override;
    void onAuthenticated();

protected:
    virtual QDateTime currentDateTime() const;

private:
    enum class Step {
        Idle,
        Refreshing,
        Browser,
        Credentials
    };

    void modifyParameters(Stage stage, QMultiMap<QString, QVariant> *parameters) const;
    void onStatusChanged(Status status);
    void onTokenError(QNetworkReply::NetworkError error, const QString &errorText);
    void onServerError();
    void onCredentialsReply(QNetworkReply *reply);

    bool isFresh(const QDateTime &expiry) const;
    void startAttempt();
    void startBrowser();
    void openBrowser(const QUrl &url);
    void fail(const QString &message = QString());
    void endAttempt();

    bool authenticatedFlag = false;
    QString keyPrefix;
    O2SettingsStore *tokenStore = nullptr;
    QString storageEndpoint;
    QString storageToken;
    QDateTime storageExpires;

    AppReplyHandler *m_receiver = nullptr;
    QUrl m_credentialsUrl;
    QString m_clientId;
    QString m_clientSecret;
    int m_timeLimitMs = 0;
    SignInWait *m_wait = nullptr; // the sign-in under way, if any
    Step m_step = Step::Idle;
    bool m_browserTried = false;
    QPointer<QNetworkReply> m_credentialsReply;
};

#endif // OAUTHHUBIC_H
