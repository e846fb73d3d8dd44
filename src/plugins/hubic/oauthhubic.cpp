#include "oauthhubic.h"

#include "o2settingsstore.h"
#include "oauthsettings.h"
#include "replyhandler.h"
#include "signinwait.h"

#include <QDebug>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>


namespace {

const QString DefaultApiUrl = QStringLiteral("https://api.hubic.com");
const QString AuthorizationPath = QStringLiteral("/oauth/auth/");
const QString TokenPath = QStringLiteral("/oauth/token/");
const QString CredentialsPath = QStringLiteral("/1.0/account/credentials");
const QString RedirectUri = QStringLiteral("http://localhost:8080/");
const QString Scope = QStringLiteral("usage.r,account.r,getAllLinks.r,credentials.r,activate.w,links.drw");
const QString ContainerSuffix = QStringLiteral("/default");

const QString DefaultClientId = QStringLiteral("api_hubic_Wd7pQe2LrX9tYb4MzK1sHc6VnJ8fGa3U");
const QString DefaultClientSecret =
        QStringLiteral("Rk3vN8qW2xLp7bTz5mHd9sYc4fJg6aQe1uVn0wKr8tBy3hXo5jDl7iFs2eMa9cPz");
const QString DefaultKeyText = QStringLiteral("K27R41T08W63");
const QString ServiceName = QStringLiteral("hubiC");

// How long a sign-in may take, in seconds, unless a setting says otherwise.
constexpr int DefaultTimeLimitSecs = 300;

// Replaces every entry of the name by one entry with the value.
void setParameter(QMultiMap<QString, QVariant> *parameters, const QString &name, const QVariant &value)
{
    parameters->remove(name);
    parameters->insert(name, value);
}

// The server turned the token down (HTTP 400 or 401), as opposed to a
// failure of the network or of the server itself.
bool isRejection(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ProtocolInvalidOperationError
            || error == QNetworkReply::AuthenticationRequiredError;
}

} // namespace

OAuthHubic::OAuthHubic(const QString &keyPrefix, QObject *parent)
    : QOAuth2AuthorizationCodeFlow(parent)
    , keyPrefix(keyPrefix)
{
    const OAuthSettings settings(keyPrefix);
    m_clientId = settings.text(QStringLiteral("clientId"), DefaultClientId);
    m_clientSecret = settings.text(QStringLiteral("clientSecret"), DefaultClientSecret);
    tokenStore = new O2SettingsStore(settings.text(QStringLiteral("keyText"), DefaultKeyText));
    m_credentialsUrl = settings.endpoint(QStringLiteral("apiUrl"), DefaultApiUrl, CredentialsPath);
    m_timeLimitMs = settings.milliseconds(QStringLiteral("signInTimeLimit"), DefaultTimeLimitSecs);

    setToken(tokenStore->value(keyPrefix + QLatin1String("/token")));
    setRefreshToken(tokenStore->value(keyPrefix + QLatin1String("/refreshtoken")));

    // A manager of its own: the base creates one only at the first token
    // request. Nothing that carries a token follows a redirect elsewhere.
    auto *manager = new QNetworkAccessManager(this);
    manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    setNetworkAccessManager(manager);

    m_receiver = new AppReplyHandler(RedirectPort, this);
    connect(m_receiver, &AppReplyHandler::errorFromServer, this, &OAuthHubic::onTokenError,
            Qt::DirectConnection);
    setReplyHandler(m_receiver);

    setAuthorizationUrl(settings.endpoint(QStringLiteral("apiUrl"), DefaultApiUrl, AuthorizationPath));
    const QUrl tokenUrl = settings.endpoint(QStringLiteral("apiUrl"), DefaultApiUrl, TokenPath);
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    setTokenUrl(tokenUrl);
    connect(this, &QAbstractOAuth2::serverReportedErrorOccurred, this, &OAuthHubic::onServerError);
#else
    setAccessTokenUrl(tokenUrl);
    connect(this, &QAbstractOAuth2::error, this, &OAuthHubic::onServerError);
#endif
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    setPkceMethod(PkceMethod::None);
#endif
    setContentType(ContentType::Json);

    connect(this, &QAbstractOAuth::statusChanged, this, &OAuthHubic::onStatusChanged,
            Qt::DirectConnection);
    setModifyParametersFunction([this](Stage stage, QMultiMap<QString, QVariant> *parameters) {
        modifyParameters(stage, parameters);
    });
    connect(this, &QAbstractOAuth::authorizeWithBrowser, this, &OAuthHubic::openBrowser);
    connect(this, &OAuthHubic::authenticated, this, &OAuthHubic::onAuthenticated);

    setClientIdentifier(m_clientId);
    setClientIdentifierSharedKey(m_clientSecret);

    QMetaObject::invokeMethod(this, "grant", Qt::AutoConnection);
}

