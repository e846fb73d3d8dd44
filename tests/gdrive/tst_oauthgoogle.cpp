#include "expectedbuild.h"
#include "fakebrowser.h"
#include "fakegoogle.h"
#include "modalanswerer.h"
#include "o2settingsstore.h"
#include "oauthgoogle.h"
#include "testsettings.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

const QString scheme = QLatin1String(expectedBuild.scheme);
const QString builtInClientId =
        QStringLiteral("450318627094-q3zb8wx1nmd5ty2kh0rfj6lc9epv4ua7.apps.googleusercontent.com");
const QString builtInSecret = QStringLiteral("Tq4wLx8bNe2VhK6sRj0PcZ3u");

QString stored(const char *suffix)
{
    return O2SettingsStore(QStringLiteral("K27R41T08W63")).value(scheme + QLatin1String(suffix),
                                                                 QStringLiteral("<absent>"));
}

void store(const char *suffix, const QString &value)
{
    O2SettingsStore(QStringLiteral("K27R41T08W63")).setValue(scheme + QLatin1String(suffix), value);
}

// Form body as a list of name/value pairs, every occurrence kept.
QList<QPair<QString, QString>> formItems(const QByteArray &body)
{
    QList<QPair<QString, QString>> items;
    for (const QByteArray &item : body.split('&')) {
        const qsizetype eq = item.indexOf('=');
        items.append({FakeGoogle::formValue(item.left(eq)), FakeGoogle::formValue(item.mid(eq + 1))});
    }
    return items;
}

// A flow whose clock a test sets.
class ClockedOAuthGoogle : public OAuthGoogle
{
public:
    using OAuthGoogle::OAuthGoogle;
    QDateTime now;

protected:
    QDateTime currentDateTime() const override
    {
        return now.isValid() ? now : OAuthGoogle::currentDateTime();
    }
};

} // namespace

class TestOAuthGoogle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void browserSignInEndToEnd();
    void refreshWithStoredToken();
    void refreshOutcomes_data();
    void refreshOutcomes();
    void atMostOneBrowserFallback();
    void userRefuses();
    void userCancels();
    void timeLimitEndsTheSignIn();
    void hugeTimeLimitIsALongOne();
    void takenPortFailsAtOnce();
    void renewsAMinuteBeforeExpiry_data();
    void renewsAMinuteBeforeExpiry();
    void laterSignInsAfterAFailure();
    void configuredClientIsUsed();
    void secretNeverFollowsARedirectElsewhere();

private:
    FakeGoogle m_google;
    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<FakeBrowser> m_browser;
};

void TestOAuthGoogle::initTestCase()
{
    QVERIFY(m_google.listen());
}

void TestOAuthGoogle::init()
{
    m_settings = std::make_unique<TestSettings>();
    m_google.configure(scheme);
    m_google.clearRecords();
    m_google.oauth().clearTokenResponses();
    m_google.oauth().setConsent(FakeOAuthServer::Grant);
    m_google.oauth().setCode(QStringLiteral("4/0AbCd-ef/gh"));
    m_browser = std::make_unique<FakeBrowser>();
}

void TestOAuthGoogle::cleanup()
{
    m_browser.reset();
    m_settings.reset();
}

