// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakebrowser.h"
#include "fakehubicservice.h"
#include "fakeobjectstore.h"
#include "fixedports.h"
#include "modalanswerer.h"
#include "testsettings.h"

#include "o2settingsstore.h"
#include "oauthhubic.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

// Key handed to O2SettingsStore by the helpers below. The tests read entries the flow has written
// and write entries the flow has to read, so this has to match the key the flow uses.
const QString KeyText = QStringLiteral("K27R41T08W63");
const QString Scope = QStringLiteral("usage.r,account.r,getAllLinks.r,credentials.r,activate.w,links.drw");

using Items = QList<QPair<QString, QString>>;

// Form or query items, decoded, in the order sent.
Items decodedItems(const QByteArray &encoded)
{
    // Order and duplicates are kept, so a test can compare the whole list and notice an extra item
    // as well as a missing one.
    Items items;
    for (const QByteArray &pair : encoded.split('&')) {
        const qsizetype equal = pair.indexOf('=');
        QByteArray key = pair.left(equal), value = pair.mid(equal + 1);
        // The plus signs have to go before percent decoding. In "a+b%2Bc" this gives "a b%2Bc" and
        // then "a b+c"; the other way round, the encoded plus would also turn into a space.
        key.replace('+', ' ');
        value.replace('+', ' ');
        items.append({QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value)});
    }
    return items;
}

QStringList keysOf(const Items &items)
{
    // Comparing this list with an exact one shows that nothing else was sent, which looking up
    // single values cannot show.
    QStringList keys;
    for (const auto &item : items)
        keys.append(item.first);
    return keys;
}

QString valueOf(const Items &items, const QString &key)
{
    // The first match wins. A missing key gives a null string, which compares equal to an empty
    // value, so presence has to be checked through keysOf().
    for (const auto &item : items) {
        if (item.first == key)
            return item.second;
    }
    return QString();
}

QString stored(const QString &key)
{
    // A new store for each call reads through the decryption, where a plain QSettings would return
    // the entry as it is written.
    return O2SettingsStore(KeyText).value(key);
}

void store(const QString &key, const QString &value)
{
    // Has to run before the flow signs in, as a stored refresh token decides whether grant()
    // refreshes or opens the browser.
    O2SettingsStore(KeyText).setValue(key, value);
}

QString isoIn(int seconds)
{
    // toOffsetFromUtc() changes how the instant is written and not the instant itself: at 10:00:00
    // UTC, isoIn(3600) gives "12:00:00+01:00" for 11:00:00 UTC. The offset in the text makes a
    // reader that ignores it an hour wrong. Qt::ISODate drops the milliseconds.
    return QDateTime::currentDateTime().addSecs(seconds).toOffsetFromUtc(3600).toString(Qt::ISODate);
}

// A flow whose clock a test sets.
class ClockedOAuthHubic : public OAuthHubic
{
public:
    using OAuthHubic::OAuthHubic;
    // Left invalid, it lets the real clock through, so a test can sign in at the real time and
    // move the clock afterwards.
    QDateTime now;

protected:
    // The base class reads the time through this virtual method, so a test reaches an expiry
    // without waiting for it.
    QDateTime currentDateTime() const override { return now.isValid() ? now : OAuthHubic::currentDateTime(); }
};

} // namespace

// Lets a response be a column of a data-driven test; addColumn() and QFETCH need the type known to
// the meta-type system.
Q_DECLARE_METATYPE(FakeHttpResponse)

class TestOAuthHubic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs initTestCase() once, and init() and cleanup() around each test function and
    // around each row of a data-driven one. Rows therefore share neither settings nor request
    // counts.
    void initTestCase();
    void init();
    void cleanup();

    void browserSignIn();
    void refreshWithStoredToken();
    void credentialsOutcome_data();
    void credentialsOutcome();
    void slowCredentialsShowCancelWindow();
    void eachGrantFetchesCredentialsOnce();
    void storageTokenExpiry_data();
    void storageTokenExpiry();
    void noCrossOriginRedirect();

