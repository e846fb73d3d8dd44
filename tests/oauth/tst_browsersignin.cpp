// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "browsersignin.h"
#include "cloudfile.h"
#include "fakebrowser.h"
#include "fakehubicservice.h"
#include "fakeobjectstore.h"
#include "fakeoauthserver.h"
#include "filewritewatch.h"
#include "fixedports.h"
#include "googledrivebuild.h"
#include "logrecorder.h"
#include "messageboxlog.h"
#include "modalanswerer.h"
#include "o2settingsstore.h"
#include "oauthgoogle.h"
#include "oauthhubic.h"
#include "remoteserver.h"
#include "replyhandler.h"
#include "simplecrypt.h"
#include "testsettings.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

// Test rows carry a FakeHttpResponse as column data, and QTest::addColumn() and QFETCH need the
// type known to the meta-type system. The macro has to stand at global scope, outside the
// namespace below.
Q_DECLARE_METATYPE(FakeHttpResponse)

namespace {

// stored() and store() open O2SettingsStore with this text. They read and write the flow's own
// values, so it has to be the key text that the flow uses; otherwise the tests would compare text
// decrypted with another key.
const QString KeyText = QStringLiteral("K27R41T08W63");

// A flow of either service whose clock a test sets.
template<typename Flow>
class ClockedFlow : public Flow
{
public:
    // A template because the two flows are built from different things: OAuthGoogle from
    // MyDriveBuild, OAuthHubic from its scheme as a string.
    template<typename Description>
    ClockedFlow(const Description &description, const QDateTime *now)
        : Flow(description)
        , m_now(now)
    {
    }

protected:
    // An invalid date means the real clock. The pointer is read anew at every call, so a test can
    // assign m_now after the flow is made and the flow sees the new time at its next check.
    QDateTime currentDateTime() const override { return m_now->isValid() ? *m_now : Flow::currentDateTime(); }

private:
    // Not owned. It points at the m_now of the test object, which outlives the flows that the test
    // functions hold.
    const QDateTime *m_now;
};

// One service as these tests see it: its flow, its fakes, and where its
// sign-in receives the browser's answer.
class Service
{
public:
    virtual ~Service() = default;

    // Starts the fakes and points the service's settings at them.
    virtual bool listen() = 0;
    virtual FakeOAuthServer &oauth() = 0;
    // Makes the flow, which has not signed in.
    virtual std::unique_ptr<BrowserSignIn> makeFlow(const QDateTime *now) const = 0;
    // Makes the flow and signs it in, as its provider does.
    std::unique_ptr<BrowserSignIn> signIn(const QDateTime *now) const
    {
        // grant() returns when the sign-in has ended, well or badly. The flow is handed back
        // either way, so callers ask isSignedIn() for the outcome.
        std::unique_ptr<BrowserSignIn> flow = makeFlow(now);
        flow->grant();
        return flow;
    }
    // Also the prefix of the service's settings keys: "gdrive" gives "gdrive/token" and
    // "gdrive/oauth/signInTimeLimit".
    virtual QString scheme() const = 0;
    // The name as it stands in window titles and in the log line of a failed sign-in.
    virtual QString name() const = 0;
    // What the consent URL must ask for, compared with its decoded "scope" item in
    // signsInAgainAfterAFailure().
    virtual QString scope() const = 0;
    virtual quint16 port() const = 0;
    // The addresses where the receiver must listen, whatever this machine offers.
    // TestBrowserSignIn::receiverAddresses() takes out ::1 where there is no IPv6 loopback.
    virtual QList<QHostAddress> receiverAddresses() const = 0;
    virtual bool takesPkce() const = 0;
    // Token requests go to a port where nothing listens.
    virtual void refuseTokenRequests() = 0;
};

class GoogleService : public Service
{
public:
    bool listen() override
    {
        // The fake has to listen before its base URL is stored, and the URL has to be stored
        // before a flow is made and signs in.
        if (!m_oauth.listen(QStringLiteral("/o/oauth2/v2/auth"), QStringLiteral("/o/oauth2/token")))
            return false;
        setAccountsUrl(m_oauth.baseUrl());
        return true;
    }
    FakeOAuthServer &oauth() override { return m_oauth; }
    std::unique_ptr<BrowserSignIn> makeFlow(const QDateTime *now) const override
    {
        return std::make_unique<ClockedFlow<OAuthGoogle>>(MyDriveBuild, now);
    }
    QString scheme() const override { return QStringLiteral("gdrive"); }
    QString name() const override { return QStringLiteral("Google Drive"); }
    QString scope() const override { return QStringLiteral("https://www.googleapis.com/auth/drive.file"); }
    quint16 port() const override { return 5479; }
    QList<QHostAddress> receiverAddresses() const override { return {QHostAddress(QHostAddress::LocalHost)}; }
    bool takesPkce() const override { return true; }
    void refuseTokenRequests() override { setAccountsUrl(FakeOAuthServer::refusingUrl(QString())); }

private:
    void setAccountsUrl(const QUrl &url)
    {
        // This goes to the application's default settings. init() makes the TestSettings object
        // before it calls listen(), so the value lands in the test's own settings file.
        QSettings().setValue(QStringLiteral("gdrive/oauth/accountsUrl"), url.toString());
    }

    FakeOAuthServer m_oauth;
};

class HubicService : public Service
{
public:
    bool listen() override
    {
        // The store comes first because the hubiC fake works with it; if either cannot listen, no
        // URL is stored and init() fails.
        if (!m_store.listen() || !m_hubic.listen())
            return false;
        setApiUrl(m_hubic.apiUrl());
        return true;
    }
    FakeOAuthServer &oauth() override { return m_hubic.oauth(); }
    std::unique_ptr<BrowserSignIn> makeFlow(const QDateTime *now) const override
    {
        return std::make_unique<ClockedFlow<OAuthHubic>>(scheme(), now);
    }
    QString scheme() const override { return QStringLiteral("hubic"); }
    QString name() const override { return QStringLiteral("hubiC"); }
    QString scope() const override
    {
        return QStringLiteral("usage.r,account.r,getAllLinks.r,credentials.r,activate.w,links.drw");
    }
    quint16 port() const override { return 8080; }
    QList<QHostAddress> receiverAddresses() const override
    {
        // Both loopback addresses, unlike Google's single one. A port taken on either of them
        // therefore stops a hubiC sign-in, while ::1 does not matter to Google; takenPort() tests
        // both cases.
        return {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
    }
    bool takesPkce() const override { return false; }
    void refuseTokenRequests() override { setApiUrl(FakeOAuthServer::refusingUrl(QString())); }

private:
    void setApiUrl(const QUrl &url) { QSettings().setValue(QStringLiteral("hubic/oauth/apiUrl"), url.toString()); }

    // Keep this above m_hubic, which holds a pointer to it. Members are built in this order and
    // destroyed in reverse, so the store exists for as long as the hubiC fake does.
    FakeObjectStore m_store;
    FakeHubicService m_hubic{&m_store};
};

bool hasIPv6Loopback()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port, so a failure speaks of the address and not of a
    // port in use. The probe closes when the function returns.
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

bool isFree(const QHostAddress &address, quint16 port)
{
    // Binding is the test: the port is free if a second server can take it. The probe gives it up
    // again on return. On Unix, QTcpServer allows address reuse, so connections still in TIME_WAIT
    // do not make the port look taken.
    QTcpServer probe;
    return probe.listen(address, port);
}

// The addresses on which some socket of this machine listens at the port,
// as the system lists them.
QSet<QHostAddress> listeningAddresses(quint16 port)
{
    QSet<QHostAddress> addresses;
    // IPv4 and IPv6 sockets are listed in separate tables. A table that does not open is skipped,
    // as tcp6 is on a kernel without IPv6.
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 4 || fields.at(3) != "0A") // LISTEN
                continue;
            const QList<QByteArray> local = fields.at(1).split(':');
            if (local.value(1).toUShort(nullptr, 16) != port)
                continue;
            // Each 32-bit word of the address is written in host order.
            const QByteArray hex = local.value(0);
            QByteArray bytes;
            // Eight hex digits make one word: one word for IPv4, four for IPv6. "0100007F" becomes
            // the bytes 01 00 00 7F and, reversed, 7F 00 00 01, the network order of 127.0.0.1.
            // The words themselves keep their order; only the bytes within each are turned round.
            for (qsizetype word = 0; word < hex.size(); word += 8) {
                QByteArray raw = QByteArray::fromHex(hex.mid(word, 8));
                std::reverse(raw.begin(), raw.end());
                bytes.append(raw);
            }
            // QHostAddress takes an IPv4 address as a number in host order but an IPv6 address as
            // 16 bytes in network order, so only the first needs converting. A field of any other
            // length adds nothing.
            if (bytes.size() == 4)
                addresses.insert(QHostAddress(qFromBigEndian<quint32>(bytes.constData())));
            else if (bytes.size() == 16)
                addresses.insert(QHostAddress(reinterpret_cast<const quint8 *>(bytes.constData())));
        }
    }
    return addresses;
}