OAuthHubic::~OAuthHubic()
{
    delete tokenStore;
}

QDateTime OAuthHubic::currentDateTime() const
{
    return QDateTime::currentDateTimeUtc();
}

// Whether a token expiring at the time is still good for the margin.
bool OAuthHubic::isFresh(const QDateTime &expiry) const
{
    return expiry.isValid() && currentDateTime().addSecs(ExpiryMargin) < expiry;
}

void OAuthHubic::modifyParameters(Stage stage, QMultiMap<QString, QVariant> *parameters) const
{
    switch (stage) {
    case Stage::RequestingAuthorization:
        qDebug();
        setParameter(parameters, QStringLiteral("redirect_uri"), RedirectUri);
        break;
    case Stage::RequestingAccessToken:
        qDebug();
        setParameter(parameters, QStringLiteral("code"),
                     QUrl::fromPercentEncoding(parameters->value(QStringLiteral("code")).toByteArray()));
        setParameter(parameters, QStringLiteral("redirect_uri"), RedirectUri);
        break;
    case Stage::RefreshingAccessToken:
        qDebug();
        setParameter(parameters, QStringLiteral("client_id"), m_clientId);
        setParameter(parameters, QStringLiteral("client_secret"), m_clientSecret);
        break;
    default:
        break;
    }
}

void OAuthHubic::grant()
{
    // Asked for while a sign-in runs (from an event handled during its
    // wait): wait for that one instead of starting another.
    if (m_wait) {
        m_wait->wait(this, 0);
        return;
    }

    SignInWait wait;
    // Known at once to every wait for this sign-in, also to one nested in it.
    connect(&wait, &SignInWait::ended, this, [this](SignInWait::Outcome outcome) {
        if (outcome != SignInWait::Succeeded)
            authenticatedFlag = false;
    });
    m_wait = &wait;
    m_browserTried = false;
    startAttempt();
    const SignInWait::Outcome outcome = wait.wait(this, m_timeLimitMs);
    if (outcome == SignInWait::GuardDestroyed)
        return;
    m_wait = nullptr;
    endAttempt();
    if (outcome == SignInWait::Succeeded)
        return;

    // A failed token reply leaves 6.4's status at RefreshingToken, which
    // would refuse every later refresh without a word.
    setStatus(Status::NotAuthenticated);
    if (outcome == SignInWait::TimedOut)
        SignInWait::tellUser(ServiceName, tr("La connexion n'a pas abouti dans le temps imparti."));
}

bool OAuthHubic::isAuthenticated()
{
    qDebug() << expirationAt().toLocalTime();
    if (authenticatedFlag && isFresh(expirationAt()))
        return true;
    QPointer<OAuthHubic> alive(this);
    QMetaObject::invokeMethod(this, "grant", Qt::AutoConnection);
    return alive && authenticatedFlag;
}

void OAuthHubic::authenticate(QString &endpoint, QString &token)
{
    QPointer<OAuthHubic> alive(this);
    if (!isFresh(storageExpires))
        grant();
    if (!alive)
        return;
    endpoint = storageEndpoint;
    token = storageToken;
}

void OAuthHubic::startAttempt()
{
    // The base takes the scope from each token reply: set it again.
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    setRequestedScopeTokens({Scope.toUtf8()});
#else
    setScope(Scope);
#endif
    setStatus(Status::NotAuthenticated);

    const QString refresh = tokenStore->value(keyPrefix + QLatin1String("/refreshtoken"));
    if (refresh.isEmpty()) {
        startBrowser();
        return;
    }
    setRefreshToken(refresh);
    m_step = Step::Refreshing;
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    refreshTokens();
#else
    refreshAccessToken();
#endif
}

