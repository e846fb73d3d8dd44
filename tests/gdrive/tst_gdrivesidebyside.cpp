// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloudfile.h"
#include "fakebrowser.h"
#include "fakegoogle.h"
#include "fixedports.h"
#include "o2settingsstore.h"
#include "serverinterface.h"
#include "testhost.h"
#include "testsettings.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// Passed to O2SettingsStore to read the stored refresh tokens back, so it has to be the key they
// were written with.
const char KeyText[] = "K27R41T08W63";

// The probe goes out of scope on return and closes its socket, so the check does not itself keep
// the port taken. The answer holds only for the moment of the call.
bool redirectPortIsFree()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 5479);
}

// Interface identifier and class name are the same for both plug-ins, so the name argument alone
// picks the build.
ServerInterface *loadBuild(const char *name)
{
    return TestHost::loadAs<ServerInterface>(QLatin1String(name), QStringLiteral("org.korvanel.googleinterface"),
                                             QStringLiteral("GoogleDriveServer"));
}

} // namespace

// The two Drive plug-ins loaded in one host, each signing in in the browser.
class TestSideBySide : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slots in the order declared here. eachSignsInOnItsOwn() counts browser
    // pages from zero, so no slot before it may ask for a cloud file.
    void initTestCase();
    void bothLoad();
    void eachSignsInOnItsOwn();
    void eachKeepsToItsSpace();

private:
    // Declared first, so destroyed last: the fake service outlives the browser and the settings.
    FakeGoogle m_google;
    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<FakeBrowser> m_browser;
    ServerInterface *m_app = nullptr;
    ServerInterface *m_files = nullptr;
};

// The surroundings go up before the plug-ins are loaded: the service listens, settings and browser
// exist, and both schemes are configured.
void TestSideBySide::initTestCase()
{
    KORVANEL_REQUIRE_FREE_PORTS(FixedPorts::Google);
    QVERIFY(m_google.listen());
    m_settings = std::make_unique<TestSettings>();
    m_browser = std::make_unique<FakeBrowser>();
    m_google.configure(QStringLiteral("gdapp"));
    m_google.configure(QStringLiteral("gdrive"));
    m_app = loadBuild("gdriveapp");
    m_files = loadBuild("gdrivefiles");
    // When these checks fail, Qt Test skips the remaining slots, which is why they use both
    // pointers without testing them.
    QVERIFY(m_app);
    QVERIFY(m_files);
}

void TestSideBySide::bothLoad()
{
    // Both builds share a class name, so a loader that handed out the first one twice would be
    // caught here.
    QVERIFY(m_app != m_files);
    QCOMPARE(m_app->providerScheme(), QStringLiteral("gdapp"));
    QCOMPARE(m_files->providerScheme(), QStringLiteral("gdrive"));
    QCOMPARE(m_app->providerName(), QStringLiteral("Google Drive (Privé QKorvanel)"));
    QCOMPARE(m_files->providerName(), QStringLiteral("Google Drive (Mon Drive)"));
    QVERIFY(!m_app->providerIcon().isNull());
    QVERIFY(!m_files->providerIcon().isNull());
}