private:
    void useApi(const QUrl &url);

    // The order of these members matters: the service holds a raw pointer to the store, so the
    // store is declared first and, on destruction, goes after it.
    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<FakeObjectStore> m_store;
    std::unique_ptr<FakeHubicService> m_hubic;
    std::unique_ptr<FakeBrowser> m_browser;
};

void TestOAuthHubic::initTestCase()
{
    // The redirect address expected in browserSignIn() has a fixed port, 8080, so the flow cannot
    // move to another one when that port is taken.
    KORVANEL_REQUIRE_FREE_PORTS(FixedPorts::Hubic);
}

void TestOAuthHubic::init()
{
    // Made before everything else and released last in cleanup(), so that it spans every settings
    // access of a test, useApi() included.
    m_settings = std::make_unique<TestSettings>();
    m_store = std::make_unique<FakeObjectStore>();
    QVERIFY(m_store->listen());
    m_hubic = std::make_unique<FakeHubicService>(m_store.get());
    // A failed check here leaves init() early, and QTest then skips the test function but still
    // calls cleanup(), where resetting an empty pointer does nothing.
    QVERIFY(m_hubic->listen());
    m_browser = std::make_unique<FakeBrowser>();
    // The service has to be listening before its address is stored, and the address has to be
    // stored before a test builds its flow.
    useApi(m_hubic->apiUrl());
}

void TestOAuthHubic::cleanup()
{
    // Reverse order of init(): the service goes before the store it points to.
    m_browser.reset();
    m_hubic.reset();
    m_store.reset();
    m_settings.reset();
}

void TestOAuthHubic::useApi(const QUrl &url)
{
    // The one setting of the flow that the tests need in every case; browserSignIn() checks that
    // no other "oauth/" key appears beside it.
    QSettings().setValue(QStringLiteral("hubic/oauth/apiUrl"), url.toString());
}

