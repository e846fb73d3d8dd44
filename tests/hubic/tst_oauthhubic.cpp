#include "fakebrowser.h"
#include "fakehubicservice.h"
#include "fakeobjectstore.h"
#include "modalanswerer.h"
#include "testsettings.h"

#include "o2settingsstore.h"
#include "oauthhubic.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <limits>
#include <memory>

namespace {

const QString KeyText = QStringLiteral("K27R41T08W63");
const QString Scope = QStringLiteral("usage.r,account.r,getAllLinks.r,credentials.r,activate.w,links.drw");

using Items = QList<QPair<QString, QString>>;

// Form or query items, decoded, in the order sent.
Items decodedItems(const QByteArray &encoded)
{
    Items items;
    for (const QByteArray &pair : encoded.split('&')) {
        const qsizetype equal = pair.indexOf('=');
        QByteArray key = pair.left(equal), value = pair.mid(equal + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        items.append({QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value)});
    }
    return items;
}

QStringList keysOf(const Items &items)
{
    QStringList keys;
    for (const auto &item : items)
        keys.append(item.first);
    return keys;
}

QString valueOf(const Items &items, const QString &key)
{
    for (const auto &item : items) {
        if (item.first == key)
            return item.second;
    }
    return QString();
}

QString stored(const QString &key)
{
    return O2SettingsStore(KeyText).value(key);
}

void store(const QString &key, const QString &value)
{
    O2SettingsStore(KeyText).setValue(key, value);
}

QString isoIn(int seconds)
{
    return QDateTime::currentDateTime().addSecs(seconds).toOffsetFromUtc(3600).toString(Qt::ISODate);
}

// A flow whose clock a test sets.
class ClockedOAuthHubic : public OAuthHubic
{
public:
    using OAuthHubic::OAuthHubic;
    QDateTime now;

protected:
    QDateTime currentDateTime() const override
    {
        return now.isValid() ? now : OAuthHubic::currentDateTime();
    }
};

} // namespace

Q_DECLARE_METATYPE(FakeHttpResponse)

class OAuthHubicTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void browserSignIn();
    void refreshWithStoredToken();
    void refreshOutcome_data();
    void refreshOutcome();
    void onlyOneBrowserFallback();
    void credentialsOutcome_data();
    void credentialsOutcome();
    void refusedConsentThenRetry();
    void nestedCheckSeesTheFailure();
    void cancelWindow_data();
    void cancelWindow();
    void timeLimit();
    void takenPortFailsAtOnce();
    void accessTokenExpiry_data();
    void accessTokenExpiry();
    void storageTokenExpiry_data();
    void storageTokenExpiry();
    void noCrossOriginRedirect();

private:
    void useApi(const QUrl &url);

    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<FakeObjectStore> m_store;
    std::unique_ptr<FakeHubicService> m_hubic;
    std::unique_ptr<FakeBrowser> m_browser;
};

void OAuthHubicTest::init()
{
    m_settings = std::make_unique<TestSettings>();
    m_store = std::make_unique<FakeObjectStore>();
    QVERIFY(m_store->listen());
    m_hubic = std::make_unique<FakeHubicService>(m_store.get());
    QVERIFY(m_hubic->listen());
    m_browser = std::make_unique<FakeBrowser>();
    useApi(m_hubic->apiUrl());
}

void OAuthHubicTest::cleanup()
{
    m_browser.reset();
    m_hubic.reset();
    m_store.reset();
    m_settings.reset();
}

void OAuthHubicTest::useApi(const QUrl &url)
{
    QSettings().setValue(QStringLiteral("hubic/oauth/apiUrl"), url.toString());
}