// A provider of the service's flow, as the host holds one. Its devices are
// of no matter here.
class TestProvider : public RemoteServerOf<BrowserSignIn>
{
public:
    // makeFlow returns a new flow that the provider then owns. That is why the caller releases its
    // unique_ptr, and why deleting the provider is expected to delete the flow.
    explicit TestProvider(std::function<BrowserSignIn *()> makeFlow)
        : RemoteServerOf(QStringLiteral("test"), "Test", QString(), nullptr)
        , m_makeFlow(std::move(makeFlow))
    {
    }

protected:
    BrowserSignIn *createFlow() override { return m_makeFlow(); }
    // No file is ever made, so the tests cannot tell from a file whether cloudFile() signed in;
    // they look at the flow instead.
    CloudFile *createFile(BrowserSignIn *, const QUrl &) override { return nullptr; }

private:
    std::function<BrowserSignIn *()> m_makeFlow;
};

QByteArray contentsOf(const QString &fileName)
{
    QFile file(fileName);
    // An unreadable file gives the same empty array as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The processes whose command line holds the text.
QStringList commandLinesHolding(const QByteArray &text)
{
    QStringList found;
    // The listing also has folders that are not processes. Their cmdline does not open, nor does
    // that of a process that has ended meanwhile, and both are passed over. Arguments are
    // separated by NUL bytes, so the text is found only within a single argument.
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &process : processes) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(process));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text))
            found.append(process);
    }
    return found;
}

// The files under the folders that hold the text and that another user
// could read.
QStringList filesOpenToOthersHolding(const QStringList &folders, const QByteArray &text,
                                     QDirIterator::IteratorFlags flags = QDirIterator::Subdirectories)
{
    QStringList found;
    for (const QString &folder : folders) {
        // Hidden files are listed too, since a private page or a settings copy could have a name
        // that starts with a dot. Subfolders are entered only with the Subdirectories flag.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, flags);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // Files over 1 MiB (1 << 20 bytes) are passed over unread, which keeps the search of
            // the temporary folder short.
            if (file.size() > (1 << 20) || !file.open(QIODevice::ReadOnly) || !file.readAll().contains(text))
                continue;
            // 077 covers every right of group and others, not just reading: 0600 & 077 is 0 and
            // passes, 0640 & 077 is 040 and is listed.
            if (FileWriteWatch::modeOf(path) & 077)
                found.append(path);
        }
    }
    return found;
}

// GET on the receiver as a browser would send the redirect; the status
// code of the answer, or -1.
int redirectTo(const QHostAddress &address, quint16 port, const QByteArray &query, QByteArray *page = nullptr)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(port);
    url.setPath(QStringLiteral("/"));
    url.setQuery(QString::fromLatin1(query));
    // The manager is declared before the reply so that the reply is destroyed first.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    // The receiver runs in this same thread. qWaitFor() keeps the event loop turning, without
    // which the receiver could not answer and the wait would always run out.
    if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, 5000))
        return -1;
    if (page)
        *page = reply->readAll();
    // If the connection failed there is no status attribute, and toInt() gives 0. A 0 is thus a
    // request that ended without an HTTP answer, and -1 one that did not end within 5 s.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Form items of a request body as a server reads them ("+" is a space).
QList<QPair<QString, QString>> formItems(const QByteArray &body)
{
    QList<QPair<QString, QString>> items;
    for (QByteArray item : body.split('&')) {
        // The plus signs go before the percent decoding. In the other order the "+" decoded from
        // %2B would become a space too: "a%2Bb+c" has to read "a+b c".
        item.replace('+', ' ');
        const qsizetype equal = item.indexOf('=');
        // Without a "=" the index is -1: the name comes out empty and the whole item becomes the
        // value.
        items.append({QUrl::fromPercentEncoding(item.left(equal)), QUrl::fromPercentEncoding(item.mid(equal + 1))});
    }
    return items;
}

QString formValue(const QByteArray &body, const QString &name)
{
    // The first item of that name wins. An absent name gives a null string, which compares equal
    // to an empty value.
    const auto items = formItems(body);
    for (const auto &item : items) {
        if (item.first == name)
            return item.second;
    }
    return QString();
}

} // namespace

// The sign-in that Google Drive and hubiC share, run for each service.
class TestBrowserSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs every test slot once for each row made here, and for each of the slot's own
    // rows within that. refreshOutcomes() has six rows, so it runs twelve times, with init() and
    // cleanup() around each run.
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs slots by name: the rows of a slot come from the one with the same name and
    // "_data" at its end. Renaming one means renaming the other.
    void refreshOutcomes_data();
    void refreshOutcomes();
    void unusableTokenReplyEndsAtOnce_data();
    void unusableTokenReplyEndsAtOnce();
    void tokenReplyMediaTypes_data();
    void tokenReplyMediaTypes();
    void tokenLifetime_data();
    void tokenLifetime();
    void storedTokenWithControlCharacter();
    void staleAnswerChangesNothing_data();
    void staleAnswerChangesNothing();
    void providerDeletedDuringSignIn_data();
    void providerDeletedDuringSignIn();
    void consentUrlStaysPrivate();
    void pkceOnEveryQt();
    void oneBrowserFallback();
    void refusal();
    void cancel();
    void timeLimit();
    void slowServerShowsCancelWindow_data();
    void slowServerShowsCancelWindow();
    void hugeTimeLimitIsALongOne();
    void takenPort_data();
    void takenPort();
    void missingBrowser();
    void reentrantGrant_data();
    void reentrantGrant();
    void renewalMargin_data();
    void renewalMargin();
    void signsInAgainAfterAFailure();
    void tokenRequestsStayOnTheirHost();
    void forgedRedirectWhileWaiting_data();
    void forgedRedirectWhileWaiting();
    void receiverListensOnItsAddressesOnly();
    void idleConnectionsDoNotDelayTheRedirect();
    void codeKeepsReservedCharacters();
    void firstTokenWriteKeepsFilePrivate();
    void unsafeSettingsKeepNoToken_data();
    void unsafeSettingsKeepNoToken();

private:
    // Gives "<absent>" for a key that is not in the settings. The tests can so tell a token never
    // written from one that was emptied.
    QString stored(const char *suffix) const;
    void store(const char *suffix, const QString &value) const;
    std::unique_ptr<BrowserSignIn> signIn() const { return m_service->signIn(&m_now); }
    // The QVERIFY macros in this helper and in failsAtOnceWithOneBox() return from the helper
    // only. The run is marked as failed, but the calling test goes on with its next line.
    void checkReceiverClosed() const;
    void failsAtOnceWithOneBox(QString *told) const;
    QList<QHostAddress> receiverAddresses() const;
    // The action runs inside the signIn() that the test calls next. Whatever it captures by
    // reference has to live until that call returns.
    void whileInBrowser(std::function<void(const QUrl &)> action);

    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<Service> m_service;
    std::unique_ptr<FakeBrowser> m_browser;
    // The time the flows see; invalid stands for the real clock. Flows hold its address, so a test
    // moves their time by assigning to it.
    QDateTime m_now;
    QTemporaryDir m_runtime; // the user's own runtime folder (0700)
};

void TestBrowserSignIn::initTestCase_data()
{
    QTest::addColumn<QString>("service");
    // init() chooses the Service by these strings. Any value other than "google" gets hubiC, so a
    // third service needs a branch there as well as a row here.
    QTest::newRow("google") << QStringLiteral("google");
    QTest::newRow("hubic") << QStringLiteral("hubic");
}