void TestOAuthHubic::browserSignIn()
{
    // No refresh token is stored in this test, so grant() has to go through the browser and this
    // reply answers the exchange of the code.
    m_hubic->oauth().queueTokenResponse(
        FakeOAuthServer::goodTokens(QStringLiteral("access-b"), QStringLiteral("refresh-b")));
    OAuthHubic flow(QStringLiteral("hubic"));
    // Returns only when the sign-in has ended, which is why the checks below need no waiting.
    flow.grant();

    // The browser was sent to the authorization endpoint.
    QCOMPARE(m_browser->openedUrls().size(), 1);
    const QUrl opened = m_browser->openedUrls().constFirst();
    QCOMPARE(opened.path(), QStringLiteral("/oauth/auth/"));
    // Taken fully encoded so that decodedItems() does the only decoding; a value decoded twice
    // could differ from what was sent.
    const Items query = decodedItems(opened.query(QUrl::FullyEncoded).toUtf8());
    // The exact list also proves that no PKCE challenge is in the address.
    QCOMPARE(keysOf(query),
             QStringList({QStringLiteral("client_id"), QStringLiteral("redirect_uri"), QStringLiteral("response_type"),
                          QStringLiteral("scope"), QStringLiteral("state")}));
    QCOMPARE(valueOf(query, QStringLiteral("client_id")), QStringLiteral("api_hubic_Wd7pQe2LrX9tYb4MzK1sHc6VnJ8fGa3U"));
    QCOMPARE(valueOf(query, QStringLiteral("redirect_uri")), QStringLiteral("http://localhost:8080/"));
    QCOMPARE(valueOf(query, QStringLiteral("response_type")), QStringLiteral("code"));
    QCOMPARE(valueOf(query, QStringLiteral("scope")), Scope);
    // The value is not known beforehand, so only its presence can be checked.
    QVERIFY(!valueOf(query, QStringLiteral("state")).isEmpty());

    // The code came back on the loopback port and was exchanged, without
    // PKCE, which the service does not take.
    QCOMPARE(m_hubic->tokenRequests().size(), 1);
    const Items token = decodedItems(m_hubic->tokenRequests().constFirst().body);
    QCOMPARE(keysOf(token),
             QStringList({QStringLiteral("client_id"), QStringLiteral("client_secret"), QStringLiteral("code"),
                          QStringLiteral("grant_type"), QStringLiteral("redirect_uri")}));
    QCOMPARE(valueOf(token, QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
    QCOMPARE(valueOf(token, QStringLiteral("code")), m_hubic->oauth().code());
    QCOMPARE(valueOf(token, QStringLiteral("redirect_uri")), QStringLiteral("http://localhost:8080/"));
    QCOMPARE(valueOf(token, QStringLiteral("client_secret")),
             QStringLiteral("Rk3vN8qW2xLp7bTz5mHd9sYc4fJg6aQe1uVn0wKr8tBy3hXo5jDl7iFs2eMa9cPz"));

    // Then the storage credentials, with the access token.
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);
    QCOMPARE(m_hubic->credentialsRequests().constFirst().header("Authorization"), QByteArray("Bearer access-b"));
    QString endpoint, storageToken;
    // Both arguments are filled by the call. The single token request counted below shows that
    // this and isAuthenticated() reuse the sign-in made by grant().
    flow.authenticate(endpoint, storageToken);
    QCOMPARE(endpoint, m_store->endpoint());
    // The service hands out the address of the account; the flow appends the container "/default"
    // to it.
    QCOMPARE(endpoint, m_store->accountUrl().toString() + QStringLiteral("/default"));
    QCOMPARE(storageToken, QString::fromLatin1(m_store->token()));
    QVERIFY(flow.isAuthenticated());
    QCOMPARE(m_hubic->tokenRequests().size(), 1);

    // The four entries, encrypted; the settings of the flow are only read.
    QCOMPARE(stored(QStringLiteral("hubic/token")), QStringLiteral("access-b"));
    QCOMPARE(stored(QStringLiteral("hubic/refreshtoken")), QStringLiteral("refresh-b"));
    // The entry holds seconds since the epoch: the time of the reply plus its lifetime of 3600.
    // Ten seconds of slack cover the running time of the test, and a missing entry reads as 0 and
    // fails.
    QVERIFY(qAbs(stored(QStringLiteral("hubic/expires")).toLongLong()
                 - QDateTime::currentDateTime().addSecs(3600).toSecsSinceEpoch())
            < 10);
    QSettings settings;
    QVERIFY(settings.contains("hubictoken_type"));
    QCOMPARE(stored(QStringLiteral("hubictoken_type")), QString());
    // Read without decryption, the same entry must not show the token.
    QVERIFY(settings.value("hubic/token").toString() != QLatin1String("access-b"));
    // Built-in values such as the client id are used without being written back; only the key set
    // by useApi() may be found.
    QCOMPARE(settings.allKeys().filter(QStringLiteral("oauth/")), QStringList({QStringLiteral("hubic/oauth/apiUrl")}));
}

void TestOAuthHubic::refreshWithStoredToken()
{
    // An access token with no expiry beside it is not used as it is: the flow still refreshes, and
    // the credentials request below carries the new token.
    store(QStringLiteral("hubic/token"), QStringLiteral("old-access"));
    store(QStringLiteral("hubic/refreshtoken"), FakeOAuthServer::EarlierRefreshToken);
    // Client values in the settings take the place of the built-in ones seen in browserSignIn().
    // They are written before the flow is built.
    QSettings().setValue(QStringLiteral("hubic/oauth/clientId"), QStringLiteral("api_hubic_own"));
    QSettings().setValue(QStringLiteral("hubic/oauth/clientSecret"), QStringLiteral("own-secret"));
    m_hubic->oauth().queueTokenResponse(FakeOAuthServer::goodTokens(QStringLiteral("access-r"), QString()));

    OAuthHubic flow(QStringLiteral("hubic"));

    flow.grant();
    // With a refresh token stored, the sign-in takes place without the user.
    QVERIFY(m_browser->openedUrls().isEmpty());
    QCOMPARE(m_hubic->tokenRequests().size(), 1);
    const Items body = decodedItems(m_hubic->tokenRequests().constFirst().body);
    // The same on every Qt.
    QCOMPARE(body, Items({{QStringLiteral("client_id"), QStringLiteral("api_hubic_own")},
                          {QStringLiteral("client_secret"), QStringLiteral("own-secret")},
                          {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                          {QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:8080/")},
                          {QStringLiteral("refresh_token"), QStringLiteral("stored-refresh")}}));

    QVERIFY(flow.isAuthenticated());
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);
    QCOMPARE(m_hubic->credentialsRequests().constFirst().header("Authorization"), QByteArray("Bearer access-r"));
    QCOMPARE(stored(QStringLiteral("hubic/token")), QStringLiteral("access-r"));
    // A reply without a new refresh token keeps the one in use.
    QCOMPARE(stored(QStringLiteral("hubic/refreshtoken")), FakeOAuthServer::EarlierRefreshToken);
}

void TestOAuthHubic::credentialsOutcome_data()
{
    // An empty endpoint marks a row whose answer has to be refused, and an empty warning a row
    // that expects no message.
    QTest::addColumn<FakeHttpResponse>("answer");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("warning");

    // Another host is accepted over https, and the container is appended to its address as well.
    // The same host over plain http is refused further down.
    QTest::newRow("https endpoint") << FakeHubicService::credentials(
        QStringLiteral("st"), QStringLiteral("https://storage.example/v1/AUTH_a"), isoIn(3600))
                                    << "https://storage.example/v1/AUTH_a/default" << QString();
    QTest::newRow("server error") << FakeOAuthServer::tokenError(500, "oops") << QString()
                                  << "^Error on account credential getting: .*Internal Server Error";
    QTest::newRow("plain http elsewhere") << FakeHubicService::credentials(
        QStringLiteral("st"), QStringLiteral("http://storage.example/v1/AUTH_a"), isoIn(3600))
                                          << QString() << "unusable credentials";
    QTest::newRow("no endpoint") << FakeHubicService::credentials(QStringLiteral("st"), QString(), isoIn(3600))
                                 << QString() << "unusable credentials";
    QTest::newRow("no token") << FakeHubicService::credentials(
        QString(), QStringLiteral("https://storage.example/v1/AUTH_a"), isoIn(3600))
                              << QString() << "unusable credentials";
    QTest::newRow("not json") << FakeHttpResponse::text("<html/>") << QString() << "unusable credentials";
    // Each would go into the header lines of every file request.
    QTest::newRow("CR LF in the token") << FakeHubicService::credentials(
        QStringLiteral("t\r\nX-Injected: yes"), QStringLiteral("https://storage.example/v1/AUTH_a"), isoIn(3600))
                                        << QString() << "unusable credentials";
    QTest::newRow("LF in the endpoint") << FakeHubicService::credentials(
        QStringLiteral("st"), QStringLiteral("https://storage.example/v1/AUTH_a\nX-Injected: yes"), isoIn(3600))
                                        << QString() << "unusable credentials";
}

void TestOAuthHubic::credentialsOutcome()
{
    QFETCH(FakeHttpResponse, answer);
    QFETCH(QString, endpoint);
    QFETCH(QString, warning);

    // Used for the first credentials request only; a later one gets the good credentials of the
    // fake service.
    m_hubic->queueCredentialsResponse(answer);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    OAuthHubic flow(QStringLiteral("hubic"));
    flow.grant();
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);

    QString gotEndpoint, token;
    if (endpoint.isEmpty()) {
        // The failed sign-in is tried again by the next check, here with
        // good credentials.
        QVERIFY(flow.isAuthenticated());
        // One refused request and one repeated by isAuthenticated(), which is a check that can
        // itself sign in.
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

void TestOAuthHubic::slowCredentialsShowCancelWindow()
{
    store(QStringLiteral("hubic/refreshtoken"), FakeOAuthServer::EarlierRefreshToken);
    // The token request is answered as usual and only the credentials request hangs, so the window
    // seen here belongs to the second step of the sign-in.
    m_hubic->queueCredentialsResponse(FakeHttpResponse::hang());
    ModalAnswerer answerer;
    // Set up before grant(), because that call does not return while the window waits for an
    // answer.
    answerer.answerMessageBox(QMessageBox::Cancel);
    QElapsedTimer timer;
    timer.start();
    OAuthHubic flow(QStringLiteral("hubic"));
    flow.grant();
    QVERIFY(answerer.done());
    // The lower bound shows that the window does not come at once, so a quick sign-in goes without
    // it. The upper bound shows that Cancel ends the wait instead of some longer timeout.
    QVERIFY(timer.elapsed() >= 900);
    QVERIFY(timer.elapsed() < 6000);
    QCOMPARE(answerer.seen().title, QStringLiteral("Connexion à hubiC"));
    QCOMPARE(m_hubic->tokenRequests().size(), 1);
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);
    // isSignedIn() is asked because isAuthenticated() would start another sign-in and hide the
    // result of the cancelled one.
    QVERIFY(!flow.isSignedIn());
    QString endpoint, token;
    // Cancelling is not final: this call signs in again, and the hanging reply has already been
    // used up.
    flow.authenticate(endpoint, token);
    QCOMPARE(endpoint, m_store->endpoint());
}

// Several sign-ins in a row: one credentials request per stored grant.
void TestOAuthHubic::eachGrantFetchesCredentialsOnce()
{
    store(QStringLiteral("hubic/refreshtoken"), FakeOAuthServer::EarlierRefreshToken);
    // The names a1 and r1 let the next refresh show that it sends the new refresh token and not
    // the one stored above.
    m_hubic->oauth().queueTokenResponse(FakeOAuthServer::goodTokens(QStringLiteral("a1"), QStringLiteral("r1"), 7200));
    ClockedOAuthHubic flow(QStringLiteral("hubic"));
    flow.grant();
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);

    // Puts the clock exactly on the expiry, which already counts as expired: the check below makes
    // a second token request and a second credentials request.
    flow.now = flow.tokenExpiry();
    QVERIFY(flow.isAuthenticated());
    QCOMPARE(m_hubic->tokenRequests().size(), 2);
    QCOMPARE(valueOf(decodedItems(m_hubic->tokenRequests().constLast().body), QStringLiteral("refresh_token")),
             QStringLiteral("r1"));
    QCOMPARE(m_hubic->credentialsRequests().size(), 2);
    QCOMPARE(m_hubic->credentialsRequests().constLast().header("Authorization"), QByteArray("Bearer access-1"));

    // A rejected refresh token, then the browser: still one request.
    flow.now = flow.tokenExpiry();
    // Only the refresh is refused. The flow then opens the browser, and the exchange of the code
    // gets a good reply. Credentials requests go 1, 2, 3 over the three sign-ins, so the refused
    // attempt adds none.
    m_hubic->oauth().queueTokenResponse(FakeOAuthServer::tokenError(400));
    QVERIFY(flow.isAuthenticated());
    QCOMPARE(m_browser->openedUrls().size(), 1);
    QCOMPARE(m_hubic->credentialsRequests().size(), 3);
}

void TestOAuthHubic::storageTokenExpiry_data()
{
    QTest::addColumn<QString>("expires");
    QTest::addColumn<int>("secondsToExpiry");
    QTest::addColumn<bool>("renewed");

    // Computed once for several rows. The test derives its clock from this text, so the time spent
    // before a row runs does not matter.
    const QString inAnHour = isoIn(3600);
    // Together with the row for 59 seconds this puts the limit at about a minute: a token that
    // close to its end is renewed before it expires.
    QTest::newRow("61 seconds left") << inAnHour << 61 << false;
    QTest::newRow("in UTC") << QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate) << 61 << false;
    QTest::newRow("59 seconds left") << inAnHour << 59 << true;
    QTest::newRow("expiring now") << inAnHour << 0 << true;
    QTest::newRow("expired") << inAnHour << -1 << true;
    // Without a readable expiry the credentials are renewed at the next use. The number of seconds
    // is not used in this row or the next, as there is no instant to count back from.
    QTest::newRow("no expiry") << QString() << 3600 << true;
    QTest::newRow("unreadable") << QStringLiteral("tomorrow") << 3600 << true;
}