void OAuthHubicTest::browserSignIn()
{
    m_hubic->oauth().setCode(QStringLiteral("c/d+e=f g"));
    m_hubic->oauth().queueTokenResponse(
            FakeOAuthServer::goodTokens(QStringLiteral("access-b"), QStringLiteral("refresh-b")));
    OAuthHubic flow(QStringLiteral("hubic"));

    // The browser was sent to the authorization endpoint.
    QCOMPARE(m_browser->openedUrls().size(), 1);
    const QUrl opened = m_browser->openedUrls().constFirst();
    QCOMPARE(opened.path(), QStringLiteral("/oauth/auth/"));
    const Items query = decodedItems(opened.query(QUrl::FullyEncoded).toUtf8());
    QCOMPARE(keysOf(query), QStringList({"client_id", "redirect_uri", "response_type", "scope", "state"}));
    QCOMPARE(valueOf(query, "client_id"), QStringLiteral("api_hubic_Wd7pQe2LrX9tYb4MzK1sHc6VnJ8fGa3U"));
    QCOMPARE(valueOf(query, "redirect_uri"), QStringLiteral("http://localhost:8080/"));
    QCOMPARE(valueOf(query, "response_type"), QStringLiteral("code"));
    QCOMPARE(valueOf(query, "scope"), Scope);
    QVERIFY(!valueOf(query, "state").isEmpty());

    // The code came back on the loopback port and was exchanged once decoded.
    QCOMPARE(m_hubic->tokenRequests().size(), 1);
    const Items token = decodedItems(m_hubic->tokenRequests().constFirst().body);
    QCOMPARE(keysOf(token), QStringList({"client_id", "client_secret", "code", "grant_type", "redirect_uri"}));
    QCOMPARE(valueOf(token, "grant_type"), QStringLiteral("authorization_code"));
    QCOMPARE(valueOf(token, "code"), QStringLiteral("c/d+e=f g"));
    QCOMPARE(valueOf(token, "redirect_uri"), QStringLiteral("http://localhost:8080/"));
    QCOMPARE(valueOf(token, "client_secret"),
             QStringLiteral("Rk3vN8qW2xLp7bTz5mHd9sYc4fJg6aQe1uVn0wKr8tBy3hXo5jDl7iFs2eMa9cPz"));

    // Then the storage credentials, with the access token.
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);
    QCOMPARE(m_hubic->credentialsRequests().constFirst().header("Authorization"), QByteArray("Bearer access-b"));
    QString endpoint, storageToken;
    flow.authenticate(endpoint, storageToken);
    QCOMPARE(endpoint, m_store->endpoint());
    QCOMPARE(endpoint, m_store->accountUrl().toString() + QStringLiteral("/default"));
    QCOMPARE(storageToken, QString::fromLatin1(m_store->token()));
    QVERIFY(flow.isAuthenticated());
    QCOMPARE(m_hubic->tokenRequests().size(), 1);

    // The four entries, encrypted; the settings of the flow are only read.
    QCOMPARE(stored("hubic/token"), QStringLiteral("access-b"));
    QCOMPARE(stored("hubic/refreshtoken"), QStringLiteral("refresh-b"));
    QVERIFY(qAbs(stored("hubic/expires").toLongLong()
                 - QDateTime::currentDateTime().addSecs(3600).toSecsSinceEpoch()) < 10);
    QSettings settings;
    QVERIFY(settings.contains("hubictoken_type"));
    QCOMPARE(stored("hubictoken_type"), QString());
    QVERIFY(settings.value("hubic/token").toString() != QLatin1String("access-b"));
    QCOMPARE(settings.allKeys().filter(QStringLiteral("oauth/")),
             QStringList({QStringLiteral("hubic/oauth/apiUrl")}));
}

void OAuthHubicTest::refreshWithStoredToken()
{
    store("hubic/token", "old-access");
    store("hubic/refreshtoken", "stored-refresh");
    QSettings().setValue("hubic/oauth/clientId", "api_hubic_own");
    QSettings().setValue("hubic/oauth/clientSecret", "own-secret");
    m_hubic->oauth().queueTokenResponse(FakeOAuthServer::goodTokens(QStringLiteral("access-r"), QString()));

    OAuthHubic flow(QStringLiteral("hubic"));
    QVERIFY(m_browser->openedUrls().isEmpty());
    QCOMPARE(m_hubic->tokenRequests().size(), 1);
    const Items body = decodedItems(m_hubic->tokenRequests().constFirst().body);
    QCOMPARE(valueOf(body, "grant_type"), QStringLiteral("refresh_token"));
    QCOMPARE(valueOf(body, "refresh_token"), QStringLiteral("stored-refresh"));
    QCOMPARE(keysOf(body).count("client_id"), 1);
    QCOMPARE(keysOf(body).count("client_secret"), 1);
    QCOMPARE(valueOf(body, "client_id"), QStringLiteral("api_hubic_own"));
    QCOMPARE(valueOf(body, "client_secret"), QStringLiteral("own-secret"));

    QVERIFY(flow.isAuthenticated());
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);
    QCOMPARE(m_hubic->credentialsRequests().constFirst().header("Authorization"), QByteArray("Bearer access-r"));
    QCOMPARE(stored("hubic/token"), QStringLiteral("access-r"));
    // A reply without a new refresh token keeps the one in use.
    QCOMPARE(stored("hubic/refreshtoken"), QStringLiteral("stored-refresh"));
}