// The first cloudFile() call of a build starts its sign-in, so the page count goes from 0 to 1 for
// the first build and to 2 for the second.
void TestSideBySide::eachSignsInOnItsOwn()
{
    // The two sign-ins take the same port in turn, so it must be free before the first, between
    // them and after the second.
    QVERIFY(redirectPortIsFree());
    std::unique_ptr<CloudFile> app(m_app->cloudFile(QUrl(QStringLiteral("gdapp:/compte.cla"))));
    QVERIFY(app);
    QCOMPARE(m_browser->openedUrls().size(), 1);
    // The receiver let the port go when its sign-in ended.
    QVERIFY(redirectPortIsFree());

    std::unique_ptr<CloudFile> files(m_files->cloudFile(QUrl(QStringLiteral("gdrive:/compte.cla"))));
    QVERIFY(files);
    QCOMPARE(m_browser->openedUrls().size(), 2);
    QVERIFY(redirectPortIsFree());

    // The pages are in order of sign-in: index 0 belongs to m_app, index 1 to m_files. The scope
    // is itself a URL, hence the full decoding before it is compared.
    const QUrlQuery first(m_browser->openedUrls().at(0));
    const QUrlQuery second(m_browser->openedUrls().at(1));
    QCOMPARE(first.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
             QStringLiteral("https://www.googleapis.com/auth/drive.appfolder"));
    QCOMPARE(second.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
             QStringLiteral("https://www.googleapis.com/auth/drive.file"));

    O2SettingsStore store{QLatin1String(KeyText)};
    // Both tokens read "refresh-1", so the value cannot tell the builds apart. What is checked is
    // that each scheme has an entry under its own prefix.
    QCOMPARE(store.value(QStringLiteral("gdapp/refreshtoken"), QString()), QStringLiteral("refresh-1"));
    QCOMPARE(store.value(QStringLiteral("gdrive/refreshtoken"), QString()), QStringLiteral("refresh-1"));

    // Signed in, both hand out devices without a new sign-in.
    m_google.clearRecords();
    // The temporary unique_ptr deletes the device at the end of the statement. Only the absence of
    // token requests and a page count still at 2 matter afterwards.
    QVERIFY(std::unique_ptr<CloudFile>(m_app->cloudFile(QUrl(QStringLiteral("gdapp:/x")))));
    QVERIFY(std::unique_ptr<CloudFile>(m_files->cloudFile(QUrl(QStringLiteral("gdrive:/x")))));
    QVERIFY(m_google.oauth().tokenRequests().isEmpty());
    QCOMPARE(m_browser->openedUrls().size(), 2);
}

void TestSideBySide::eachKeepsToItsSpace()
{
    // Drops the earlier requests, so that the two listings counted below come from the two writes.
    m_google.clearRecords();
    // Same path but different content, so a file that landed in the other build's space would
    // show.
    const QList<std::pair<ServerInterface *, QByteArray>> builds{{m_app, "privé"}, {m_files, "mon drive"}};
    for (const auto &[server, content] : builds) {
        std::unique_ptr<CloudFile> file(
            server->cloudFile(QUrl(server->providerScheme() + QLatin1String(":/compte.cla"))));
        QVERIFY(file);
        QVERIFY(file->open(QIODevice::WriteOnly));
        file->write(content);
        QVERIFY(file->flush());
    }
    const QList<FakeGoogle::Entry> inApp = m_google.entriesNamed(QStringLiteral("appDataFolder"),
                                                                 QStringLiteral("compte.cla"));
    const QList<FakeGoogle::Entry> inDrive = m_google.entriesNamed(QStringLiteral("root"),
                                                                   QStringLiteral("compte.cla"));
    // Exactly one entry in each place: neither build may write a second copy or leave one in the
    // other's folder.
    QCOMPARE(inApp.size(), 1);
    QCOMPARE(inDrive.size(), 1);
    QCOMPARE(inApp.at(0).content, QByteArray("privé"));
    QCOMPARE(inDrive.at(0).content, QByteArray("mon drive"));

    const QList<FakeHttpRequest> listings = m_google.listingRequests();
    QCOMPARE(listings.size(), 2);
    // The listings follow the order of builds. The trailing ampersand pins the whole value, so a
    // longer space name would not match.
    QVERIFY(listings.at(0).rawQuery().startsWith("spaces=appDataFolder&"));
    QVERIFY(listings.at(1).rawQuery().startsWith("spaces=drive&"));

    // And each reads its own back.
    for (const auto &[server, content] : builds) {
        // A new device, so the content does not come from the object that wrote it.
        std::unique_ptr<CloudFile> file(
            server->cloudFile(QUrl(server->providerScheme() + QLatin1String(":/compte.cla"))));
        QVERIFY(file->open(QIODevice::ReadOnly));
        QCOMPARE(file->readAll(), content);
    }
}

QTEST_MAIN(TestSideBySide)
#include "tst_gdrivesidebyside.moc"