void TestOAuthHubic::storageTokenExpiry()
{
    QFETCH(QString, expires);
    QFETCH(int, secondsToExpiry);
    QFETCH(bool, renewed);

    store(QStringLiteral("hubic/refreshtoken"), FakeOAuthServer::EarlierRefreshToken);
    // The token name tells which of the two answers authenticate() returned.
    m_hubic->queueCredentialsResponse(
        FakeHubicService::credentials(QStringLiteral("first"), m_store->accountUrl().toString(), expires));
    m_hubic->queueCredentialsResponse(
        FakeHubicService::credentials(QStringLiteral("second"), m_store->accountUrl().toString(), isoIn(3600)));
    ClockedOAuthHubic flow(QStringLiteral("hubic"));
    // Runs on the real clock and fetches the first credentials; the clock is moved only
    // afterwards.
    flow.grant();
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);

    const QDateTime expiry = QDateTime::fromString(expires, Qt::ISODate);
    // For an expiry at 12:00:00, 61 seconds left sets the clock to 11:58:59, and -1 sets it to
    // 12:00:01. With an invalid expiry the real clock stays in use.
    if (expiry.isValid())
        flow.now = expiry.addSecs(-secondsToExpiry);
    QString endpoint, token;
    flow.authenticate(endpoint, token);
    QCOMPARE(token, renewed ? QStringLiteral("second") : QStringLiteral("first"));
    // A renewal goes through the token endpoint again, so both counts rise together.
    QCOMPARE(m_hubic->tokenRequests().size(), renewed ? 2 : 1);
    QCOMPARE(m_hubic->credentialsRequests().size(), renewed ? 2 : 1);
}