void OAuthHubicTest::refreshOutcome_data()
{
    QTest::addColumn<FakeHttpResponse>("answer");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("browserOpens");
    QTest::addColumn<QString>("refreshAfter");

    QTest::newRow("200") << FakeOAuthServer::goodTokens(QStringLiteral("a2"), QStringLiteral("r2"))
                         << true << 0 << "r2";
    // A rejected refresh token is dropped and the browser signs in.
    QTest::newRow("400") << FakeOAuthServer::tokenError(400) << true << 1 << "refresh-1";
    QTest::newRow("401") << FakeOAuthServer::tokenError(401, "invalid_client") << true << 1 << "refresh-1";
    // A failing server or network keeps it for the next try.
    QTest::newRow("500") << FakeOAuthServer::tokenError(500, "server_error") << false << 0 << "stored";
    QTest::newRow("refused") << FakeHttpResponse() << false << 0 << "stored";
    QTest::newRow("no access token") << FakeHttpResponse::json("{\"token_type\":\"Bearer\"}")
                                     << false << 0 << "stored";
}

void OAuthHubicTest::refreshOutcome()
{
    QFETCH(FakeHttpResponse, answer);
    QFETCH(bool, signedIn);
    QFETCH(int, browserOpens);
    QFETCH(QString, refreshAfter);

    store("hubic/refreshtoken", "stored");
    if (QTest::currentDataTag() == QLatin1String("refused"))
        useApi(FakeOAuthServer::refusingUrl(QString()));
    m_hubic->oauth().queueTokenResponse(answer);
    OAuthHubic flow(QStringLiteral("hubic"));

    QCOMPARE(m_browser->openedUrls().size(), browserOpens);
    QCOMPARE(stored("hubic/refreshtoken"), refreshAfter);
    QCOMPARE(m_hubic->credentialsRequests().size(), signedIn ? 1 : 0);
    if (signedIn)
        QCOMPARE(stored("hubic/token"), m_hubic->credentialsRequests().constFirst().header("Authorization").mid(7));
}

void OAuthHubicTest::onlyOneBrowserFallback()
{
    store("hubic/refreshtoken", "stored");
    m_hubic->oauth().queueTokenResponse(FakeOAuthServer::tokenError(400));
    m_hubic->oauth().queueTokenResponse(FakeOAuthServer::tokenError(400));
    m_hubic->oauth().queueTokenResponse(FakeOAuthServer::tokenError(400));
    OAuthHubic flow(QStringLiteral("hubic"));

    QCOMPARE(m_browser->openedUrls().size(), 1);
    QCOMPARE(m_hubic->tokenRequests().size(), 2);
    QVERIFY(m_hubic->credentialsRequests().isEmpty());
    QCOMPARE(stored("hubic/refreshtoken"), QString());
}

void OAuthHubicTest::credentialsOutcome_data()
{
    QTest::addColumn<FakeHttpResponse>("answer");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("warning");

    QTest::newRow("https endpoint")
            << FakeHubicService::credentials("st", "https://storage.example/v1/AUTH_a", isoIn(3600))
            << "https://storage.example/v1/AUTH_a/default" << QString();
    QTest::newRow("server error") << FakeOAuthServer::tokenError(500, "oops") << QString()
                                  << "^Error on account credential getting: .*Internal Server Error";
    QTest::newRow("plain http elsewhere")
            << FakeHubicService::credentials("st", "http://storage.example/v1/AUTH_a", isoIn(3600))
            << QString() << "unusable credentials";
    QTest::newRow("no endpoint") << FakeHubicService::credentials("st", QString(), isoIn(3600))
                                 << QString() << "unusable credentials";
    QTest::newRow("no token")
            << FakeHubicService::credentials(QString(), "https://storage.example/v1/AUTH_a", isoIn(3600))
            << QString() << "unusable credentials";
    QTest::newRow("not json") << FakeHttpResponse::text("<html/>") << QString() << "unusable credentials";
}

void OAuthHubicTest::credentialsOutcome()
{
    QFETCH(FakeHttpResponse, answer);
    QFETCH(QString, endpoint);
    QFETCH(QString, warning);

    m_hubic->queueCredentialsResponse(answer);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    OAuthHubic flow(QStringLiteral("hubic"));
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);

    QString gotEndpoint, token;
    if (endpoint.isEmpty()) {
        // The failed sign-in is tried again by the next check, here with
        // good credentials.
        QVERIFY(flow.isAuthenticated());
        QCOMPARE(m_hubic->credentialsRequests().size(), 2);
        flow.authenticate(gotEndpoint, token);
        QCOMPARE(gotEndpoint, m_store->endpoint());
    } else {
        QVERIFY(flow.isAuthenticated());
        flow.authenticate(gotEndpoint, token);
        QCOMPARE(gotEndpoint, endpoint);
        QCOMPARE(token, QStringLiteral("st"));
    }
}