void TestOAuthGoogle::browserSignInEndToEnd()
{
    OAuthGoogle flow(scheme);
    QVERIFY(flow.isAuthenticated());
    QCOMPARE(flow.token(), QStringLiteral("access-1"));

    QCOMPARE(m_browser->openedUrls().size(), 1);
    const QUrl consent = m_browser->openedUrls().at(0);
    QCOMPARE(consent.adjusted(QUrl::RemoveQuery), m_google.oauth().authorizationUrl());
    const QUrlQuery query(consent);
    QCOMPARE(query.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
    QCOMPARE(query.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded), builtInClientId);
    QCOMPARE(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
             QStringLiteral("http://127.0.0.1:5479/"));
    QCOMPARE(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
             QLatin1String(expectedBuild.scope));
    QVERIFY(query.queryItemValue(QStringLiteral("state")).size() >= 32);

    QCOMPARE(m_google.oauth().tokenRequests().size(), 1);
    const FakeHttpRequest request = m_google.oauth().tokenRequests().at(0);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    auto items = formItems(request.body);
    std::sort(items.begin(), items.end());
    const QList<QPair<QString, QString>> expected{
            {QStringLiteral("client_id"), builtInClientId},
            {QStringLiteral("client_secret"), builtInSecret},
            {QStringLiteral("code"), QStringLiteral("4/0AbCd-ef/gh")},
            {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
            {QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:5479/")}};
    QCOMPARE(items, expected);

    QCOMPARE(stored("/token"), QStringLiteral("access-1"));
    QCOMPARE(stored("/refreshtoken"), QStringLiteral("refresh-1"));
    const qint64 expires = stored("/expires").toLongLong();
    QVERIFY(qAbs(expires - (QDateTime::currentSecsSinceEpoch() + 3600)) < 10);

    QFile file(m_settings->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    QVERIFY(!contents.contains("access-1"));
    QVERIFY(!contents.contains("refresh-1"));
    QTRY_COMPARE(m_browser->lastStatus(), 200);
}

void TestOAuthGoogle::refreshWithStoredToken()
{
    store("/refreshtoken", QStringLiteral("stored-refresh"));
    // A stored access token and expiry do not spare the sign-in.
    store("/token", QStringLiteral("old-access"));
    store("/expires", QString::number(QDateTime::currentSecsSinceEpoch() + 86400));
    m_google.oauth().queueTokenResponse(
            FakeOAuthServer::goodTokens(QStringLiteral("access-1"), QString(), 3600));

    OAuthGoogle flow(scheme);
    QVERIFY(flow.isAuthenticated());
    QVERIFY(m_browser->openedUrls().isEmpty());
    QCOMPARE(m_google.oauth().tokenRequests().size(), 1);

    auto items = formItems(m_google.oauth().tokenRequests().at(0).body);
    std::sort(items.begin(), items.end());
    const QList<QPair<QString, QString>> expected{
            {QStringLiteral("client_id"), builtInClientId},
            {QStringLiteral("client_secret"), builtInSecret},
            {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
            {QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:5479/")},
            {QStringLiteral("refresh_token"), QStringLiteral("stored-refresh")}};
    QCOMPARE(items, expected);

    // The reply brought no new refresh token: the one used stays.
    QCOMPARE(stored("/refreshtoken"), QStringLiteral("stored-refresh"));
    QCOMPARE(stored("/token"), QStringLiteral("access-1"));
    QVERIFY(qAbs(stored("/expires").toLongLong() - (QDateTime::currentSecsSinceEpoch() + 3600)) < 10);
}

void TestOAuthGoogle::refreshOutcomes_data()
{
    QTest::addColumn<FakeHttpResponse>("answer");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("authenticated");
    QTest::addColumn<QString>("refreshAfter");
    QTest::addColumn<int>("browserOpenings");

    QTest::newRow("200") << FakeOAuthServer::goodTokens(QStringLiteral("access-1"),
                                                        QStringLiteral("new-refresh"))
                         << false << true << QStringLiteral("new-refresh") << 0;
    QTest::newRow("400: browser within the same sign-in")
            << FakeOAuthServer::tokenError(400) << false << true << QStringLiteral("refresh-1") << 1;
    QTest::newRow("401") << FakeOAuthServer::tokenError(401, "invalid_client") << false << false
                         << QString() << 0;
    QTest::newRow("500") << FakeHttpResponse::text("down", 500) << false << false
                         << QStringLiteral("stored-refresh") << 0;
    QTest::newRow("refused") << FakeHttpResponse() << true << false << QStringLiteral("stored-refresh")
                             << 0;
}

void TestOAuthGoogle::refreshOutcomes()
{
    QFETCH(FakeHttpResponse, answer);
    QFETCH(bool, refused);
    QFETCH(bool, authenticated);
    QFETCH(QString, refreshAfter);
    QFETCH(int, browserOpenings);

    store("/refreshtoken", QStringLiteral("stored-refresh"));
    if (refused)
        QSettings().setValue(scheme + QLatin1String("/oauth/accountsUrl"),
                             FakeOAuthServer::refusingUrl(QString()).toString());
    else
        m_google.oauth().queueTokenResponse(answer);

    OAuthGoogle flow(scheme);
    QCOMPARE(m_browser->openedUrls().size(), browserOpenings);
    QCOMPARE(stored("/refreshtoken"), refreshAfter);
    if (authenticated) {
        QVERIFY(flow.isAuthenticated());
        QCOMPARE(flow.token(), QStringLiteral("access-1"));
    } else {
        QCOMPARE(stored("/token"), QStringLiteral("<absent>"));
    }
}

void TestOAuthGoogle::atMostOneBrowserFallback()
{
    store("/refreshtoken", QStringLiteral("stored-refresh"));
    m_google.oauth().queueTokenResponse(FakeOAuthServer::tokenError(400));
    m_google.oauth().queueTokenResponse(FakeOAuthServer::tokenError(400));
    m_google.oauth().queueTokenResponse(FakeOAuthServer::tokenError(400));

    QElapsedTimer timer;
    timer.start();
    {
        OAuthGoogle flow(scheme);
        QCOMPARE(m_browser->openedUrls().size(), 1);
        QCOMPARE(m_google.oauth().tokenRequests().size(), 2);
        QCOMPARE(stored("/refreshtoken"), QString());
    }
    QVERIFY(timer.elapsed() < 10000);
}

void TestOAuthGoogle::userRefuses()
{
    m_google.oauth().setConsent(FakeOAuthServer::Refuse);
    OAuthGoogle flow(scheme);
    QCOMPARE(m_browser->openedUrls().size(), 1);
    QVERIFY(m_google.oauth().tokenRequests().isEmpty());
    QCOMPARE(stored("/token"), QStringLiteral("<absent>"));

    // The next check signs in again, and the user agrees this time.
    m_google.oauth().setConsent(FakeOAuthServer::Grant);
    QVERIFY(flow.isAuthenticated());
    QCOMPARE(m_browser->openedUrls().size(), 2);
    QVERIFY(QUrlQuery(m_browser->openedUrls().at(0)).queryItemValue(QStringLiteral("state"))
            != QUrlQuery(m_browser->openedUrls().at(1)).queryItemValue(QStringLiteral("state")));
}

void TestOAuthGoogle::userCancels()
{
    m_browser->setBehaviour(FakeBrowser::Ignore);
    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::Cancel);
    QElapsedTimer timer;
    timer.start();
    {
        OAuthGoogle flow(scheme);
        QVERIFY(answerer.done());
        QVERIFY(answerer.seen().title.contains(QLatin1String("Google Drive")));
        QVERIFY(answerer.seen().text.contains(QLatin1String("navigateur")));
        QVERIFY(answerer.seen().buttons & QMessageBox::Cancel);
        QCOMPARE(m_browser->openedUrls().size(), 1);
        QCOMPARE(stored("/token"), QStringLiteral("<absent>"));
    }
    QVERIFY(timer.elapsed() < 10000);
    // The receiver no longer listens.
    QTcpServer port;
    QVERIFY(port.listen(QHostAddress::LocalHost, 5479));
}

void TestOAuthGoogle::timeLimitEndsTheSignIn()
{
    QSettings().setValue(scheme + QLatin1String("/oauth/signInTimeLimit"), 1);
    m_browser->setBehaviour(FakeBrowser::Ignore);
    // The user leaves the cancel window alone, then confirms the warning.
    ModalAnswerer leaveCancelWindow;
    bool cancelWindowShown = false;
    leaveCancelWindow.answerWidget("QMessageBox", [&](QWidget *) { cancelWindowShown = true; });
    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::Ok, 20000);
    QElapsedTimer timer;
    timer.start();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Sign-in to Google Drive failed")));
    OAuthGoogle flow(scheme);
    QVERIFY(cancelWindowShown);
    QVERIFY(timer.elapsed() >= 900);
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(answerer.done());
    QCOMPARE(answerer.seen().icon, QMessageBox::Warning);
    QCOMPARE(stored("/token"), QStringLiteral("<absent>"));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestOAuthGoogle::hugeTimeLimitIsALongOne()
{
    // More seconds than an int holds as milliseconds: a limit of weeks, not
    // one wrapped around to less than a second.
    QSettings().setValue(scheme + QLatin1String("/oauth/signInTimeLimit"), 4294968);
    store("/refreshtoken", QStringLiteral("stored-refresh"));
    m_google.oauth().queueTokenResponse(FakeHttpResponse::hang());
    QTimer::singleShot(1500, this, [this] { m_google.oauth().http().releaseHanging(); });
    ModalAnswerer warning;
    warning.answerMessageBox(QMessageBox::Ok, 4000);
    QElapsedTimer timer;
    timer.start();
    {
        OAuthGoogle flow(scheme);
    }
    QVERIFY(timer.elapsed() >= 1400);
    QVERIFY(!warning.done());
}

void TestOAuthGoogle::takenPortFailsAtOnce()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 5479));
    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::Ok);
    QElapsedTimer timer;
    timer.start();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("5479")));
    OAuthGoogle flow(scheme);
    QVERIFY(timer.elapsed() < 5000);
    QVERIFY(answerer.done());
    QVERIFY(answerer.seen().text.contains(QLatin1String("5479")));
    QVERIFY(m_browser->openedUrls().isEmpty());
}