void OAuthHubic::startBrowser()
{
    m_browserTried = true;
    m_step = Step::Browser;
    setState(AppReplyHandler::newState());
    if (!m_receiver->startSignIn(state())) {
        fail(m_receiver->listenErrorString());
        return;
    }
    QOAuth2AuthorizationCodeFlow::grant();
}

void OAuthHubic::openBrowser(const QUrl &url)
{
    if (!m_wait || m_step != Step::Browser)
        return;
    if (!QDesktopServices::openUrl(url)) {
        fail(tr("Le navigateur web n'a pas pu être ouvert."));
        return;
    }
    if (m_wait)
        m_wait->showCancelWindow(ServiceName);
}

void OAuthHubic::onStatusChanged(Status status)
{
    if (status != Status::Granted)
        return;
    tokenStore->setValue(keyPrefix + QLatin1String("/token"), token());
    tokenStore->setValue(keyPrefix + QLatin1String("/expires"),
                         QString::number(expirationAt().toSecsSinceEpoch()));
    tokenStore->setValue(keyPrefix + QLatin1String("/refreshtoken"), refreshToken());
    tokenStore->setValue(keyPrefix + QLatin1String("token_type"),
                         extraTokens().value(QStringLiteral("token_type")).toString());
    // A late reply of a sign-in that was given up keeps its tokens, no more.
    if (!m_wait)
        return;
    authenticatedFlag = true;
    Q_EMIT authenticated();
}

void OAuthHubic::onTokenError(QNetworkReply::NetworkError error, const QString &errorText)
{
    qDebug() << "Error:" << error << ", ErrStr:" << errorText;
    const QString refreshKey = keyPrefix + QLatin1String("/refreshtoken");
    // Only a refusal by the server makes the refresh token useless; being
    // offline or a server fault does not.
    if (m_step == Step::Refreshing && isRejection(error)) {
        tokenStore->setValue(refreshKey, QString());
        setRefreshToken(QString());
        // One browser sign-in per sign-in: a failure after it is final.
        if (m_wait && !m_browserTried) {
            startBrowser();
            return;
        }
    }
    setRefreshToken(tokenStore->value(refreshKey));
    fail();
}

void OAuthHubic::onServerError()
{
    if (m_step == Step::Browser)
        fail();
}

void OAuthHubic::onAuthenticated()
{
    QNetworkRequest request(m_credentialsUrl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    prepareRequest(&request, "GET");
    m_step = Step::Credentials;
    if (m_wait)
        m_wait->hideCancelWindow();
    QNetworkReply *reply = networkAccessManager()->get(request);
    m_credentialsReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onCredentialsReply(reply); });
}

void OAuthHubic::onCredentialsReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_credentialsReply)
        return;
    m_credentialsReply.clear();
    if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << "Error on account credential getting: " + reply->errorString();
        fail();
        return;
    }

    const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
    const QString token = object.value(QLatin1String("token")).toString();
    const QString account = object.value(QLatin1String("endpoint")).toString();
    // Every file request sends the storage token to the endpoint.
    if (!OAuthSettings::isAcceptableBase(QUrl(account, QUrl::StrictMode)) || token.isEmpty()) {
        qWarning().noquote() << "Error on account credential getting: unusable credentials for"
                             << account;
        fail();
        return;
    }
    storageToken = token;
    storageEndpoint = account + ContainerSuffix;
    storageExpires = QDateTime::fromString(object.value(QLatin1String("expires")).toString(),
                                           Qt::ISODate);
    qDebug() << "Connection succeeded, access token and endpoint available";
    Q_EMIT connected();
    if (m_wait)
        m_wait->succeed();
}

void OAuthHubic::fail(const QString &message)
{
    if (!message.isEmpty())
        SignInWait::tellUser(ServiceName, message);
    if (m_wait)
        m_wait->fail();
}

// Closes what the attempt left open: the receiver and the credentials request.
void OAuthHubic::endAttempt()
{
    m_step = Step::Idle;
    m_receiver->stopSignIn();
    if (m_credentialsReply) {
        QNetworkReply *reply = m_credentialsReply;
        m_credentialsReply.clear();
        reply->abort();
    }
}