void OAuthHubicTest::refusedConsentThenRetry()
{
    m_hubic->oauth().setConsent(FakeOAuthServer::Refuse);
    OAuthHubic flow(QStringLiteral("hubic"));
    QCOMPARE(m_browser->openedUrls().size(), 1);
    QVERIFY(m_hubic->tokenRequests().isEmpty());

    QVERIFY(!flow.isAuthenticated());
    QCOMPARE(m_browser->openedUrls().size(), 2);

    m_hubic->oauth().setConsent(FakeOAuthServer::Grant);
    QVERIFY(flow.isAuthenticated());
    QCOMPARE(m_browser->openedUrls().size(), 3);
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);
}

void OAuthHubicTest::nestedCheckSeesTheFailure()
{
    store("hubic/refreshtoken", "stored");
    m_hubic->oauth().queueTokenResponse(
            FakeOAuthServer::goodTokens(QStringLiteral("a1"), QStringLiteral("r1"), 7200));
    ClockedOAuthHubic flow(QStringLiteral("hubic"));
    QVERIFY(flow.isSignedIn());

    // The access token is due: the refresh is turned down, and the browser
    // sign-in that follows is refused while a check made meanwhile waits.
    flow.now = flow.expirationAt();
    m_hubic->oauth().queueTokenResponse(FakeOAuthServer::tokenError(400));
    m_hubic->oauth().setConsent(FakeOAuthServer::Refuse);
    m_browser->setBehaviour(FakeBrowser::Ignore);
    bool asked = false;
    bool nested = true;
    QTimer::singleShot(100, this, [&] {
        QTimer::singleShot(100, this, [&] {
            m_browser->setBehaviour(FakeBrowser::Follow);
            m_browser->openUrl(m_browser->openedUrls().constFirst());
        });
        nested = flow.isAuthenticated();
        asked = true;
    });
    QVERIFY(!flow.isAuthenticated());
    QVERIFY(asked);
    QVERIFY(!nested);
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);
}

void OAuthHubicTest::cancelWindow_data()
{
    QTest::addColumn<QVariant>("timeLimit"); // seconds
    QTest::newRow("default time limit") << QVariant();
    QTest::newRow("longest time limit") << QVariant(std::numeric_limits<int>::max());
}

void OAuthHubicTest::cancelWindow()
{
    QFETCH(QVariant, timeLimit);
    if (timeLimit.isValid())
        QSettings().setValue(QStringLiteral("hubic/oauth/signInTimeLimit"), timeLimit);
    m_browser->setBehaviour(FakeBrowser::Ignore);
    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::Cancel);
    QElapsedTimer timer;
    timer.start();
    OAuthHubic flow(QStringLiteral("hubic"));
    QVERIFY(answerer.done());
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(answerer.seen().title.contains(QStringLiteral("hubiC")));
    QVERIFY(answerer.seen().buttons.testFlag(QMessageBox::Cancel));
    QVERIFY(m_hubic->tokenRequests().isEmpty());

    // The receiver is closed with the sign-in.
    QTcpServer port;
    QVERIFY(port.listen(QHostAddress::LocalHost, OAuthHubic::RedirectPort));
}

void OAuthHubicTest::timeLimit()
{
    QSettings().setValue(QStringLiteral("hubic/oauth/signInTimeLimit"), 1);
    m_browser->setBehaviour(FakeBrowser::Ignore);
    // The cancel window is left alone; the box that tells of the time
    // limit comes after it.
    ModalAnswerer told;
    ModalAnswerer cancelWindow;
    cancelWindow.answerWidget("QMessageBox", [&](QWidget *) { told.answerMessageBox(QMessageBox::Ok, 5000); });
    QElapsedTimer timer;
    timer.start();
    OAuthHubic flow(QStringLiteral("hubic"));
    // Coarse timers may fire a little early.
    QVERIFY(timer.elapsed() >= 900);
    QVERIFY(cancelWindow.done());
    QVERIFY(told.done());
    QVERIFY(told.seen().title.contains(QStringLiteral("hubiC")));
    QVERIFY(told.seen().text.contains(QStringLiteral("temps imparti")));
    QVERIFY(m_hubic->tokenRequests().isEmpty());
    QTcpServer port;
    QVERIFY(port.listen(QHostAddress::LocalHost, OAuthHubic::RedirectPort));
}