void TestOAuthGoogle::renewsAMinuteBeforeExpiry_data()
{
    QTest::addColumn<int>("secondsBeforeExpiry");
    QTest::addColumn<bool>("renews");
    QTest::newRow("an hour") << 3600 << false;
    QTest::newRow("61 s") << 61 << false;
    QTest::newRow("60 s") << 60 << true;
    QTest::newRow("30 s") << 30 << true;
    QTest::newRow("expired 30 s ago") << -30 << true;
}

void TestOAuthGoogle::renewsAMinuteBeforeExpiry()
{
    QFETCH(int, secondsBeforeExpiry);
    QFETCH(bool, renews);

    store("/refreshtoken", QStringLiteral("stored-refresh"));
    ClockedOAuthGoogle flow(scheme);
    QCOMPARE(m_google.oauth().tokenRequests().size(), 1);
    const QDateTime expiry = flow.expirationAt();
    QVERIFY(expiry.isValid());

    m_google.oauth().queueTokenResponse(FakeOAuthServer::goodTokens(QStringLiteral("access-2")));
    flow.now = expiry.addSecs(-secondsBeforeExpiry);
    QVERIFY(flow.isAuthenticated());
    QCOMPARE(m_google.oauth().tokenRequests().size(), renews ? 2 : 1);
    QCOMPARE(flow.token(), renews ? QStringLiteral("access-2") : QStringLiteral("access-1"));
    QVERIFY(m_browser->openedUrls().isEmpty());
}

