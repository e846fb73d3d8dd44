#include "oauthgoogle.h"

#include "googledrivebuild.h"
#include "o2settingsstore.h"
#include "oauthsettings.h"
#include "replyhandler.h"
#include "signinwait.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

namespace {

constexpr quint16 redirectPort = 5479;
constexpr int renewMarginSecs = 60;
constexpr int defaultTimeLimitSecs = 300;

const char accountsBase[] = "https://accounts.google.com";
const char apiBase[] = "https://www.googleapis.com";

const char builtInKeyText[] = "K27R41T08W63";
const char builtInClientId[] =
        "450318627094-q3zb8wx1nmd5ty2kh0rfj6lc9epv4ua7.apps.googleusercontent.com";
const char builtInClientSecret[] = "Tq4wLx8bNe2VhK6sRj0PcZ3u";

QString serviceName()
{
    return QStringLiteral("Google Drive");
}

void setOnce(QMultiMap<QString, QVariant> *parameters, const QString &name, const QString &value)
{
    parameters->remove(name);
    parameters->insert(name, value);
}

} // namespace

OAuthGoogle::OAuthGoogle(const QString &group, QObject *parent)
    : QOAuth2AuthorizationCodeFlow(parent)
    , m_group(group)
{
    const OAuthSettings settings(group);
    m_store = new O2SettingsStore(settings.text(QStringLiteral("keyText"),
                                                QLatin1String(builtInKeyText)));
    setToken(m_store->value(key("/token"), QString()));
    setRefreshToken(m_store->value(key("/refreshtoken"), QString()));

    // 6.4 creates no manager of its own before the first token request.
    // Its requests carry the secret or the token: no redirect elsewhere.
    auto *manager = new QNetworkAccessManager(this);
    manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    setNetworkAccessManager(manager);

    m_receiver = new AppReplyHandler(redirectPort, this);
    connect(m_receiver, &AppReplyHandler::errorFromServer, this,
            [this](QNetworkReply::NetworkError error, const QString &) { onTokenReplyFailed(error); });
    setReplyHandler(m_receiver);

    const QString accounts = QLatin1String(accountsBase);
    setAuthorizationUrl(settings.endpoint(QStringLiteral("accountsUrl"), accounts,
                                          QStringLiteral("/o/oauth2/v2/auth")));
    const QUrl tokenUrl = settings.endpoint(QStringLiteral("accountsUrl"), accounts,
                                            QStringLiteral("/o/oauth2/token"));
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    setTokenUrl(tokenUrl);
#else
    setAccessTokenUrl(tokenUrl);
#endif
    m_apiBase = settings.endpoint(QStringLiteral("apiUrl"), QLatin1String(apiBase), QString());
    setBuildScope();
    setContentType(QAbstractOAuth::ContentType::Json);
    m_timeLimitMs = settings.milliseconds(QStringLiteral("signInTimeLimit"), defaultTimeLimitSecs);

    connect(this, &QAbstractOAuth::statusChanged, this, &OAuthGoogle::onStatusChanged);
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    connect(this, &QAbstractOAuth2::serverReportedErrorOccurred, this,
            &OAuthGoogle::onAuthorizationError);
#else
    connect(this, &QAbstractOAuth2::error, this, &OAuthGoogle::onAuthorizationError);
#endif
    setModifyParametersFunction([this](QAbstractOAuth::Stage stage,
                                       QMultiMap<QString, QVariant> *parameters) {
        adjustParameters(stage, parameters);
    });
    connect(this, &QAbstractOAuth::authorizeWithBrowser, this, &OAuthGoogle::openBrowser);

    setClientIdentifier(settings.text(QStringLiteral("clientId"), QLatin1String(builtInClientId)));
    setClientIdentifierSharedKey(
            settings.text(QStringLiteral("clientSecret"), QLatin1String(builtInClientSecret)));

    QMetaObject::invokeMethod(this, "grant", Qt::AutoConnection);
}

OAuthGoogle::~OAuthGoogle()
{
    delete m_store;
}

QUrl OAuthGoogle::apiUrl(const QString &path) const
{
    QUrl url = m_apiBase;
    url.setPath(url.path() + path);
    return url;
}

QDateTime OAuthGoogle::currentDateTime() const
{
    return QDateTime::currentDateTimeUtc();
}

bool OAuthGoogle::isAuthenticated()
{
    const QDateTime expiry = expirationAt();
    if (m_authenticatedFlag && expiry.isValid()
        && currentDateTime().addSecs(renewMarginSecs) < expiry)
        return true;
    QPointer<OAuthGoogle> self(this);
    QMetaObject::invokeMethod(this, "grant", Qt::AutoConnection);
    return self && m_authenticatedFlag;
}