void OAuthHubicTest::takenPortFailsAtOnce()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, OAuthHubic::RedirectPort));
    ModalAnswerer told;
    told.answerMessageBox(QMessageBox::Ok);
    QElapsedTimer timer;
    timer.start();
    OAuthHubic flow(QStringLiteral("hubic"));
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(told.done());
    QVERIFY(told.seen().text.contains(QStringLiteral("8080")));
    QVERIFY(m_browser->openedUrls().isEmpty());
    QVERIFY(!flow.isSignedIn());
}

void OAuthHubicTest::accessTokenExpiry_data()
{
    QTest::addColumn<int>("secondsToExpiry");
    QTest::addColumn<bool>("renewed");

    QTest::newRow("an hour left") << 3600 << false;
    QTest::newRow("61 seconds left") << 61 << false;
    QTest::newRow("59 seconds left") << 59 << true;
    QTest::newRow("expired 30 seconds ago") << -30 << true;
}

void OAuthHubicTest::accessTokenExpiry()
{
    QFETCH(int, secondsToExpiry);
    QFETCH(bool, renewed);

    store("hubic/refreshtoken", "stored");
    m_hubic->oauth().queueTokenResponse(
            FakeOAuthServer::goodTokens(QStringLiteral("a1"), QStringLiteral("r1"), 7200));
    ClockedOAuthHubic flow(QStringLiteral("hubic"));
    QCOMPARE(m_hubic->tokenRequests().size(), 1);
    QVERIFY(flow.expirationAt().isValid());

    flow.now = flow.expirationAt().addSecs(-secondsToExpiry);
    QVERIFY(flow.isAuthenticated());
    QCOMPARE(m_hubic->tokenRequests().size(), renewed ? 2 : 1);
    // Each stored grant leads to one credentials request.
    QCOMPARE(m_hubic->credentialsRequests().size(), renewed ? 2 : 1);
    if (renewed)
        QCOMPARE(valueOf(decodedItems(m_hubic->tokenRequests().constLast().body), "refresh_token"),
                 QStringLiteral("r1"));
}

void OAuthHubicTest::storageTokenExpiry_data()
{
    QTest::addColumn<QString>("expires");
    QTest::addColumn<int>("secondsToExpiry");
    QTest::addColumn<bool>("renewed");

    const QString inAnHour = isoIn(3600);
    QTest::newRow("61 seconds left") << inAnHour << 61 << false;
    QTest::newRow("in UTC") << QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate) << 61 << false;
    QTest::newRow("59 seconds left") << inAnHour << 59 << true;
    QTest::newRow("expiring now") << inAnHour << 0 << true;
    QTest::newRow("expired") << inAnHour << -1 << true;
    QTest::newRow("no expiry") << QString() << 3600 << true;
    QTest::newRow("unreadable") << QStringLiteral("tomorrow") << 3600 << true;
}

void OAuthHubicTest::storageTokenExpiry()
{
    QFETCH(QString, expires);
    QFETCH(int, secondsToExpiry);
    QFETCH(bool, renewed);

    store("hubic/refreshtoken", "stored");
    m_hubic->queueCredentialsResponse(FakeHubicService::credentials(
            QStringLiteral("first"), m_store->accountUrl().toString(), expires));
    m_hubic->queueCredentialsResponse(FakeHubicService::credentials(
            QStringLiteral("second"), m_store->accountUrl().toString(), isoIn(3600)));
    ClockedOAuthHubic flow(QStringLiteral("hubic"));
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);

    const QDateTime expiry = QDateTime::fromString(expires, Qt::ISODate);
    if (expiry.isValid())
        flow.now = expiry.addSecs(-secondsToExpiry);
    QString endpoint, token;
    flow.authenticate(endpoint, token);
    QCOMPARE(token, renewed ? QStringLiteral("second") : QStringLiteral("first"));
    QCOMPARE(m_hubic->tokenRequests().size(), renewed ? 2 : 1);
    QCOMPARE(m_hubic->credentialsRequests().size(), renewed ? 2 : 1);
}

void OAuthHubicTest::noCrossOriginRedirect()
{
    FakeHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    QUrl target = elsewhere.baseUrl();
    target.setPath(QStringLiteral("/1.0/account/credentials"));
    m_hubic->queueCredentialsResponse(
            FakeHttpResponse::empty(307).withHeader("Location", target.toEncoded()));
    store("hubic/refreshtoken", "stored");
    OAuthHubic flow(QStringLiteral("hubic"));
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);
    QVERIFY(elsewhere.requests().isEmpty());
    QString endpoint, token;
    QVERIFY(flow.isAuthenticated());
    flow.authenticate(endpoint, token);
    QCOMPARE(endpoint, m_store->endpoint());
    QVERIFY(elsewhere.requests().isEmpty());
}

QTEST_MAIN(OAuthHubicTest)
#include "tst_oauthhubic.moc"
