// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browsersignin.h"

#include "o2settingsstore.h"
#include "oauthlogging.h"
#include "oauthsettings.h"
#include "replyhandler.h"
#include "settingskeys.h"
#include "signinwait.h"
#include "tokentext.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>

#include <functional>

namespace {

const QString CodeKey = QStringLiteral("code");
const QString RedirectUriKey = QStringLiteral("redirect_uri");

// Replaces every entry of the name by one entry with the value.
void setParameter(QMultiMap<QString, QVariant> *parameters, const QString &name, const QVariant &value)
{
    parameters->remove(name);
    parameters->insert(name, value);
}

// The flow's manager, which reports every request it makes, so that the
// flow knows its token requests (the base makes them).
class WatchingNetworkAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    std::function<void(QNetworkReply *)> onRequest;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
        if (onRequest)
            onRequest(reply);
        return reply;
    }
};

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// A PKCE code verifier (RFC 7636): 43 characters of 32 random bytes.
QString newCodeVerifier()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / sizeof(quint32));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString codeChallenge(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
#endif

// The server turned the token down (HTTP 400 or 401), as opposed to a
// failure of the network or of the server itself.
bool isRejection(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ProtocolInvalidOperationError || error == QNetworkReply::AuthenticationRequiredError;
}

} // namespace

BrowserSignIn::BrowserSignIn(const QString &scheme, const Service &service, QObject *parent)
    : QOAuth2AuthorizationCodeFlow(parent)
    , m_scheme(scheme)
    , m_serviceName(service.name)
    , m_baseUrlSetting(service.baseUrlSetting)
    , m_defaultBaseUrl(service.defaultBaseUrl)
    , m_storedExtraTokens(service.storedExtraTokens)
{
    const OAuthSettings settings(scheme);
    m_store = new O2SettingsStore(settings.text(SettingsKeys::KeyText, SettingsKeys::DefaultKeyText));
    m_timeLimitMs = settings.milliseconds(SettingsKeys::SignInTimeLimit, SettingsKeys::DefaultSignInTimeLimitSecs);
    setToken(storedToken(SettingsKeys::AccessToken));
    setRefreshToken(storedToken(SettingsKeys::RefreshToken));

    // 6.4 creates no manager of its own before the first token request.
    // Its requests carry the secret or the token: no redirect elsewhere.
    auto *manager = new WatchingNetworkAccessManager(this);
    manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    manager->onRequest = [this](QNetworkReply *reply) { onTokenRequest(reply); };
    setNetworkAccessManager(manager);

    m_receiver = new AppReplyHandler(quint16(service.redirectUri.port()), this);
    m_receiver->setRedirectUri(service.redirectUri);
    connect(m_receiver, &AppReplyHandler::errorFromServer, this, &BrowserSignIn::tokenRequestFailed);
    // Ahead of the base, which takes the tokens from the same signal.
    connect(m_receiver, &QAbstractOAuthReplyHandler::tokensReceived, this, &BrowserSignIn::onTokensReceived);
    // Past the browser, the wait is for the servers again.
    connect(m_receiver, &QAbstractOAuthReplyHandler::callbackReceived, this, [this] {
        if (m_wait)
            m_wait->setActivity(SignInWait::ContactingServer);
    });
    setReplyHandler(m_receiver);

    setEndpoints(serviceUrl(service.authorizationPath), serviceUrl(service.tokenPath));
    setScopeToken(service.scope);
    if (!service.pkce)
        turnPkceOff();
    setContentType(QAbstractOAuth::ContentType::Json);
    connect(this, &QAbstractOAuth::statusChanged, this, &BrowserSignIn::onStatusChanged);
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    connect(this, &QAbstractOAuth2::serverReportedErrorOccurred, this, &BrowserSignIn::onAuthorizationError);
#else
    connect(this, &QAbstractOAuth2::error, this, &BrowserSignIn::onAuthorizationError);
#endif
    setModifyParametersFunction([this](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters) {
        adjustParameters(stage, parameters);
    });
    connect(this, &QAbstractOAuth::authorizeWithBrowser, this, &BrowserSignIn::openBrowser);

    setClientIdentifier(settings.text(SettingsKeys::ClientId, service.clientId));
    setClientIdentifierSharedKey(settings.text(SettingsKeys::ClientSecret, service.clientSecret));
}

