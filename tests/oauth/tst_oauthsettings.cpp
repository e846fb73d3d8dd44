// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "oauthsettings.h"
#include "testsettings.h"

#include <QSettings>
#include <QtTest>

// Checks how OAuthSettings combines values stored under "<service>/oauth/<name>" with the built-in
// ones that callers pass in. The data slots list what is stored and what should come back; their
// partners put the value into the sandboxed settings, then ask a new OAuthSettings for it. A
// missing, empty or refused value leads to the built-in one, and reading leaves the settings
// untouched. The TestSettings object must come first, as it decides which file QSettings uses.
class TestOAuthSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textFallsBackToTheBuiltInValue_data();
    void textFallsBackToTheBuiltInValue();
    void endpointAcceptsOnlySafeBases_data();
    void endpointAcceptsOnlySafeBases();
    void readingWritesNothing();
};

void TestOAuthSettings::textFallsBackToTheBuiltInValue_data()
{
    // The column is a QVariant so that a missing entry, an invalid QVariant, differs from a stored
    // empty string, which is valid although empty.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absent") << QVariant() << QStringLiteral("built-in");
    QTest::newRow("empty") << QVariant(QString()) << QStringLiteral("built-in");
    QTest::newRow("set") << QVariant(QStringLiteral("my-client")) << QStringLiteral("my-client");
}

void TestOAuthSettings::textFallsBackToTheBuiltInValue()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);
    TestSettings sandbox;
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("gdapp/oauth/clientId"), stored);
    const OAuthSettings settings(QStringLiteral("gdapp"));
    QCOMPARE(settings.key(QStringLiteral("clientId")), QStringLiteral("gdapp/oauth/clientId"));
    QCOMPARE(settings.text(QStringLiteral("clientId"), QStringLiteral("built-in")), expected);
    // The service name is part of the key, so a client id stored for gdapp must not show up for
    // gdrive.
    QCOMPARE(OAuthSettings(QStringLiteral("gdrive")).text(QStringLiteral("clientId"), QStringLiteral("built-in")),
             QStringLiteral("built-in"));
}

void TestOAuthSettings::endpointAcceptsOnlySafeBases_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // This is the built-in base joined with the path, as the test passes them to endpoint(). A row
    // that expects it means that the stored base is not used.
    const QString builtIn = QStringLiteral("https://accounts.example.com/o/token");
    QTest::newRow("absent") << QString() << builtIn;
    QTest::newRow("https") << QStringLiteral("https://sso.example.org")
                           << QStringLiteral("https://sso.example.org/o/token");
    // The base ends with a slash and the path starts with one, yet the result has a single slash
    // between them and keeps "/base".
    QTest::newRow("https with a path") << QStringLiteral("https://sso.example.org/base/")
                                       << QStringLiteral("https://sso.example.org/base/o/token");
    // Plain http is accepted for the loopback hosts in this row and the next two, and the port is
    // kept.
    QTest::newRow("http on 127.0.0.1") << QStringLiteral("http://127.0.0.1:8123")
                                       << QStringLiteral("http://127.0.0.1:8123/o/token");
    QTest::newRow("http on localhost") << QStringLiteral("http://localhost:8123")
                                       << QStringLiteral("http://localhost:8123/o/token");
    QTest::newRow("http on [::1]") << QStringLiteral("http://[::1]:8123")
                                   << QStringLiteral("http://[::1]:8123/o/token");
    QTest::newRow("http elsewhere") << QStringLiteral("http://sso.example.org") << builtIn;
    QTest::newRow("http on a lookalike") << QStringLiteral("http://127.0.0.1.example.org") << builtIn;
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1") << builtIn;
    QTest::newRow("user info") << QStringLiteral("https://me:pw@sso.example.org") << builtIn;
    // The path is added at the end of the base, which leaves no place for a query.
    QTest::newRow("query") << QStringLiteral("https://sso.example.org/?x=1") << builtIn;
    QTest::newRow("not a URL") << QStringLiteral("::nonsense") << builtIn;
}

void TestOAuthSettings::endpointAcceptsOnlySafeBases()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    TestSettings sandbox;
    // An empty string in this table means that nothing is stored.
    if (!stored.isEmpty())
        QSettings().setValue(QStringLiteral("gdrive/oauth/accountsUrl"), stored);
    const QString builtIn = QStringLiteral("https://accounts.example.com/o/token");
    // A base that is set but refused must be reported with its full key, so that the user can find
    // the entry. A missing one is normal and expects no warning. The expression may match any part
    // of the message.
    if (!stored.isEmpty() && expected == builtIn)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("gdrive/oauth/accountsUrl")));
    const QUrl url = OAuthSettings(QStringLiteral("gdrive"))
                         .endpoint(QStringLiteral("accountsUrl"), QStringLiteral("https://accounts.example.com"),
                                   QStringLiteral("/o/token"));
    QCOMPARE(url.toString(), expected);
}

void TestOAuthSettings::readingWritesNothing()
{
    TestSettings sandbox;
    const OAuthSettings settings(QStringLiteral("hubic"));
    // The results are ignored on purpose: the calls matter only for what they might write. None of
    // the three keys is stored, so each call takes the fallback path.
    settings.text(QStringLiteral("clientSecret"), QStringLiteral("s"));
    settings.number(QStringLiteral("signInTimeLimit"), 300);
    settings.endpoint(QStringLiteral("apiUrl"), QStringLiteral("https://api.example.com"), QStringLiteral("/x"));
    QVERIFY(QSettings().allKeys().isEmpty());
    // Even an empty settings file would show that reading had written something.
    QVERIFY(!QFile::exists(sandbox.fileName()));
}

QTEST_GUILESS_MAIN(TestOAuthSettings)
#include "tst_oauthsettings.moc"