void TestBrowserSignIn::initTestCase()
{
    // The receivers use the fixed ports that Service::port() gives, 5479 and 8080. Another program
    // on one of them would make sign-ins fail for a reason that has nothing to do with the code
    // under test.
    KORVANEL_REQUIRE_FREE_PORTS(FixedPorts::Google | FixedPorts::Hubic);
    QVERIFY(m_runtime.isValid());
    // Qt takes its runtime location from this variable and wants a folder that only the user can
    // enter, which QTemporaryDir makes. consentUrlStaysPrivate() expects the browser's page below
    // it.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void TestBrowserSignIn::init()
{
    QFETCH_GLOBAL(QString, service);
    // The order matters: the settings have to be in place before listen() writes the service's URL
    // into them, and the fakes have to answer before a test signs in.
    m_settings = std::make_unique<TestSettings>();
    if (service == QLatin1String("google"))
        m_service = std::make_unique<GoogleService>();
    else
        m_service = std::make_unique<HubicService>();
    QVERIFY(m_service->listen());
    m_browser = std::make_unique<FakeBrowser>();
    // An earlier run may have moved the clock; an invalid date puts the flows back on the real
    // one.
    m_now = QDateTime();
}

void TestBrowserSignIn::cleanup()
{
    // The reverse of init(): the settings go last, so they are still the test's own while the
    // browser and the fakes are torn down.
    m_browser.reset();
    m_service.reset();
    m_settings.reset();
}

QString TestBrowserSignIn::stored(const char *suffix) const
{
    // A new store for each call reads what the settings hold now. For Google the suffix "/token"
    // gives the key "gdrive/token".
    return O2SettingsStore(KeyText).value(m_service->scheme() + QLatin1String(suffix), QStringLiteral("<absent>"));
}

void TestBrowserSignIn::store(const char *suffix, const QString &value) const
{
    // Tests store an empty "/refreshtoken" to send the next sign-in through the browser, since the
    // flow then has nothing to refresh with.
    O2SettingsStore(KeyText).setValue(m_service->scheme() + QLatin1String(suffix), value);
}

void TestBrowserSignIn::checkReceiverClosed() const
{
    const auto addresses = receiverAddresses();
    for (const QHostAddress &address : addresses) {
        QVERIFY2(isFree(address, m_service->port()), qPrintable(address.toString()));
    }
}

// Where the receiver can listen on this machine.
QList<QHostAddress> TestBrowserSignIn::receiverAddresses() const
{
    QList<QHostAddress> addresses = m_service->receiverAddresses();
    // Without IPv6 loopback a bind to ::1 fails whether or not the port is in use, so isFree()
    // would take it for occupied and redirectTo() could not connect.
    if (!hasIPv6Loopback())
        addresses.removeAll(QHostAddress(QHostAddress::LocalHostIPv6));
    return addresses;
}

// Runs action while the user is in the browser with the consent page, then
// the user agrees.
void TestBrowserSignIn::whileInBrowser(std::function<void(const QUrl &)> action)
{
    // With Ignore the browser reports the page it was given but does not load it, which leaves the
    // flow waiting. The later openUrl() call is recorded as well, so after this helper
    // openedUrls() holds the same URL twice.
    m_browser->setBehaviour(FakeBrowser::Ignore);
    connect(
        m_browser.get(), &FakeBrowser::opened, this,
        [this, action](const QUrl &url) {
            // The timer lets the flow's own call to open the browser return first. The action then
            // runs from the event loop of the flow's wait, with the receiver already listening.
            // The connection is single-shot because openUrl() below emits opened() again and would
            // otherwise start the action over.
            QTimer::singleShot(0, this, [this, action, url] {
                action(url);
                m_browser->setBehaviour(FakeBrowser::Follow);
                m_browser->openUrl(url);
            });
        },
        Qt::SingleShotConnection);
}

// A sign-in that fails at once: the user is told in one box, and nothing
// else shows. told: the box's text.
void TestBrowserSignIn::failsAtOnceWithOneBox(QString *told) const
{
    // The log and the answerer have to exist before signIn(), which does not return while a box is
    // open. The answerer presses OK; the log counts every box, including one nobody expected.
    MessageBoxLog boxes;
    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::Ok);
    QElapsedTimer timer;
    timer.start();
    const auto flow = signIn();
    // Less than the built-in second after which a slow sign-in shows its Cancel window, so the
    // single box counted below is the failure itself.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(answerer.done());
    QCOMPARE(answerer.seen().title, QStringLiteral("Connexion à %1 impossible").arg(m_service->name()));
    QCOMPARE(boxes.boxes().size(), 1);
    QVERIFY(!flow->isSignedIn());
    *told = answerer.seen().text;
}

void TestBrowserSignIn::refreshOutcomes_data()
{
    QTest::addColumn<FakeHttpResponse>("answer");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("browserOpenings");
    // What stored("/refreshtoken") must give afterwards. An empty string means that the key is
    // there but emptied, as after the 401; a key never written would read "<absent>".
    QTest::addColumn<QString>("refreshAfter");

    QTest::newRow("200") << FakeOAuthServer::goodTokens(QStringLiteral("access-2"), QStringLiteral("new-refresh"))
                         << false << true << 0 << QStringLiteral("new-refresh");
    // A reply that brings no new refresh token leaves the earlier one in use, so it must not be
    // overwritten with nothing.
    QTest::newRow("200 without a refresh token") << FakeOAuthServer::goodTokens(QStringLiteral("access-2"), QString())
                                                 << false << true << 0 << FakeOAuthServer::EarlierRefreshToken;
    // A rejected refresh token is dropped, and the browser signs in at once.
    QTest::newRow("400") << FakeOAuthServer::tokenError(400) << false << true << 1 << QStringLiteral("refresh-1");
    // The client itself is refused: a browser sign-in would be too.
    QTest::newRow("401") << FakeOAuthServer::tokenError(401, "invalid_client") << false << false << 0 << QString();
    // A failing server or network keeps it for the next try.
    QTest::newRow("500") << FakeHttpResponse::text("down", 500) << false << false << 0
                         << FakeOAuthServer::EarlierRefreshToken;
    // The response in this row is a filler: with refused set, the test points the service at a
    // dead port and queues nothing.
    QTest::newRow("refused") << FakeHttpResponse() << true << false << 0 << FakeOAuthServer::EarlierRefreshToken;
}

void TestBrowserSignIn::refreshOutcomes()
{
    QFETCH(FakeHttpResponse, answer);
    QFETCH(bool, refused);
    QFETCH(bool, signedIn);
    QFETCH(int, browserOpenings);
    QFETCH(QString, refreshAfter);

    // With a refresh token stored, the flow tries to renew first and goes to the browser only if
    // that token is rejected.
    store("/refreshtoken", FakeOAuthServer::EarlierRefreshToken);
    if (refused)
        m_service->refuseTokenRequests();
    else
        m_service->oauth().queueTokenResponse(answer);
    MessageBoxLog boxes;
    // In the 400 row the queued error answers the refresh. The code exchange after the browser
    // finds the queue empty and gets the fake's default tokens, hence "refresh-1" in that row.
    const auto flow = signIn();

    QCOMPARE(flow->isSignedIn(), signedIn);
    QCOMPARE(m_browser->openedUrls().size(), browserOpenings);
    QCOMPARE(stored("/refreshtoken"), refreshAfter);
    if (signedIn)
        QCOMPARE(stored("/token"), flow->token());
    else
        QCOMPARE(stored("/token"), QStringLiteral("<absent>"));
    // A quick refresh shows nothing; the browser brings its Cancel window.
    QCOMPARE(boxes.boxes().size(), browserOpenings);
}

void TestBrowserSignIn::unusableTokenReplyEndsAtOnce_data()
{
    QTest::addColumn<FakeHttpResponse>("answer");
    // Part of the message the user sees, which the test also looks for in the log line.
    QTest::addColumn<QString>("told");

    const QString noToken = QStringLiteral("ne contient pas de jeton d'accès");
    const QString unusable = QStringLiteral("contient un jeton inutilisable");
    QTest::newRow("no access token") << FakeHttpResponse::json("{\"token_type\":\"Bearer\"}") << noToken;
    // A number is not turned into the text "42": an access_token that is not a string counts as
    // none, with the same message as when it is left out.
    QTest::newRow("access token not a text") << FakeHttpResponse::json("{\"access_token\":42}") << noToken;
    QTest::newRow("text/json") << FakeHttpResponse::text("{\"access_token\":\"a\"}", 200, "text/json")
                               << QStringLiteral("d'un type inconnu");
    QTest::newRow("error beside a token")
        << FakeHttpResponse::json("{\"access_token\":\"a\",\"error\":\"invalid_grant\"}")
        << QStringLiteral("a refusé la demande : invalid_grant");
    QTest::newRow("form, last access token empty")
        << FakeHttpResponse::text("access_token=a&access_token=", 200, "application/x-www-form-urlencoded")
        << QStringLiteral("porte un membre plusieurs fois");
    // The doubled backslashes reach the reply as JSON escapes, and the parser turns them into a
    // real CR and LF. In a request header those would end the line and begin another header.
    QTest::newRow("CR LF in the access token")
        << FakeHttpResponse::json("{\"access_token\":\"a\\r\\nX-Injected: yes\"}") << unusable;
    QTest::newRow("LF in the refresh token")
        << FakeHttpResponse::json("{\"access_token\":\"a\",\"refresh_token\":\"r\\nX-Injected: yes\"}") << unusable;
    QTest::newRow("CR in the token type")
        << FakeHttpResponse::json("{\"access_token\":\"a\",\"token_type\":\"Bearer\\r\"}") << unusable;
}