BrowserSignIn::~BrowserSignIn()
{
    abandonSignIn();
    delete m_store;
}

void BrowserSignIn::setCancelWindowDelay(int milliseconds)
{
    m_cancelWindowDelayMs = qMax(milliseconds, 0);
}

QUrl BrowserSignIn::serviceUrl(const QString &path) const
{
    return OAuthSettings(m_scheme).endpoint(m_baseUrlSetting, m_defaultBaseUrl, path);
}

void BrowserSignIn::setEndpoints(const QUrl &authorizationUrl, const QUrl &tokenUrl)
{
    m_tokenUrl = tokenUrl;
    setAuthorizationUrl(authorizationUrl);
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    setTokenUrl(tokenUrl);
#else
    setAccessTokenUrl(tokenUrl);
#endif
}

void BrowserSignIn::setScopeToken(const QString &scope)
{
    m_scope = scope;
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    setRequestedScopeTokens({scope.toUtf8()});
#else
    setScope(scope);
#endif
}

void BrowserSignIn::turnPkceOff()
{
    m_pkce = false;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    setPkceMethod(PkceMethod::None);
#endif
}

QString BrowserSignIn::key(QLatin1String suffix) const
{
    return m_scheme + suffix;
}

// A token of the store, unless it could not go into a header as it is.
QString BrowserSignIn::storedToken(QLatin1String suffix) const
{
    const QString token = m_store->value(key(suffix));
    if (!hasControlCharacter(token))
        return token;
    qCWarning(lcOAuth, "Ignored the stored %s: it holds a control character.", qPrintable(key(suffix)));
    return QString();
}

QDateTime BrowserSignIn::currentDateTime() const
{
    return QDateTime::currentDateTimeUtc();
}

bool BrowserSignIn::isFresh(const QDateTime &expiry) const
{
    return expiry.isValid() && currentDateTime().addSecs(RenewalMarginSecs) < expiry;
}

bool BrowserSignIn::isAuthenticated()
{
    if (!m_wait && m_authenticatedFlag && isFresh(m_expiry))
        return true;
    const QPointer<BrowserSignIn> alive(this);
    grant();
    return alive && m_authenticatedFlag;
}

void BrowserSignIn::grant()
{
    // Asked for while a sign-in runs (from an event handled during its
    // wait): wait for that one instead of starting another.
    if (m_wait) {
        // The sign-in under way sets the result that the caller reads.
        static_cast<void>(m_wait->wait(this, 0));
        return;
    }

    SignInWait wait(m_serviceName);
    // Known at once to every wait for this sign-in, also to one nested in it.
    connect(&wait, &SignInWait::ended, this, [this](SignInWait::Outcome outcome) {
        if (outcome != SignInWait::Succeeded)
            m_authenticatedFlag = false;
    });
    m_wait = &wait;
    m_browserTried = false;
    wait.showCancelWindowAfter(m_cancelWindowDelayMs);

    const QString stored = storedToken(SettingsKeys::RefreshToken);
    if (stored.isEmpty())
        startBrowserSignIn();
    else
        startRefresh(stored);

    const SignInWait::Outcome outcome = wait.wait(this, m_timeLimitMs);
    if (outcome == SignInWait::GuardDestroyed)
        return;
    m_wait = nullptr;
    m_step = Step::Idle;
    releaseSignIn();
    signInEnded();
    if (outcome == SignInWait::Succeeded)
        return;

    // A failed token reply leaves 6.4's status at RefreshingToken, which
    // would refuse every later refresh without a word.
    setStatus(QAbstractOAuth::Status::NotAuthenticated);
    if (outcome == SignInWait::TimedOut)
        SignInWait::tellUser(m_serviceName, tr("La connexion n'a pas abouti dans le temps imparti."));
}