void OAuthGoogle::grant()
{
    if (m_wait)
        return; // the sign-in under way goes on

    SignInWait wait;
    m_wait = &wait;
    m_browserTried = false;

    const QString stored = m_store->value(key("/refreshtoken"), QString());
    if (!stored.isEmpty())
        startRefresh(stored);
    else
        startBrowserSignIn();

    const SignInWait::Outcome outcome = wait.wait(this, m_timeLimitMs);
    if (outcome == SignInWait::GuardDestroyed)
        return;
    m_wait = nullptr;
    m_receiver->stopSignIn();
    if (outcome == SignInWait::Succeeded)
        return;

    m_authenticatedFlag = false;
    // A failed token reply leaves 6.4's status at RefreshingToken, which
    // would refuse every later refresh without a word.
    setStatus(QAbstractOAuth::Status::NotAuthenticated);
    if (outcome == SignInWait::TimedOut)
        SignInWait::tellUser(serviceName(), tr("La connexion n'a pas abouti dans le temps imparti."));
}

QString OAuthGoogle::key(const char *suffix) const
{
    return m_group + QLatin1String(suffix);
}

void OAuthGoogle::adjustParameters(QAbstractOAuth::Stage stage,
                                   QMultiMap<QString, QVariant> *parameters)
{
    switch (stage) {
    case QAbstractOAuth::Stage::RequestingAccessToken: {
        const QByteArray code = parameters->value(QStringLiteral("code")).toByteArray();
        setOnce(parameters, QStringLiteral("code"), QUrl::fromPercentEncoding(code));
        break;
    }
    case QAbstractOAuth::Stage::RefreshingAccessToken:
        setOnce(parameters, QStringLiteral("client_id"), clientIdentifier());
        setOnce(parameters, QStringLiteral("client_secret"), clientIdentifierSharedKey());
        break;
    default:
        break;
    }
}

void OAuthGoogle::prepareAttempt()
{
    setStatus(QAbstractOAuth::Status::NotAuthenticated);
    // 6.4 replaces the scope with the one of the last token reply.
    setBuildScope();
}

void OAuthGoogle::setBuildScope()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    setRequestedScopeTokens({QByteArray(GoogleDriveBuild::scope)});
#else
    setScope(QLatin1String(GoogleDriveBuild::scope));
#endif
}

void OAuthGoogle::startRefresh(const QString &refreshToken)
{
    prepareAttempt();
    m_usedRefreshToken = refreshToken;
    setRefreshToken(refreshToken);
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    refreshTokens();
#else
    refreshAccessToken();
#endif
}

void OAuthGoogle::startBrowserSignIn()
{
    m_browserTried = true;
    m_usedRefreshToken.clear();
    prepareAttempt();
    setState(AppReplyHandler::newState());
    if (!m_receiver->startSignIn(state())) {
        failSignIn(m_receiver->listenErrorString());
        return;
    }
    QOAuth2AuthorizationCodeFlow::grant();
}

void OAuthGoogle::openBrowser(const QUrl &url)
{
    if (!m_wait || !m_wait->isPending())
        return;
    if (!QDesktopServices::openUrl(url)) {
        failSignIn(tr("Le navigateur web n'a pas pu être ouvert."));
        return;
    }
    if (m_wait && m_wait->isPending())
        m_wait->showCancelWindow(serviceName());
}

void OAuthGoogle::onStatusChanged(QAbstractOAuth::Status status)
{
    if (status != QAbstractOAuth::Status::Granted)
        return;
    // A refresh reply may carry no new refresh token: keep the one used.
    if (refreshToken().isEmpty() && !m_usedRefreshToken.isEmpty())
        setRefreshToken(m_usedRefreshToken);

    m_store->setValue(key("/token"), token());
    const QDateTime expiry = expirationAt();
    m_store->setValue(key("/expires"),
                      expiry.isValid() ? QString::number(expiry.toSecsSinceEpoch()) : QString());
    m_store->setValue(key("/refreshtoken"), refreshToken());
    m_authenticatedFlag = true;
    Q_EMIT authenticated();
    if (m_wait)
        m_wait->succeed();
}

void OAuthGoogle::onTokenReplyFailed(QNetworkReply::NetworkError error)
{
    // Only a refusal by the server makes the refresh token useless; being
    // offline or a server fault does not.
    const bool rejected = error == QNetworkReply::ProtocolInvalidOperationError // HTTP 400
            || error == QNetworkReply::AuthenticationRequiredError;            // HTTP 401
    if (rejected)
        m_store->setValue(key("/refreshtoken"), QString());
    if (!m_wait || !m_wait->isPending())
        return;
    if (error == QNetworkReply::ProtocolInvalidOperationError && !m_browserTried) {
        startBrowserSignIn();
        return;
    }
    m_wait->fail();
}

void OAuthGoogle::onAuthorizationError()
{
    if (m_wait)
        m_wait->fail();
}

void OAuthGoogle::failSignIn(const QString &message)
{
    if (!message.isEmpty())
        SignInWait::tellUser(serviceName(), message);
    if (m_wait)
        m_wait->fail();
}