// Replies that the flow could not take end the sign-in at once, with the
// box and a log line, and leave the stored tokens as they were.
void TestBrowserSignIn::unusableTokenReplyEndsAtOnce()
{
    QFETCH(FakeHttpResponse, answer);
    QFETCH(QString, told);

    store("/refreshtoken", FakeOAuthServer::EarlierRefreshToken);
    m_service->oauth().queueTokenResponse(answer);
    // This is a check too: Qt Test fails the run if no such warning comes. The service name and
    // the text go in with one arg() call, so a "%" in either is not taken for a placeholder. The
    // text is escaped to be matched literally.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(
            QStringLiteral("^Sign-in to %1 failed: .*%2").arg(m_service->name(), QRegularExpression::escape(told))));
    QString text;
    failsAtOnceWithOneBox(&text);
    QVERIFY2(text.contains(told), qPrintable(text));
    // The one request is the refresh. A second would mean that the flow had tried again, or had
    // gone on to the browser and exchanged a code.
    QCOMPARE(m_service->oauth().tokenRequests().size(), 1);
    QCOMPARE(stored("/refreshtoken"), FakeOAuthServer::EarlierRefreshToken);
    QCOMPARE(stored("/token"), QStringLiteral("<absent>"));
}

void TestBrowserSignIn::tokenReplyMediaTypes_data()
{
    QTest::addColumn<FakeHttpResponse>("answer");
    // The same JSON for both JSON rows, so they differ in nothing but the media type. In the form
    // row the lifetime arrives as text, and the test still expects a valid expiry.
    const QByteArray tokens = "{\"access_token\":\"access-2\",\"expires_in\":3600}";
    QTest::newRow("Application/JSON") << FakeHttpResponse::text(tokens, 200, "Application/JSON");
    QTest::newRow("with a charset") << FakeHttpResponse::text(tokens, 200, "application/json ; charset=UTF-8");
    QTest::newRow("form") << FakeHttpResponse::text("access_token=access-2&token_type=Bearer&expires_in=3600", 200,
                                                    "application/x-www-form-urlencoded");
}

// Media types compare as RFC 9110 has it: type and subtype in any case,
// parameters aside.
void TestBrowserSignIn::tokenReplyMediaTypes()
{
    QFETCH(FakeHttpResponse, answer);
    store("/refreshtoken", FakeOAuthServer::EarlierRefreshToken);
    m_service->oauth().queueTokenResponse(answer);
    MessageBoxLog boxes;
    const auto flow = signIn();
    QVERIFY(flow->isSignedIn());
    QCOMPARE(flow->token(), QStringLiteral("access-2"));
    QVERIFY(flow->tokenExpiry().isValid());
    QCOMPARE(boxes.boxes().size(), 0);
}

void TestBrowserSignIn::tokenLifetime_data()
{
    QTest::addColumn<QByteArray>("expiresIn");
    QTest::addColumn<qint64>("lifetime"); // -1: unknown

    QTest::newRow("an hour") << QByteArray("3600") << qint64(3600);
    QTest::newRow("an hour, as text") << QByteArray("\"3600\"") << qint64(3600);
    QTest::newRow("one second") << QByteArray("1") << qint64(1);
    // 10 × 365 × 86400 s, the longest lifetime still taken at its word.
    QTest::newRow("ten years") << QByteArray("315360000") << qint64(315360000);
    // Cut to 32 bits this would be 3600, an ordinary hour. The row shows that the range is checked
    // before any narrowing.
    QTest::newRow("2^32 + 3600") << QByteArray("4294970896") << qint64(-1);
    // One more than an int can hold; a plain conversion would make it negative.
    QTest::newRow("2^31") << QByteArray("2147483648") << qint64(-1);
    QTest::newRow("10^10") << QByteArray("10000000000") << qint64(-1);
    QTest::newRow("10^300") << QByteArray("1e300") << qint64(-1);
    QTest::newRow("zero") << QByteArray("0") << qint64(-1);
    QTest::newRow("negative") << QByteArray("-60") << qint64(-1);
    QTest::newRow("fraction") << QByteArray("3600.5") << qint64(-1);
    QTest::newRow("not a number") << QByteArray("\"soon\"") << qint64(-1);
}

// A lifetime outside 1 s to 10 years is unknown: the token is renewed at
// its first use, and no conversion wraps it into a plausible one.
void TestBrowserSignIn::tokenLifetime()
{
    QFETCH(QByteArray, expiresIn);
    QFETCH(qint64, lifetime);

    store("/refreshtoken", FakeOAuthServer::EarlierRefreshToken);
    // The bytes go into the JSON as they are, so a row chooses its type: 3600 is a number, "3600"
    // with its quotes a string.
    m_service->oauth().queueTokenResponse(
        FakeHttpResponse::json("{\"access_token\":\"access-1\",\"expires_in\":" + expiresIn + "}"));
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const auto flow = signIn();
    QVERIFY(flow->isSignedIn());
    if (lifetime > 0) {
        // The reference time was taken just before the sign-in, so the expiry may lie a little
        // later than the sum; ten seconds allow for a slow machine.
        QVERIFY(qAbs(before.addSecs(lifetime).secsTo(flow->tokenExpiry())) < 10);
        QCOMPARE(stored("/expires").toLongLong(), flow->tokenExpiry().toSecsSinceEpoch());
    } else {
        QVERIFY(flow->tokenExpiry().isNull());
        // An unknown lifetime is stored as an empty value, not left out: stored() would give
        // "<absent>" for a key never written.
        QCOMPARE(stored("/expires"), QString());
    }
    // A token with more than two minutes left is used without another request, while one of
    // unknown lifetime is renewed at this first check and makes the second. The one-second row
    // takes neither branch.
    if (lifetime > 120) {
        QVERIFY(flow->isAuthenticated());
        QCOMPARE(m_service->oauth().tokenRequests().size(), 1);
    } else if (lifetime < 0) {
        QVERIFY(flow->isAuthenticated());
        QCOMPARE(m_service->oauth().tokenRequests().size(), 2);
    }
}

// A stored token that could not go into a header as it is goes nowhere.
void TestBrowserSignIn::storedTokenWithControlCharacter()
{
    store("/token", QStringLiteral("t\r\nX-Injected: yes"));
    store("/refreshtoken", QStringLiteral("r\r\nX-Injected: yes"));
    const auto flow = signIn();
    QVERIFY(flow->isSignedIn());
    // Not refreshed with it: the browser signed in.
    QCOMPARE(m_browser->openedUrls().size(), 1);
    // The single request is the code exchange after the browser; a refresh with the stored token
    // would have been one more.
    QCOMPARE(m_service->oauth().tokenRequests().size(), 1);
    QVERIFY(!m_service->oauth().tokenRequests().at(0).body.contains("X-Injected"));
    // The fake's default token, not the stored one with the line break.
    QCOMPARE(flow->token(), QStringLiteral("access-1"));
}

void TestBrowserSignIn::staleAnswerChangesNothing_data()
{
    QTest::addColumn<FakeHttpResponse>("stale");
    // Taken for the new refresh's answer, the 503 would end it as failed; the 400 would drop the
    // refresh token and open the browser.
    QTest::newRow("503") << FakeHttpResponse::text("busy", 503);
    QTest::newRow("400") << FakeOAuthServer::tokenError(400);
}

// The user cancels a refresh that hangs and signs in again: the late
// answer of the cancelled one is not the new one's.
void TestBrowserSignIn::staleAnswerChangesNothing()
{
    QFETCH(FakeHttpResponse, stale);

    store("/refreshtoken", FakeOAuthServer::EarlierRefreshToken);
    // The cancel comes after a second; the stale answer at 2 s falls within
    // the new refresh, whose own answer comes after it.
    m_service->oauth().queueTokenResponse(stale.delayedBy(2000));
    // Counted from the first request: the Cancel window comes at about 1 s and is answered at
    // once, the new refresh starts, the stale answer falls due at 2 s, and this one at about 2.5
    // s.
    m_service->oauth().queueTokenResponse(
        FakeOAuthServer::goodTokens(QStringLiteral("access-2"), QStringLiteral("refresh-2")).delayedBy(1500));
    std::unique_ptr<BrowserSignIn> flow;
    {
        // The block ends the answerer's life before the second refresh. That one is slow enough to
        // show a Cancel window too, and nobody may press it.
        ModalAnswerer answerer;
        answerer.answerMessageBox(QMessageBox::Cancel);
        flow = signIn();
        QVERIFY(answerer.done());
    }
    QVERIFY(!flow->isSignedIn());

    MessageBoxLog boxes;
    // Starts the new refresh and waits for it; no separate grant() is needed after the cancelled
    // one.
    QVERIFY(flow->isAuthenticated());
    QCOMPARE(m_service->oauth().tokenRequests().size(), 2);
    QCOMPARE(flow->token(), QStringLiteral("access-2"));
    QCOMPARE(stored("/refreshtoken"), QStringLiteral("refresh-2"));
    QVERIFY(m_browser->openedUrls().isEmpty());
    // Only the Cancel window of the slow refresh.
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Connexion à %1").arg(m_service->name())});
}

