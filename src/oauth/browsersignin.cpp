// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browsersignin.h"

#include "o2settingsstore.h"
#include "oauthsettings.h"
#include "replyhandler.h"
#include "signinwait.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

namespace {

// Tokens stored by earlier runs are read back with this key text.
const QString BuiltInKeyText = QStringLiteral("K27R41T08W63");
// How long a sign-in may take, in seconds, unless a setting says otherwise.
constexpr int DefaultTimeLimitSecs = 300;

const QString CodeKey = QStringLiteral("code");
const QString RedirectUriKey = QStringLiteral("redirect_uri");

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

BrowserSignIn::BrowserSignIn(const QString &group, const Service &service, QObject *parent)
    : QOAuth2AuthorizationCodeFlow(parent)
    , m_group(group)
    , m_serviceName(service.name)
{
    const OAuthSettings settings(group);
    m_store = new O2SettingsStore(settings.text(QStringLiteral("keyText"), BuiltInKeyText));
    m_timeLimitMs = settings.milliseconds(QStringLiteral("signInTimeLimit"), DefaultTimeLimitSecs);
    setToken(m_store->value(key("/token")));
    setRefreshToken(m_store->value(key("/refreshtoken")));

    // 6.4 creates no manager of its own before the first token request.
    // Its requests carry the secret or the token: no redirect elsewhere.
    auto *manager = new QNetworkAccessManager(this);
    manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    setNetworkAccessManager(manager);

    m_receiver = new AppReplyHandler(quint16(service.redirectUri.port()), this);
    m_receiver->setRedirectUri(service.redirectUri);
    connect(m_receiver, &AppReplyHandler::errorFromServer, this, &BrowserSignIn::tokenRequestFailed);
    // Past the browser, the wait is for the servers again.
    connect(m_receiver, &QAbstractOAuthReplyHandler::callbackReceived, this, [this] {
        if (m_wait)
            m_wait->setActivity(SignInWait::ContactingServer);
    });
    setReplyHandler(m_receiver);

    setContentType(QAbstractOAuth::ContentType::Json);
    connect(this, &QAbstractOAuth::statusChanged, this, &BrowserSignIn::onStatusChanged);
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    connect(this, &QAbstractOAuth2::serverReportedErrorOccurred, this,
            &BrowserSignIn::onAuthorizationError);
#else
    connect(this, &QAbstractOAuth2::error, this, &BrowserSignIn::onAuthorizationError);
#endif
    setModifyParametersFunction([this](QAbstractOAuth::Stage stage,
                                       QMultiMap<QString, QVariant> *parameters) {
        adjustParameters(stage, parameters);
    });
    connect(this, &QAbstractOAuth::authorizeWithBrowser, this, &BrowserSignIn::openBrowser);

    setClientIdentifier(settings.text(QStringLiteral("clientId"), service.clientId));
    setClientIdentifierSharedKey(settings.text(QStringLiteral("clientSecret"), service.clientSecret));
}

BrowserSignIn::~BrowserSignIn()
{
    delete m_store;
}

void BrowserSignIn::setEndpoints(const QUrl &authorizationUrl, const QUrl &tokenUrl)
{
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
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    setPkceMethod(PkceMethod::None);
#endif
}

QString BrowserSignIn::key(const char *suffix) const
{
    return m_group + QLatin1String(suffix);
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
    if (!m_wait && m_authenticatedFlag && isFresh(expirationAt()))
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
        m_wait->wait(this, 0);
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
    wait.showCancelWindowAfter(CancelWindowDelayMs);

    const QString stored = m_store->value(key("/refreshtoken"));
    if (stored.isEmpty())
        startBrowserSignIn();
    else
        startRefresh(stored);

    const SignInWait::Outcome outcome = wait.wait(this, m_timeLimitMs);
    if (outcome == SignInWait::GuardDestroyed)
        return;
    m_wait = nullptr;
    m_step = Step::Idle;
    m_receiver->stopSignIn();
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
    setStatus(QAbstractOAuth::Status::NotAuthenticated);
    // 6.4 takes the scope of each token reply for its own.
    setScopeToken(m_scope);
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
    if (!QDesktopServices::openUrl(url)) {
        failSignIn(tr("Le navigateur web n'a pas pu être ouvert."));
        return;
    }
    if (!isSigningIn())
        return;
    m_wait->setActivity(SignInWait::SigningInInBrowser);
    m_wait->showCancelWindow();
}

void BrowserSignIn::adjustParameters(QAbstractOAuth::Stage stage,
                                     QMultiMap<QString, QVariant> *parameters)
{
    const QString redirectUri = m_receiver->redirectUri().toString();
    switch (stage) {
    case QAbstractOAuth::Stage::RequestingAuthorization:
        setParameter(parameters, RedirectUriKey, redirectUri);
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
    m_store->setValue(key("/token"), token());
    const QDateTime expiry = expirationAt();
    m_store->setValue(key("/expires"),
                      expiry.isValid() ? QString::number(expiry.toSecsSinceEpoch()) : QString());
    m_store->setValue(key("/refreshtoken"), refreshToken());
}

void BrowserSignIn::continueAfterTokens()
{
    succeedSignIn();
}

void BrowserSignIn::tokenRequestFailed(QNetworkReply::NetworkError error, const QString &)
{
    // Only a refusal by the server makes the refresh token useless; being
    // offline or a server fault does not.
    if (m_step == Step::Refreshing && isRejection(error)) {
        m_store->setValue(key("/refreshtoken"), QString());
        // An HTTP 400 (invalid_grant) calls for a new sign-in; one browser
        // sign-in per sign-in, a failure after it is final.
        if (error == QNetworkReply::ProtocolInvalidOperationError && isSigningIn() && !m_browserTried) {
            startBrowserSignIn();
            return;
        }
    }
    setRefreshToken(m_store->value(key("/refreshtoken")));
    failSignIn();
}

void BrowserSignIn::onAuthorizationError()
{
    if (m_step == Step::Browser)
        failSignIn();
}

void BrowserSignIn::signInEnded()
{
}
