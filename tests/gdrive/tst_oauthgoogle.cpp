// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "expectedbuild.h"
#include "fakebrowser.h"
#include "fakegoogle.h"
#include "fixedports.h"
#include "o2settingsstore.h"
#include "oauthgoogle.h"
#include "testsettings.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

QString scheme()
{
    return QLatin1String(expected().scheme);
}

const QString BuiltInClientId = QStringLiteral(
    "450318627094-q3zb8wx1nmd5ty2kh0rfj6lc9epv4ua7.apps.googleusercontent.com");
const QString BuiltInSecret = QStringLiteral("Tq4wLx8bNe2VhK6sRj0PcZ3u");

QString stored(const char *suffix)
{
    return O2SettingsStore(QStringLiteral("K27R41T08W63"))
        .value(scheme() + QLatin1String(suffix), QStringLiteral("<absent>"));
}

void store(const char *suffix, const QString &value)
{
    O2SettingsStore(QStringLiteral("K27R41T08W63")).setValue(scheme() + QLatin1String(suffix), value);
}

// First match only. A name that does not occur gives a null string, which the check for an absent
// code_verifier relies on.
QString valueOf(const QList<QPair<QString, QString>> &items, const QString &name)
{
    for (const auto &item : items) {
        if (item.first == name)
            return item.second;
    }
    return QString();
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

} // namespace

class TestOAuthGoogle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addBuildRows(); }
    void initTestCase();
    void init();
    void cleanup();

    void browserSignInEndToEnd();
    void refreshWithStoredToken();
    void configuredClientIsUsed();

private:
    FakeGoogle m_google;
    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<FakeBrowser> m_browser;
};

void TestOAuthGoogle::initTestCase()
{
    KORVANEL_REQUIRE_FREE_PORTS(FixedPorts::Google);
    QVERIFY(m_google.listen());
}

void TestOAuthGoogle::init()
{
    m_settings = std::make_unique<TestSettings>();
    m_google.configure(scheme());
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
    OAuthGoogle flow(expected().build);
    QVERIFY(flow.isAuthenticated());
    QCOMPARE(flow.token(), QStringLiteral("access-1"));

    QCOMPARE(m_browser->openedUrls().size(), 1);
    const QUrl consent = m_browser->openedUrls().at(0);
    QCOMPARE(consent.adjusted(QUrl::RemoveQuery), m_google.oauth().authorizationUrl());
    const QUrlQuery query(consent);
    QCOMPARE(query.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
    QCOMPARE(query.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded), BuiltInClientId);
    QCOMPARE(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
             QStringLiteral("http://127.0.0.1:5479/"));
    QCOMPARE(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QLatin1String(expected().scope));
    QVERIFY(query.queryItemValue(QStringLiteral("state")).size() >= 32);

    QCOMPARE(m_google.oauth().tokenRequests().size(), 1);
    const FakeHttpRequest request = m_google.oauth().tokenRequests().at(0);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    auto items = formItems(request.body);
    std::sort(items.begin(), items.end());
    QList<QPair<QString, QString>> expected{{QStringLiteral("client_id"), BuiltInClientId},
                                            {QStringLiteral("client_secret"), BuiltInSecret},
                                            {QStringLiteral("code"), QStringLiteral("4/0AbCd-ef/gh")},
                                            {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                            {QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:5479/")}};
    // PKCE on every Qt (the shared sign-in tests check the verifier).
    QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    expected.insert(3, {QStringLiteral("code_verifier"), valueOf(items, QStringLiteral("code_verifier"))});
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
    store("/refreshtoken", FakeOAuthServer::EarlierRefreshToken);
    // A stored access token and expiry do not spare the sign-in.
    store("/token", QStringLiteral("old-access"));
    store("/expires", QString::number(QDateTime::currentSecsSinceEpoch() + 86400));
    m_google.oauth().queueTokenResponse(FakeOAuthServer::goodTokens(QStringLiteral("access-1"), QString(), 3600));

    OAuthGoogle flow(expected().build);
    QVERIFY(flow.isAuthenticated());
    QVERIFY(m_browser->openedUrls().isEmpty());
    QCOMPARE(m_google.oauth().tokenRequests().size(), 1);

    auto items = formItems(m_google.oauth().tokenRequests().at(0).body);
    std::sort(items.begin(), items.end());
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("client_id"), BuiltInClientId},
        {QStringLiteral("client_secret"), BuiltInSecret},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:5479/")},
        {QStringLiteral("refresh_token"), QStringLiteral("stored-refresh")}};
    QCOMPARE(items, expected);

    // The reply brought no new refresh token: the one used stays.
    QCOMPARE(stored("/refreshtoken"), FakeOAuthServer::EarlierRefreshToken);
    QCOMPARE(stored("/token"), QStringLiteral("access-1"));
    QVERIFY(qAbs(stored("/expires").toLongLong() - (QDateTime::currentSecsSinceEpoch() + 3600)) < 10);
}

void TestOAuthGoogle::configuredClientIsUsed()
{
    QSettings settings;
    settings.setValue(scheme() + QLatin1String("/oauth/clientId"), QStringLiteral("my-client"));
    settings.setValue(scheme() + QLatin1String("/oauth/clientSecret"), QStringLiteral("my-secret"));
    settings.setValue(scheme() + QLatin1String("/oauth/keyText"), QStringLiteral("my key text"));
    settings.sync();
    const QStringList keysBefore = settings.allKeys();

    OAuthGoogle flow(expected().build);
    QVERIFY(flow.isAuthenticated());
    QCOMPARE(QUrlQuery(m_browser->openedUrls().at(0)).queryItemValue(QStringLiteral("client_id")),
             QStringLiteral("my-client"));
    const auto items = formItems(m_google.oauth().tokenRequests().at(0).body);
    QVERIFY(items.contains(qMakePair(QStringLiteral("client_secret"), QStringLiteral("my-secret"))));
    QCOMPARE(O2SettingsStore(QStringLiteral("my key text")).value(scheme() + QLatin1String("/token")),
             QStringLiteral("access-1"));

    QSettings after;
    QCOMPARE(after.value(scheme() + QLatin1String("/oauth/clientId")).toString(), QStringLiteral("my-client"));
    QCOMPARE(after.value(scheme() + QLatin1String("/oauth/clientSecret")).toString(), QStringLiteral("my-secret"));
    QStringList added = after.allKeys();
    for (const QString &key : keysBefore)
        added.removeOne(key);
    added.sort();
    QCOMPARE(added, QStringList({scheme() + QLatin1String("/expires"), scheme() + QLatin1String("/refreshtoken"),
                                 scheme() + QLatin1String("/token")}));
}

QTEST_MAIN(TestOAuthGoogle)
#include "tst_oauthgoogle.moc"