bool BrowserSignIn::isSigningIn() const
{
    return m_wait && m_wait->isPending();
}

void BrowserSignIn::succeedSignIn()
{
    if (m_wait)
        m_wait->succeed();
}

void BrowserSignIn::failSignIn(const QString &message)
{
    // Ended first, so that no Cancel window comes up over the message.
    if (m_wait)
        m_wait->fail();
    if (!message.isEmpty())
        SignInWait::tellUser(m_serviceName, message);
}

void BrowserSignIn::prepareAttempt()
{
    abandonTokenRequest();
    m_codeVerifier.clear();
    setStatus(QAbstractOAuth::Status::NotAuthenticated);
    // 6.4 takes the scope of each token reply for its own.
    setScopeToken(m_scope);
}

// The answer to a token request of an attempt that has ended must change
// nothing: no failure, no cleared refresh token, no tokens.
void BrowserSignIn::abandonTokenRequest()
{
    QNetworkReply *reply = m_tokenReply;
    m_tokenReply.clear();
    AppReplyHandler::abandonTokenReply(reply);
}

void BrowserSignIn::onTokenRequest(QNetworkReply *reply)
{
    if (reply->operation() != QNetworkAccessManager::PostOperation || reply->url() != m_tokenUrl)
        return;
    abandonTokenRequest();
    m_tokenReply = reply;
}

void BrowserSignIn::onTokensReceived(const QVariantMap &tokens)
{
    m_grantedLifetimeSecs = tokens.value(QStringLiteral("expires_in"), -1).toLongLong();
}

// What a sign-in holds while it runs: its token request, its port, its page.
void BrowserSignIn::releaseSignIn()
{
    abandonTokenRequest();
    m_receiver->stopSignIn();
    m_consentPage.remove();
}

// The provider or the flow goes: the sign-in ends now, with its window, and
// tells the user nothing.
void BrowserSignIn::abandonSignIn()
{
    releaseSignIn();
    if (m_wait)
        m_wait->cancel();
}

void BrowserSignIn::startRefresh(const QString &refreshToken)
{
    prepareAttempt();
    m_step = Step::Refreshing;
    m_usedRefreshToken = refreshToken;
    setRefreshToken(refreshToken);
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    refreshTokens();
#else
    refreshAccessToken();
#endif
}

void BrowserSignIn::startBrowserSignIn()
{
    prepareAttempt();
    m_step = Step::Browser;
    m_browserTried = true;
    m_usedRefreshToken.clear();
    setState(AppReplyHandler::newState());
    if (!m_receiver->startSignIn(state())) {
        failSignIn(m_receiver->listenErrorString());
        return;
    }
    QOAuth2AuthorizationCodeFlow::grant();
}

void BrowserSignIn::openBrowser(const QUrl &url)
{
    if (!isSigningIn() || m_step != Step::Browser)
        return;
    if (!m_consentPage.create(url)) {
        failSignIn(m_consentPage.errorString());
        return;
    }
    if (!QDesktopServices::openUrl(m_consentPage.url())) {
        failSignIn(tr("Le navigateur web n'a pas pu être ouvert."));
        return;
    }
    if (!isSigningIn())
        return;
    m_wait->setActivity(SignInWait::SigningInInBrowser);
    m_wait->showCancelWindow();
}