void TestBrowserSignIn::providerDeletedDuringSignIn_data()
{
    QTest::addColumn<bool>("first");
    QTest::newRow("first sign-in") << true;
    QTest::newRow("a later sign-in") << false;
}

// The host deletes the provider while the user is in the browser: that
// sign-in ends there and then, and nothing of it comes up later.
void TestBrowserSignIn::providerDeletedDuringSignIn()
{
    QFETCH(bool, first);
    // One second: if the limit's timer outlived the sign-in, its box would appear within the wait
    // at the end of this test.
    QSettings().setValue(m_service->scheme() + QLatin1String("/oauth/signInTimeLimit"), 1);
    QPointer<BrowserSignIn> flow;
    // A raw pointer because the provider is deleted from within its own cloudFile() call below. It
    // owns the released flow, and the QPointers show when the two are gone.
    auto *provider = new TestProvider([this, &flow] {
        BrowserSignIn *made = m_service->makeFlow(&m_now).release();
        flow = made;
        return made;
    });
    const QPointer<TestProvider> alive(provider);
    if (!first) {
        provider->cloudFile(QUrl());
        QVERIFY(flow && flow->isSignedIn());
        // Without a refresh token, and with the clock at the moment of expiry, the next
        // cloudFile() has to sign in through the browser.
        store("/refreshtoken", QString());
        m_now = flow->tokenExpiry();
    }

    m_browser->clear();
    m_browser->setBehaviour(FakeBrowser::Ignore);
    QString page;
    connect(
        m_browser.get(), &FakeBrowser::opened, this,
        [&] {
            // The path is noted now, since the page is to be gone when cloudFile() returns. The
            // deletion waits for the event loop, so it happens during the flow's wait and not
            // inside the flow's call to the browser.
            page = m_browser->localPages().constLast().path;
            QTimer::singleShot(0, this, [provider] { delete provider; });
        },
        Qt::SingleShotConnection);
    MessageBoxLog boxes;
    QElapsedTimer timer;
    timer.start();
    // The provider is deleted while this call is on the stack. The call has to come back without
    // touching the provider or its flow.
    QVERIFY(!provider->cloudFile(QUrl()));
    QVERIFY(alive.isNull());
    QVERIFY(flow.isNull());
    // Under the time limit of one second, so the deletion ended the sign-in, not the limit.
    QVERIFY(timer.elapsed() < 1000);
    checkReceiverClosed();
    // Checked first because a file with an empty name does not exist either, which would let the
    // next line pass without a page.
    QVERIFY(!page.isEmpty());
    QVERIFY(!QFile::exists(page));
    QVERIFY(!QApplication::activeModalWidget());

    // Past the time limit, which ran from before the deletion: no box.
    QTimer pastTheLimit;
    pastTheLimit.setSingleShot(true);
    QSignalSpy passed(&pastTheLimit, &QTimer::timeout);
    // Starts after the sign-in, so a full second from here lies past the limit. The spy's wait
    // runs the event loop, in which a leftover timer would fire.
    pastTheLimit.start(1000);
    QVERIFY(passed.wait(5000));
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Connexion à %1").arg(m_service->name())});
    QVERIFY(!QApplication::activeModalWidget());
}

// Another local user reads every command line and every file open to them:
// the consent URL and its state are in none.
void TestBrowserSignIn::consentUrlStaysPrivate()
{
    QByteArray state;
    QStringList commandLines;
    QStringList openFiles;
    FakeBrowser::LocalPage page;
    // The searches have to run while the sign-in waits, as the page is removed when it ends.
    whileInBrowser([&](const QUrl &consent) {
        state = QUrlQuery(consent).queryItemValue(QStringLiteral("state")).toLatin1();
        commandLines = commandLinesHolding(state);
        page = m_browser->localPages().value(0);
        // The runtime and settings folders are searched with their subfolders. The shared
        // temporary folder is searched at its top level only, as other programs keep their own
        // trees there.
        openFiles = filesOpenToOthersHolding({m_runtime.path(), m_settings->path()}, state)
                    + filesOpenToOthersHolding({QDir::tempPath()}, state, QDirIterator::NoIteratorFlags);
        // The browser gets the path of a local page that leads on to the consent URL, so the URL
        // itself need not stand on a command line.
        QCOMPARE(page.forwardsTo, consent);
    });
    const auto flow = signIn();
    QVERIFY(flow->isSignedIn());
    // Gives weight to the two searches: a short state could match by chance, and an empty one
    // would match everything.
    QVERIFY(state.size() >= 32);
    QCOMPARE(commandLines, QStringList());
    QCOMPARE(openFiles, QStringList());
    // The browser was given a private page of the runtime folder.
    QCOMPARE(m_browser->localPages().size(), 1);
    QVERIFY(page.path.startsWith(m_runtime.path() + QLatin1Char('/')));
    // The modes are those recorded with the page when the browser was handed it; by now the file
    // is gone.
    QCOMPARE(page.mode, 0600u);
    QCOMPARE(page.folderMode & 077, 0u);
    // Gone with the sign-in.
    QVERIFY(!QFile::exists(page.path));
}

// PKCE (S256) where the service takes it, whatever Qt adds by itself.
void TestBrowserSignIn::pkceOnEveryQt()
{
    const auto flow = signIn();
    QVERIFY(flow->isSignedIn());
    const QUrlQuery consent(m_browser->openedUrls().at(0));
    QCOMPARE(m_service->oauth().tokenRequests().size(), 1);
    const QByteArray body = m_service->oauth().tokenRequests().at(0).body;
    if (!m_service->takesPkce()) {
        QVERIFY(!consent.hasQueryItem(QStringLiteral("code_challenge")));
        QVERIFY(!body.contains("code_verifier"));
        return;
    }
    const QString verifier = formValue(body, QStringLiteral("code_verifier"));
    // The length that RFC 7636 allows for a verifier.
    QVERIFY(verifier.size() >= 43 && verifier.size() <= 128);
    // The S256 challenge is the SHA-256 of the verifier in URL-safe base64 without padding. The 32
    // bytes of the hash give 43 characters, where ordinary base64 would add a "=" that the server
    // does not expect.
    const QByteArray challenge = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QCOMPARE(consent.queryItemValue(QStringLiteral("code_challenge")), QString::fromLatin1(challenge));
    QCOMPARE(consent.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));

    // Each sign-in has a verifier of its own.
    store("/refreshtoken", QString());
    // With no refresh token and the clock at the expiry, isAuthenticated() has to go through the
    // browser once more, which gives a second verifier to compare.
    m_now = flow->tokenExpiry();
    QVERIFY(flow->isAuthenticated());
    QCOMPARE(m_service->oauth().tokenRequests().size(), 2);
    QVERIFY(formValue(m_service->oauth().tokenRequests().at(1).body, QStringLiteral("code_verifier")) != verifier);
}

void TestBrowserSignIn::oneBrowserFallback()
{
    store("/refreshtoken", FakeOAuthServer::EarlierRefreshToken);
    // More errors than should be used: the first answers the refresh, the second the code exchange
    // after the browser. The third is there to fail a further attempt, which the count of two
    // requests below would show.
    for (int i = 0; i < 3; ++i)
        m_service->oauth().queueTokenResponse(FakeOAuthServer::tokenError(400));
    QElapsedTimer timer;
    timer.start();
    const auto flow = signIn();
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(!flow->isSignedIn());
    QCOMPARE(m_browser->openedUrls().size(), 1);
    QCOMPARE(m_service->oauth().tokenRequests().size(), 2);
    // Empty, not "<absent>": the rejected token was cleared, and the failed exchange brought no
    // other.
    QCOMPARE(stored("/refreshtoken"), QString());
}