void TestOAuthHubic::noCrossOriginRedirect()
{
    // A second server on its own port is another origin, although it is on the same machine.
    FakeHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    QUrl target = elsewhere.baseUrl();
    target.setPath(QStringLiteral("/1.0/account/credentials"));
    // A 307 asks the client to repeat the same request at the new address. Following it would send
    // a request meant for the service, which carries the access token, to the other server.
    m_hubic->queueCredentialsResponse(FakeHttpResponse::empty(307).withHeader("Location", target.toEncoded()));
    store(QStringLiteral("hubic/refreshtoken"), FakeOAuthServer::EarlierRefreshToken);
    OAuthHubic flow(QStringLiteral("hubic"));
    flow.grant();
    QCOMPARE(m_hubic->credentialsRequests().size(), 1);
    QVERIFY(elsewhere.requests().isEmpty());
    QString endpoint, token;
    // The refused redirect counts as a failed sign-in, so this check tries again and gets the
    // usual credentials.
    QVERIFY(flow.isAuthenticated());
    flow.authenticate(endpoint, token);
    QCOMPARE(endpoint, m_store->endpoint());
    // Checked once more, as the repeated sign-in must not have gone there either.
    QVERIFY(elsewhere.requests().isEmpty());
}

// A full application object is needed here because the cancel window is a widget.
QTEST_MAIN(TestOAuthHubic)
#include "tst_oauthhubic.moc"