void BrowserSignIn::adjustParameters(QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters)
{
    const QString redirectUri = m_receiver->redirectUri().toString();
    switch (stage) {
    case QAbstractOAuth::Stage::RequestingAuthorization:
        setParameter(parameters, RedirectUriKey, redirectUri);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
        // A code taken on its way is then of no use without the verifier.
        if (m_pkce) {
            m_codeVerifier = newCodeVerifier();
            setParameter(parameters, QStringLiteral("code_challenge"), codeChallenge(m_codeVerifier));
            setParameter(parameters, QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        }
#endif
        break;
    case QAbstractOAuth::Stage::RequestingAccessToken: {
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
        // This Qt encodes the code as the redirect carried it once more.
        const QByteArray code = parameters->value(CodeKey).toByteArray();
        setParameter(parameters, CodeKey, QUrl::fromPercentEncoding(code));
#else
        if (!parameters->contains(CodeKey))
            parameters->insert(CodeKey, QString());
#endif
        setParameter(parameters, RedirectUriKey, redirectUri);
        if (!m_codeVerifier.isEmpty())
            setParameter(parameters, QStringLiteral("code_verifier"), m_codeVerifier);
        break;
    }
    case QAbstractOAuth::Stage::RefreshingAccessToken:
        setParameter(parameters, QStringLiteral("client_id"), clientIdentifier());
        setParameter(parameters, QStringLiteral("client_secret"), clientIdentifierSharedKey());
        // Sent by 6.4 and earlier, and so by every version.
        if (!parameters->contains(RedirectUriKey))
            parameters->insert(RedirectUriKey, m_receiver->callback());
        break;
    default:
        break;
    }
}

void BrowserSignIn::onStatusChanged(QAbstractOAuth::Status status)
{
    if (status != QAbstractOAuth::Status::Granted)
        return;
    // A refresh reply may carry no new refresh token: keep the one used.
    if (refreshToken().isEmpty() && !m_usedRefreshToken.isEmpty())
        setRefreshToken(m_usedRefreshToken);
    m_expiry = m_grantedLifetimeSecs > 0 ? currentDateTime().addSecs(m_grantedLifetimeSecs) : QDateTime();
    m_grantedLifetimeSecs = -1;
    storeTokens();
    // A late reply of a sign-in that was given up keeps its tokens, no more.
    if (!isSigningIn())
        return;
    m_authenticatedFlag = true;
    Q_EMIT authenticated();
    if (isSigningIn())
        continueAfterTokens();
}

void BrowserSignIn::storeTokens()
{
    m_store->setValue(key(SettingsKeys::AccessToken), token());
    m_store->setValue(key(SettingsKeys::Expires),
                      m_expiry.isValid() ? QString::number(m_expiry.toSecsSinceEpoch()) : QString());
    m_store->setValue(key(SettingsKeys::RefreshToken), refreshToken());
    for (const QLatin1String name : std::as_const(m_storedExtraTokens))
        m_store->setValue(key(name), extraTokens().value(name).toString());
}

void BrowserSignIn::continueAfterTokens()
{
    succeedSignIn();
}

void BrowserSignIn::tokenRequestFailed(QNetworkReply::NetworkError error, const QString &errorText)
{
    // Only a refusal by the server makes the refresh token useless; being
    // offline or a server fault does not.
    if (m_step == Step::Refreshing && isRejection(error)) {
        m_store->setValue(key(SettingsKeys::RefreshToken), QString());
        // An HTTP 400 (invalid_grant) calls for a new sign-in; one browser
        // sign-in per sign-in, a failure after it is final.
        if (error == QNetworkReply::ProtocolInvalidOperationError && isSigningIn() && !m_browserTried) {
            startBrowserSignIn();
            return;
        }
    }
    setRefreshToken(storedToken(SettingsKeys::RefreshToken));
    // A reply that gives no usable tokens: the user learns why.
    failSignIn(error == QNetworkReply::UnknownContentError ? errorText : QString());
}

void BrowserSignIn::onAuthorizationError()
{
    if (m_step == Step::Browser)
        failSignIn();
}

void BrowserSignIn::signInEnded() {}