void TestBrowserSignIn::refusal()
{
    m_service->oauth().setConsent(FakeOAuthServer::Refuse);
    MessageBoxLog boxes;
    const auto flow = signIn();
    QVERIFY(!flow->isSignedIn());
    QCOMPARE(m_browser->openedUrls().size(), 1);
    // A refusal comes back without a code, so there is nothing to exchange.
    QVERIFY(m_service->oauth().tokenRequests().isEmpty());
    QCOMPARE(stored("/token"), QStringLiteral("<absent>"));
    // The Cancel window while in the browser, and no more.
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Connexion à %1").arg(m_service->name())});

    // The next check signs in again, with a new state, and the user agrees.
    m_service->oauth().setConsent(FakeOAuthServer::Grant);
    // A flow whose last sign-in failed is not stuck: asking again starts a new one.
    QVERIFY(flow->isAuthenticated());
    QCOMPARE(m_browser->openedUrls().size(), 2);
    QVERIFY(QUrlQuery(m_browser->openedUrls().at(0)).queryItemValue(QStringLiteral("state"))
            != QUrlQuery(m_browser->openedUrls().at(1)).queryItemValue(QStringLiteral("state")));
}

void TestBrowserSignIn::cancel()
{
    m_browser->setBehaviour(FakeBrowser::Ignore);
    MessageBoxLog boxes;
    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::Cancel);
    QElapsedTimer timer;
    timer.start();
    const auto flow = signIn();
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(answerer.done());
    QVERIFY(!flow->isSignedIn());
    QCOMPARE(answerer.seen().title, QStringLiteral("Connexion à %1").arg(m_service->name()));
    QVERIFY(answerer.seen().text.contains(QLatin1String("navigateur")));
    QVERIFY(answerer.seen().buttons.testFlag(QMessageBox::Cancel));
    // One browser tab, one window.
    QCOMPARE(m_browser->openedUrls().size(), 1);
    QCOMPARE(boxes.boxes().size(), 1);
    QVERIFY(m_service->oauth().tokenRequests().isEmpty());
    QCOMPARE(stored("/token"), QStringLiteral("<absent>"));
    checkReceiverClosed();
}

void TestBrowserSignIn::timeLimit()
{
    QSettings().setValue(m_service->scheme() + QLatin1String("/oauth/signInTimeLimit"), 1);
    m_browser->setBehaviour(FakeBrowser::Ignore);
    MessageBoxLog boxes;
    // The Cancel window is left alone; the box that tells of the time limit
    // comes after it.
    ModalAnswerer cancelWindow;
    // The handler does nothing, which leaves the Cancel window open until the time limit closes
    // it.
    cancelWindow.answerWidget("QMessageBox", [](QWidget *) {});
    ModalAnswerer told;
    told.answerMessageBox(QMessageBox::Ok, 20000);
    QElapsedTimer timer;
    timer.start();
    const auto flow = signIn();
    // Coarse timers may fire a little early.
    QVERIFY(timer.elapsed() >= 900);
    QVERIFY(timer.elapsed() < 6000);
    QVERIFY(told.done());
    QCOMPARE(told.seen().icon, QMessageBox::Warning);
    QCOMPARE(told.seen().title, QStringLiteral("Connexion à %1 impossible").arg(m_service->name()));
    QVERIFY(told.seen().text.contains(QLatin1String("temps imparti")));
    // Ends once: one tab, the Cancel window and one warning.
    QCOMPARE(m_browser->openedUrls().size(), 1);
    QCOMPARE(boxes.boxes().size(), 2);
    QVERIFY(!flow->isSignedIn());
    QVERIFY(m_service->oauth().tokenRequests().isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
    checkReceiverClosed();
}

void TestBrowserSignIn::slowServerShowsCancelWindow_data()
{
    QTest::addColumn<int>("delay"); // -1: the built-in second
    QTest::addColumn<int>("earliest");
    QTest::addColumn<int>("latest");
    QTest::newRow("built-in delay") << -1 << 900 << 6000;
    // Both bounds lie under the built-in second, so the row fails if the delay set is ignored.
    QTest::newRow("delay set") << 200 << 150 << 900;
}

void TestBrowserSignIn::slowServerShowsCancelWindow()
{
    QFETCH(int, delay);
    QFETCH(int, earliest);
    QFETCH(int, latest);
    store("/refreshtoken", FakeOAuthServer::EarlierRefreshToken);
    // This answer does not come by itself, so only the Cancel button ends the sign-in.
    m_service->oauth().queueTokenResponse(FakeHttpResponse::hang());
    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::Cancel);
    QElapsedTimer timer;
    timer.start();
    const auto flow = m_service->makeFlow(&m_now);
    // The delay has to be set before grant(), which is why this test makes the flow itself and
    // does not call signIn().
    if (delay >= 0)
        flow->setCancelWindowDelay(delay);
    flow->grant();
    QVERIFY(answerer.done());
    QVERIFY(timer.elapsed() >= earliest);
    QVERIFY(timer.elapsed() < latest);
    QCOMPARE(answerer.seen().title, QStringLiteral("Connexion à %1").arg(m_service->name()));
    QCOMPARE(answerer.seen().text,
             QStringLiteral("Connexion à %1 en cours, veuillez patienter.").arg(m_service->name()));
    QVERIFY(!flow->isSignedIn());
    QVERIFY(m_browser->openedUrls().isEmpty());
    // Lets go of the request still held open in the fake.
    m_service->oauth().http().releaseHanging();
}

void TestBrowserSignIn::hugeTimeLimitIsALongOne()
{
    // More seconds than an int holds as milliseconds: a limit of weeks, not
    // one wrapped around to less than a second.
    QSettings().setValue(m_service->scheme() + QLatin1String("/oauth/signInTimeLimit"), 4294968);
    store("/refreshtoken", FakeOAuthServer::EarlierRefreshToken);
    // At 1.5 s this answer comes after those 704 ms, so a wrapped limit would have ended the
    // sign-in first. It also comes after the built-in second, so the Cancel window shows.
    m_service->oauth().queueTokenResponse(FakeOAuthServer::goodTokens().delayedBy(1500));
    MessageBoxLog boxes;
    QElapsedTimer timer;
    timer.start();
    const auto flow = signIn();
    QVERIFY(timer.elapsed() >= 1400);
    QVERIFY(flow->isSignedIn());
    // The Cancel window came and went by itself; nothing told of a time-out.
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Connexion à %1").arg(m_service->name())});
    QVERIFY(!QApplication::activeModalWidget());
}

void TestBrowserSignIn::takenPort_data()
{
    QTest::addColumn<QHostAddress>("taken");
    QTest::newRow("127.0.0.1") << QHostAddress(QHostAddress::LocalHost);
    QTest::newRow("::1") << QHostAddress(QHostAddress::LocalHostIPv6);
}

void TestBrowserSignIn::takenPort()
{
    QFETCH(QHostAddress, taken);
    QTcpServer other;
    // Only a failure on ::1 where there is no IPv6 loopback skips the row. Any other failure to
    // listen reaches the QVERIFY below, since the test means nothing unless the port is taken.
    if (!other.listen(taken, m_service->port()) && taken.protocol() == QAbstractSocket::IPv6Protocol
        && !hasIPv6Loopback())
        QSKIP("This machine has no IPv6 loopback.");
    QVERIFY(other.isListening());

    if (!m_service->receiverAddresses().contains(taken)) {
        // Not where the browser is sent: no matter.
        const auto flow = signIn();
        QVERIFY(flow->isSignedIn());
        return;
    }
    QString told;
    failsAtOnceWithOneBox(&told);
    // The message names the port, so the user can look for the program that holds it.
    QVERIFY(told.contains(QString::number(m_service->port())));
    QVERIFY(m_browser->openedUrls().isEmpty());
    // Neither address is held by the failed sign-in.
    other.close();
    checkReceiverClosed();
}

void TestBrowserSignIn::missingBrowser()
{
    m_browser->setBehaviour(FakeBrowser::Missing);
    QString told;
    failsAtOnceWithOneBox(&told);
    QCOMPARE(told, QStringLiteral("Le navigateur web n'a pas pu être ouvert."));
    // The receiver may already be listening when the browser fails to open, so this way out has to
    // close it as well.
    checkReceiverClosed();
}

void TestBrowserSignIn::reentrantGrant_data()
{
    QTest::addColumn<bool>("agree");
    QTest::newRow("the user agrees") << true;
    QTest::newRow("the user refuses") << false;
}