// A failed token reply must not leave the flow unable to sign in again,
// and a token reply's own scope must not replace the build's.
void TestOAuthGoogle::laterSignInsAfterAFailure()
{
    store("/refreshtoken", QStringLiteral("stored-refresh"));
    m_google.oauth().queueTokenResponse(FakeHttpResponse::text("down", 500));
    OAuthGoogle flow(scheme);
    QCOMPARE(m_google.oauth().tokenRequests().size(), 1);

    m_google.oauth().queueTokenResponse(FakeHttpResponse::json(
            "{\"access_token\":\"access-1\",\"expires_in\":3600,\"scope\":\"openid email\"}"));
    QVERIFY(flow.isAuthenticated());
    QCOMPARE(m_google.oauth().tokenRequests().size(), 2);
    QVERIFY(m_browser->openedUrls().isEmpty());

    // The stored refresh token is now rejected: the browser sign-in still asks
    // for the build's scope.
    m_google.oauth().queueTokenResponse(FakeOAuthServer::tokenError(400));
    QMetaObject::invokeMethod(&flow, "grant");
    QCOMPARE(m_browser->openedUrls().size(), 1);
    QCOMPARE(QUrlQuery(m_browser->openedUrls().at(0)).queryItemValue(QStringLiteral("scope"),
                                                                    QUrl::FullyDecoded),
             QLatin1String(expectedBuild.scope));
    QVERIFY(flow.isAuthenticated());
}

void TestOAuthGoogle::configuredClientIsUsed()
{
    QSettings settings;
    settings.setValue(scheme + QLatin1String("/oauth/clientId"), QStringLiteral("my-client"));
    settings.setValue(scheme + QLatin1String("/oauth/clientSecret"), QStringLiteral("my-secret"));
    settings.setValue(scheme + QLatin1String("/oauth/keyText"), QStringLiteral("my key text"));
    settings.sync();
    const QStringList keysBefore = settings.allKeys();

    OAuthGoogle flow(scheme);
    QVERIFY(flow.isAuthenticated());
    QCOMPARE(QUrlQuery(m_browser->openedUrls().at(0)).queryItemValue(QStringLiteral("client_id")),
             QStringLiteral("my-client"));
    const auto items = formItems(m_google.oauth().tokenRequests().at(0).body);
    QVERIFY(items.contains(qMakePair(QStringLiteral("client_secret"), QStringLiteral("my-secret"))));
    QCOMPARE(O2SettingsStore(QStringLiteral("my key text")).value(scheme + QLatin1String("/token")),
             QStringLiteral("access-1"));

    QSettings after;
    QCOMPARE(after.value(scheme + QLatin1String("/oauth/clientId")).toString(), QStringLiteral("my-client"));
    QCOMPARE(after.value(scheme + QLatin1String("/oauth/clientSecret")).toString(),
             QStringLiteral("my-secret"));
    QStringList added = after.allKeys();
    for (const QString &key : keysBefore)
        added.removeOne(key);
    added.sort();
    QCOMPARE(added, QStringList({scheme + QLatin1String("/expires"),
                                 scheme + QLatin1String("/refreshtoken"),
                                 scheme + QLatin1String("/token")}));
}

void TestOAuthGoogle::secretNeverFollowsARedirectElsewhere()
{
    FakeHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.setFallback([](const FakeHttpRequest &) { return FakeOAuthServer::goodTokens(); });
    store("/refreshtoken", QStringLiteral("stored-refresh"));
    m_google.oauth().queueTokenResponse(FakeHttpResponse::empty(307).withHeader(
            "Location", elsewhere.baseUrl().resolved(QUrl(QStringLiteral("/token"))).toEncoded()));

    OAuthGoogle flow(scheme);
    QCOMPARE(m_google.oauth().tokenRequests().size(), 1);
    QVERIFY(elsewhere.requests().isEmpty());
    QCOMPARE(stored("/token"), QStringLiteral("<absent>"));
    QCOMPARE(stored("/refreshtoken"), QStringLiteral("stored-refresh"));
}

QTEST_MAIN(TestOAuthGoogle)
#include "tst_oauthgoogle.moc"