void TestBrowserSignIn::reentrantGrant()
{
    QFETCH(bool, agree);
    const auto flow = signIn();
    QVERIFY(flow->isSignedIn());
    // The first sign-in only brings the flow into its signed-in state; its records are cleared so
    // that the counts below are those of the second.
    m_browser->clear();
    m_service->oauth().clearRecords();

    // A sign-in in the browser; while the user is there, the application
    // asks again: that call waits for the same sign-in and takes its end.
    store("/refreshtoken", QString());
    m_service->oauth().setConsent(agree ? FakeOAuthServer::Grant : FakeOAuthServer::Refuse);
    m_browser->setBehaviour(FakeBrowser::Ignore);
    bool nestedAsked = false;
    // Starts as the opposite of what is expected, so a nested call that never ran cannot pass by
    // chance.
    bool nestedResult = !agree;
    connect(
        m_browser.get(), &FakeBrowser::opened, this,
        [&](const QUrl &consent) {
            // The first timer fires in the wait of the outer grant(). It queues the second timer
            // before it calls isAuthenticated(), which blocks; the second then fires in that
            // nested wait and lets the user answer. Queued after the call, it would come too late,
            // as both waits depend on that answer.
            QTimer::singleShot(0, this, [&, consent] {
                // Runs only in the wait of the nested call.
                QTimer::singleShot(0, this, [&, consent] {
                    m_browser->setBehaviour(FakeBrowser::Follow);
                    m_browser->openUrl(consent);
                });
                nestedResult = flow->isAuthenticated();
                nestedAsked = true;
            });
        },
        Qt::SingleShotConnection);
    MessageBoxLog boxes;
    // Called by name, as a slot. The flow lives in this thread, so the call is direct and returns
    // when the sign-in has ended. The token is still valid here: grant() signs in regardless,
    // where isAuthenticated() would have been content.
    QMetaObject::invokeMethod(flow.get(), "grant");
    QVERIFY(nestedAsked);
    QCOMPARE(nestedResult, agree);
    QCOMPARE(flow->isSignedIn(), agree);
    // One consent page, opened by the flow; the second record is the tab
    // the user then goes on with.
    QCOMPARE(m_browser->openedUrls().size(), 2);
    QCOMPARE(m_browser->openedUrls().at(1), m_browser->openedUrls().at(0));
    QCOMPARE(m_service->oauth().authorizationRequests().size(), 1);
    QCOMPARE(m_service->oauth().tokenRequests().size(), agree ? 1 : 0);
    // The nested call shows no Cancel window of its own.
    QCOMPARE(boxes.boxes().size(), 1);
}

void TestBrowserSignIn::renewalMargin_data()
{
    QTest::addColumn<int>("secondsBeforeExpiry");
    QTest::addColumn<bool>("renews");
    QTest::newRow("an hour") << 3600 << false;
    // The two rows at 61 s and 60 s fix the margin: a token with exactly 60 s left is already
    // renewed.
    QTest::newRow("61 s") << 61 << false;
    QTest::newRow("60 s") << 60 << true;
    QTest::newRow("30 s") << 30 << true;
    QTest::newRow("expired 30 s ago") << -30 << true;
}

void TestBrowserSignIn::renewalMargin()
{
    QFETCH(int, secondsBeforeExpiry);
    QFETCH(bool, renews);

    store("/refreshtoken", FakeOAuthServer::EarlierRefreshToken);
    const auto flow = signIn();
    QCOMPARE(m_service->oauth().tokenRequests().size(), 1);
    const QDateTime expiry = flow->tokenExpiry();
    QVERIFY(expiry.isValid());

    // Queued only after the first sign-in, which took the default "access-1". In the rows that do
    // not renew it stays in the queue unused.
    m_service->oauth().queueTokenResponse(FakeOAuthServer::goodTokens(QStringLiteral("access-2")));
    // A negative number of seconds puts the clock after the expiry: -30 gives expiry + 30 s.
    m_now = expiry.addSecs(-secondsBeforeExpiry);
    QVERIFY(flow->isAuthenticated());
    QCOMPARE(m_service->oauth().tokenRequests().size(), renews ? 2 : 1);
    QCOMPARE(flow->token(), renews ? QStringLiteral("access-2") : QStringLiteral("access-1"));
    QVERIFY(m_browser->openedUrls().isEmpty());
}

// A failed token reply must not leave the flow unable to sign in again,
// and a token reply's own scope must not replace the service's.
void TestBrowserSignIn::signsInAgainAfterAFailure()
{
    store("/refreshtoken", FakeOAuthServer::EarlierRefreshToken);
    m_service->oauth().queueTokenResponse(FakeHttpResponse::text("down", 500));
    const auto flow = signIn();
    QVERIFY(!flow->isSignedIn());

    // The reply names a scope other than the service's. The browser sign-in further down must not
    // have picked it up.
    m_service->oauth().queueTokenResponse(
        FakeHttpResponse::json("{\"access_token\":\"access-1\",\"expires_in\":3600,\"scope\":\"openid email\"}"));
    QVERIFY(flow->isAuthenticated());
    QCOMPARE(m_service->oauth().tokenRequests().size(), 2);
    QVERIFY(m_browser->openedUrls().isEmpty());

    // The stored refresh token is now rejected: the browser sign-in still asks
    // for the service's scope.
    m_service->oauth().queueTokenResponse(FakeOAuthServer::tokenError(400));
    // grant() renews although the token is still valid; isAuthenticated() would have sent no
    // request. The queued 400 then turns the renewal into a browser sign-in.
    QMetaObject::invokeMethod(flow.get(), "grant");
    QCOMPARE(m_browser->openedUrls().size(), 1);
    // The scope is percent-encoded in the URL, so it is decoded in full before it is compared with
    // the plain text.
    QCOMPARE(QUrlQuery(m_browser->openedUrls().at(0)).queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
             m_service->scope());
    QVERIFY(flow->isSignedIn());
}

void TestBrowserSignIn::tokenRequestsStayOnTheirHost()
{
    FakeHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    // Whoever asks here gets good tokens, so a flow that followed the redirect would end up signed
    // in.
    elsewhere.setFallback([](const FakeHttpRequest &) { return FakeOAuthServer::goodTokens(); });
    store("/refreshtoken", FakeOAuthServer::EarlierRefreshToken);
    // A 307 asks the client to repeat the same POST with the same body, and that body carries the
    // refresh token.
    m_service->oauth().queueTokenResponse(FakeHttpResponse::empty(307).withHeader(
        "Location", elsewhere.baseUrl().resolved(QUrl(QStringLiteral("/token"))).toEncoded()));

    const auto flow = signIn();
    QCOMPARE(m_service->oauth().tokenRequests().size(), 1);
    QVERIFY(elsewhere.requests().isEmpty());
    QVERIFY(!flow->isSignedIn());
    QCOMPARE(stored("/token"), QStringLiteral("<absent>"));
    QCOMPARE(stored("/refreshtoken"), FakeOAuthServer::EarlierRefreshToken);
}

void TestBrowserSignIn::forgedRedirectWhileWaiting_data()
{
    QTest::addColumn<QByteArray>("query"); // STATE: the sign-in's own
    QTest::addColumn<QString>("told");

    const QString noSignIn = QStringLiteral("ne correspond à aucune connexion");
    // The real state with one character more, so a comparison of the beginning alone would let it
    // through.
    QTest::newRow("guessed state") << QByteArray("code=forged&state=STATEx") << noSignIn;
    QTest::newRow("no state") << QByteArray("code=forged") << noSignIn;
    QTest::newRow("two states") << QByteArray("code=forged&state=STATE&state=other")
                                << QStringLiteral("plusieurs valeurs de « state »");
    QTest::newRow("two codes") << QByteArray("code=forged&code=other&state=STATE")
                               << QStringLiteral("plusieurs valeurs de « code »");
    QTest::newRow("no code") << QByteArray("state=STATE") << QStringLiteral("ni code ni erreur");
}

// Refused at once, the browser told why; the user's own answer still
// gets through.
void TestBrowserSignIn::forgedRedirectWhileWaiting()
{
    QFETCH(QByteArray, query);
    QFETCH(QString, told);
    const QList<QHostAddress> addresses = receiverAddresses();
    QList<int> answers;
    QStringList pages;
    whileInBrowser([&](const QUrl &url) {
        const QByteArray state = QUrlQuery(url).queryItemValue(QStringLiteral("state")).toLatin1();
        for (const QHostAddress &address : addresses) {
            QByteArray page;
            // replace() works on a copy and minds case, so "state=" stays and only the capital
            // STATE gives way to the sign-in's own value.
            answers.append(redirectTo(address, m_service->port(), QByteArray(query).replace("STATE", state), &page));
            pages.append(QString::fromUtf8(page));
        }
    });
    const auto flow = signIn();
    // One 400 for each address tried. The round brackets make a list of that many entries; braces
    // would make a list of two numbers.
    QCOMPARE(answers, QList<int>(addresses.size(), 400));
    for (const QString &page : std::as_const(pages))
        QVERIFY2(page.contains(told.toHtmlEscaped()), qPrintable(page));
    QVERIFY(flow->isSignedIn());
    QCOMPARE(m_service->oauth().tokenRequests().size(), 1);
    // The code sent on is the one the server gave out, not "forged".
    QCOMPARE(formValue(m_service->oauth().tokenRequests().at(0).body, QStringLiteral("code")),
             m_service->oauth().code());
}

void TestBrowserSignIn::receiverListensOnItsAddressesOnly()
{
    // Shows that the port is quiet before the sign-in, so what is found during it belongs to the
    // receiver.
    QVERIFY(listeningAddresses(m_service->port()).isEmpty());
    const QList<QHostAddress> expected = receiverAddresses();
    QSet<QHostAddress> whileWaiting;
    whileInBrowser([&](const QUrl &) { whileWaiting = listeningAddresses(m_service->port()); });
    const auto flow = signIn();
    QVERIFY(flow->isSignedIn());
    QCOMPARE(whileWaiting, QSet<QHostAddress>(expected.cbegin(), expected.cend()));
    QVERIFY(listeningAddresses(m_service->port()).isEmpty());
}

// Other programs holding connections open, some with half a request, do
// not keep the browser's redirect waiting.
void TestBrowserSignIn::idleConnectionsDoNotDelayTheRedirect()
{
    const QList<QHostAddress> addresses = receiverAddresses();
    // Holds the sockets until the test ends, so that the connections stay open throughout the
    // redirect.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    int connected = 0;
    qint64 servedMs = -1;
    m_browser->setBehaviour(FakeBrowser::Ignore);
    connect(
        m_browser.get(), &FakeBrowser::opened, this,
        [&](const QUrl &consent) {
            QTimer::singleShot(0, this, [&, consent] {
                for (const QHostAddress &address : addresses) {
                    // Four times the handler's limit for each address, so the receiver has to deal
                    // with more connections than it keeps at once.
                    for (int i = 0; i < 4 * AppReplyHandler::MaxConnections; ++i) {
                        auto socket = std::make_unique<QTcpSocket>();
                        socket->connectToHost(address, m_service->port());
                        // The receiver runs meanwhile and takes it.
                        if (QTest::qWaitFor([&socket] { return socket->state() == QAbstractSocket::ConnectedState; },
                                            2000))
                            ++connected;
                        // Every other socket sends the start of a request line and stops there;
                        // the rest send nothing.
                        if (i % 2)
                            socket->write("GET /?state=");
                        idle.push_back(std::move(socket));
                    }
                }
                QElapsedTimer timer;
                timer.start();
                // The timer starts when the idle connections are already in place, and is copied
                // into the handler because this function has returned by the time the page loads.
                // Only a 200 counts as served.
                connect(m_browser.get(), &FakeBrowser::pageLoaded, this, [&, timer](const QUrl &, int status) {
                    if (status == 200)
                        servedMs = timer.elapsed();
                });
                m_browser->setBehaviour(FakeBrowser::Follow);
                m_browser->openUrl(consent);
            });
        },
        Qt::SingleShotConnection);
    const auto flow = signIn();
    // Had some connections failed, the receiver would have been under less load than the test
    // means to give.
    QCOMPARE(connected, int(idle.size()));
    QVERIFY(flow->isSignedIn());
    QVERIFY2(servedMs >= 0 && servedMs < 1000, qPrintable(QString::number(servedMs)));
}

// Qt re-encodes the code before 6.8 and sends it as received from 6.8 on:
// either way the token server reads the code the browser brought.
void TestBrowserSignIn::codeKeepsReservedCharacters()
{
    m_service->oauth().setCode(QStringLiteral("c/d+e=f g"));
    const auto flow = signIn();
    QVERIFY(flow->isSignedIn());
    QCOMPARE(m_service->oauth().tokenRequests().size(), 1);
    const QByteArray body = m_service->oauth().tokenRequests().at(0).body;
    // formValue() reads a bare "+" as a space, so a code sent without encoding would come out as
    // "c/d e=f g" and fail.
    QCOMPARE(formValue(body, QStringLiteral("code")), QStringLiteral("c/d+e=f g"));
    // Checks the encoding itself: "/" is %2F, "+" is %2B, "=" is %3D and the space is %20. A code
    // encoded twice would have %252F here.
    QVERIFY2(body.contains("code=c%2Fd%2Be%3Df%20g"), body.constData());
}

// The host's settings file exists and others may read it: the first tokens
// of a sign-in never go into a file readable by others, not even the copy
// that the settings write first.
void TestBrowserSignIn::firstTokenWriteKeepsFilePrivate()
{
    // With this mask, files made in the ordinary way come out as 0644, so a private mode must be
    // the doing of the code under test. The guard restores the mask even when a QVERIFY leaves the
    // function early.
    const mode_t previousMask = ::umask(022);
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
    const QString fileName = m_settings->fileName();
    // listen() has already stored the service's URL; sync() writes it out, so the file exists
    // before its mode is changed.
    QSettings().sync();
    QVERIFY(QFile::exists(fileName));
    QVERIFY(::chmod(QFile::encodeName(fileName).constData(), 0644) == 0);

    // Begins before the sign-in so that it also sees files that exist only for a moment, which the
    // mode check at the end could not.
    const FileWriteWatch watch(m_settings->path());
    const auto flow = signIn();
    QVERIFY(flow->isSignedIn());
    // Shows that the watch saw tokens being written at all; without this the empty list in the
    // next line would prove nothing.
    QVERIFY(!watch.writesHolding("token=").isEmpty());
    QCOMPARE(watch.writesOpenToOthers("token="), QStringList());
    QCOMPARE(FileWriteWatch::modeOf(fileName), 0600u);
}

void TestBrowserSignIn::unsafeSettingsKeepNoToken_data()
{
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("why");
    QTest::newRow("settings file is a link") << true << QStringLiteral("is a link");
    QTest::newRow("folder writable by others") << false << QStringLiteral("others can write in the folder");
}

// The sign-in holds for the run; no token goes to, or comes from, settings
// that others could change.
void TestBrowserSignIn::unsafeSettingsKeepNoToken()
{
    QFETCH(bool, link);
    QFETCH(QString, why);
    const QString fileName = m_settings->fileName();
    const QString folder = QFileInfo(fileName).path();
    QSettings().sync();
    QVERIFY(QFile::exists(fileName));
    const QString target = m_settings->path() + QLatin1String("/own.conf");
    if (link) {
        // The user's own file, with the settings in it, named by a link.
        QVERIFY(QFile::rename(fileName, target));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
        QVERIFY(QFile::link(target, fileName));
    } else {
        // A token planted there would sign in to its planter's account.
        QSettings().setValue(m_service->scheme() + QLatin1String("/refreshtoken"),
                             SimpleCrypt(0).encryptToString(QStringLiteral("planted")));
        QSettings().sync();
        // The mode changes after the sync, so the planted token is already in the file when the
        // folder becomes writable by others.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    }
    const QByteArray before = link ? contentsOf(target) : QByteArray();

    LogRecorder log;
    const auto flow = signIn();
    QVERIFY(flow->isSignedIn());
    // The browser was needed, so the flow did not renew with a token found in the settings.
    QCOMPARE(m_browser->openedUrls().size(), 1);
    for (const FakeHttpRequest &request : m_service->oauth().tokenRequests())
        QVERIFY(!request.body.contains("planted"));
    bool warned = false;
    // The warning has to give the reason that fits the row; a general one would not do.
    for (const LogRecorder::Entry &entry : log.entries())
        warned |= entry.type == QtWarningMsg && entry.text.contains(QLatin1String("was not stored"))
                  && entry.text.contains(why);
    QVERIFY(warned);
    QVERIFY(!QSettings().contains(m_service->scheme() + QLatin1String("/token")));
    if (link) {
        // The link is still a link: the settings were not replaced by a file of their own, which
        // would have cut the user's file off.
        QVERIFY(QFileInfo(fileName).isSymLink());
        QCOMPARE(FileWriteWatch::modeOf(target), 0644u);
        QCOMPARE(contentsOf(target), before);
    }
}

// The message boxes are widgets, so the tests need the QApplication that this macro makes when Qt
// Widgets is in use. The .moc file is included below because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_MAIN(TestBrowserSignIn)
#include "tst_browsersignin.moc"
