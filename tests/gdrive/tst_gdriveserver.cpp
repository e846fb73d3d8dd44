// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloudfile.h"
#include "dialogwalk.h"
#include "expectedbuild.h"
#include "fakegoogle.h"
#include "fixedports.h"
#include "modalanswerer.h"
#include "refreshsandbox.h"
#include "serverinterface.h"
#include "testhost.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// Asked again at each call because the build under test changes from row to row; a static copy
// would keep the scheme of the first build for the second one.
QString scheme()
{
    return QLatin1String(expected().scheme);
}

QString rootId()
{
    return QLatin1String(expected().rootId);
}

const QString FolderType = QLatin1String(FakeGoogle::FolderType);

// DecodedMode takes the path as it is typed: in "/a/100% + sûr.cla" the "%" is a plain character,
// where a tolerant parse could read it as the start of an escape. Spaces and accents need no care
// from the tests either.
QUrl urlOf(const QString &path)
{
    QUrl url;
    url.setScheme(scheme());
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

// "METHOD path" of each request, the query left out.
QStringList methodsOf(const QList<FakeHttpRequest> &requests)
{
    // The result holds bare methods such as "POST", in the order of the requests given. Tests that
    // care about the path or the query compare requestLine() as well.
    QStringList methods;
    for (const FakeHttpRequest &request : requests)
        methods.append(QString::fromLatin1(request.method));
    return methods;
}

// Everything before the first line break of the head, such as "GET /drive/v3/files/ID?alt=media
// HTTP/1.1", so a comparison covers method, path, query and protocol at once.
QByteArray requestLine(const FakeHttpRequest &request)
{
    return request.head.left(request.head.indexOf("\r\n"));
}

// The headers that the back-end sets, as "Name: value" lines, sorted; those
// that Qt adds to every request (with its default user agent) are left out.
QList<QByteArray> ownHeaders(const FakeHttpRequest &request)
{
    // Written in lower case because names are lowered before the lookup; header names have no
    // fixed case in HTTP.
    static const QList<QByteArray> qtHeaders{"host", "connection", "accept-encoding", "accept-language"};
    QList<QByteArray> lines;
    for (const auto &[name, value] : request.headers) {
        // A user agent is dropped only when it starts like Qt's default one. "User-Agent:
        // QKorvanel" therefore stays in the result, and the tests can tell which requests set it.
        const bool qtAgent = name.toLower() == "user-agent" && value.startsWith("Mozilla/");
        if (!qtHeaders.contains(name.toLower()) && !qtAgent)
            lines.append(name + ": " + value);
    }
    // The order on the wire is not checked. Expected lists must be written in sorted order,
    // "Authorization" before "Content-Length" before "Content-Type" before "User-Agent", or an
    // equal set of headers would still fail.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Adds just the braces and the last line break. The members must bring their own four-space
// indent, the commas between them and a line break at the end.
QByteArray indentedJson(const QByteArray &members)
{
    return "{\n" + members + "}\n";
}

// The indented metadata of a new file or folder, as the back-end writes it.
QByteArray resourceJson(const QByteArray &mimeType, const QByteArray &name, const QString &parentId)
{
    // The keys stand in alphabetical order with a four-space indent, as QJsonDocument writes an
    // object in its indented form. The name goes in as UTF-8 bytes without escaping, so this
    // helper suits names with accents or apostrophes, but not ones with a quote or a backslash.
    return indentedJson("    \"mimeType\": \"" + mimeType
                        + "\",\n"
                          "    \"name\": \""
                        + name
                        + "\",\n"
                          "    \"parents\": [\n"
                          "        \""
                        + parentId.toLatin1()
                        + "\"\n"
                          "    ]\n");
}

} // namespace

// One build of the Drive plug-in loaded as the host loads it, against the
// fake Google.
class TestGoogleDriveServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // These are global rows: QtTest runs a slot for all builds before it goes on to the next slot.
    // The first sign-in of both plug-ins thus fails in the first slot, and both sign in during the
    // second.
    void initTestCase_data() { addBuildRows(); }
    void initTestCase();
    // Runs before each row of each slot, not once per slot, so a row never sees files or faults
    // left by the one before it.
    void init();

    // These three run first and in this order: they follow the flow of each
    // plug-in from its first use.
    void failedSignInGivesNoFile();
    void callDuringTheSignInWaitsForIt();
    // Relies on the sign-in made by the slot before it; moved ahead of that one, it would see
    // token traffic.
    void signedInCallsNeedNoTraffic();

    void provider();
    void savesNewThenUpdates_data();
    void savesNewThenUpdates();
    void opensBack();
    void checksTheDownload_data();
    void checksTheDownload();
    void missingPathsSendNothing_data();
    void missingPathsSendNothing();
    void failedUploadIsLogged();
    void copiesAndRenames_data();
    void copiesAndRenames();
    void copyRequestIsExact();
    void renameRequestsAreExact();
    void removes();
    void makesFolders();
    void dialogListsTheDrive();
    void dialogRemovesTheEntryShown_data();
    void dialogRemovesTheEntryShown();
    void nameWithSlashIsRefused_data();
    void nameWithSlashIsRefused();
    void downloadNeverFollowsARedirectElsewhere();

private:
    // What askAgainDuringTheSignIn() notes about its inner call: whether it was made at all, and
    // whether it was given a file. Without the first flag, a call that never happened would look
    // the same as one that got nothing.
    struct NestedCall
    {
        bool made = false;
        bool gotFile = false;
    };
    // The connection writes through the pointer, so the caller must disconnect it before the
    // NestedCall goes out of scope.
    QMetaObject::Connection askAgainDuringTheSignIn(NestedCall *call);
    std::unique_ptr<CloudFile> device(const QString &path);
    // Compared whole before and after an operation, which also catches a change to a file that the
    // test does not name.
    QStringList tree() const;
    QString pathOf(const FakeGoogle::Entry &entry) const;
    // The key is the address of the build's description, so expected() has to refer to
    // AppFolderExpected or MyDriveExpected itself. An equal copy would find nothing and give a
    // null server.
    ServerInterface *server() const { return m_servers.value(&expected()); }

    // Declared before the sandbox, and so destroyed after it.
    FakeGoogle m_google;
    // Held by pointer because it can be built only once the fake listens and its address is known.
    std::unique_ptr<RefreshSandbox> m_sandbox;
    // The plug-in of each build, loaded as the host loads it.
    QHash<const ExpectedBuild *, ServerInterface *> m_servers;
    // Id of each starting entry by its bare name, "x.cla" and not "/a/x.cla", so those names must
    // differ across folders. init() fills it anew; entries made by a test are looked up with
    // entriesNamed().
    QHash<QString, QString> m_ids;
};

// Runs once for all the rows, hence both builds are loaded here and server() picks one of them
// later. The plug-ins stay loaded from slot to slot, and with them the state of their sign-in.
void TestGoogleDriveServer::initTestCase()
{
    KORVANEL_REQUIRE_FREE_PORTS(FixedPorts::Google);
    // Has to come before the sandbox, which writes the fake's base address into the settings of
    // both schemes.
    QVERIFY(m_google.listen());
    m_sandbox = std::make_unique<RefreshSandbox>(
        m_google, QStringList{QLatin1String(AppFolderExpected.scheme), QLatin1String(MyDriveExpected.scheme)});

    for (const ExpectedBuild *build : {&AppFolderExpected, &MyDriveExpected}) {
        QString error;
        // Both builds are asked for by the same interface and class name; the plug-in's name alone
        // tells them apart.
        ServerInterface *server = TestHost::loadAs<ServerInterface>(QLatin1String(build->plugin),
                                                                    QStringLiteral("org.korvanel.googleinterface"),
                                                                    QStringLiteral("GoogleDriveServer"), &error);
        QVERIFY2(server, qPrintable(error));
        m_servers.insert(build, server);
    }
}

// Returns the fake to a known state: no records, no faults, no redirect and the same five entries.
// The plug-ins themselves are not reset, so a build that has signed in stays signed in.
void TestGoogleDriveServer::init()
{
    m_google.clearFiles();
    m_google.clearRecords();
    // Zero turns a fault off. Faults are cleared here rather than at the end of the test that set
    // them, because a failed check returns from its test at once and would skip such a cleanup.
    m_google.failListings(0);
    m_google.failOperations("POST", 0);
    m_google.failOperations("PATCH", 0);
    m_google.failOperations("DELETE", 0);
    m_google.redirectDownloads(QUrl());
    // Drops answers that were queued and not used, such as the second error of
    // failedSignInGivesNoFile(), which would otherwise meet the next sign-in.
    m_google.oauth().clearTokenResponses();
    m_ids.clear();
    // /a/x.cla, /b/y.cla, /top.cla
    m_ids[QStringLiteral("a")] = m_google.addFolder(rootId(), QStringLiteral("a"));
    m_ids[QStringLiteral("x.cla")] = m_google.addDocument(m_ids[QStringLiteral("a")], QStringLiteral("x.cla"),
                                                          "contenu de x");
    m_ids[QStringLiteral("b")] = m_google.addFolder(rootId(), QStringLiteral("b"));
    m_ids[QStringLiteral("y.cla")] = m_google.addDocument(m_ids[QStringLiteral("b")], QStringLiteral("y.cla"),
                                                          "contenu de y");
    m_ids[QStringLiteral("top.cla")] = m_google.addDocument(rootId(), QStringLiteral("top.cla"), "en haut");
}

// The caller owns what cloudFile() returns, and the unique_ptr deletes it. When signing in fails
// the pointer is empty, which the tests read as false.
std::unique_ptr<CloudFile> TestGoogleDriveServer::device(const QString &path)
{
    return std::unique_ptr<CloudFile>(server()->cloudFile(urlOf(path)));
}

// Climbs from the entry to the root, putting a folder in front at each step: for x.cla it starts
// with "/x.cla", finds the parent a and gives "/a/x.cla". An entry right below the root never
// enters the loop.
QString TestGoogleDriveServer::pathOf(const FakeGoogle::Entry &entry) const
{
    QString path = QLatin1Char('/') + entry.name;
    QString parent = entry.parent;
    while (parent != rootId()) {
        const FakeGoogle::Entry folder = m_google.entry(parent);
        // A parent that the fake does not know ends the climb. The entry then shows as "?/x.cla",
        // which matches no expected tree, instead of looping for ever.
        if (folder.id.isEmpty())
            return QLatin1String("?") + path;
        path.prepend(QLatin1Char('/') + folder.name);
        parent = folder.parent;
    }
    return path;
}

// Every path of the fake, sorted.
QStringList TestGoogleDriveServer::tree() const
{
    // Duplicates are kept. Two files named y.cla in folder b would give "/b/y.cla" twice, so a
    // replaced target that was not deleted shows up in the comparison.
    QStringList paths;
    for (const FakeGoogle::Entry &entry : m_google.entries())
        paths.append(pathOf(entry));
    paths.sort();
    return paths;
}

QMetaObject::Connection TestGoogleDriveServer::askAgainDuringTheSignIn(NestedCall *call)
{
    // When the sign-in's first request reaches the fake, the host asks for
    // a file again from inside the sign-in's wait.
    return connect(&m_google.oauth().http(), &FakeHttpServer::requestReceived, this,
                   [this, call](const FakeHttpRequest &) {
                       // Later requests are let through without another call. The flag is set
                       // before device() is called, so a request that arrives during the inner
                       // call cannot start a third one.
                       if (call->made)
                           return;
                       call->made = true;
                       call->gotFile = bool(device(QStringLiteral("/top.cla")));
                   });
}

void TestGoogleDriveServer::failedSignInGivesNoFile()
{
    // The first sign-in fails: one attempt, no second one in the same call.
    // A call made meanwhile builds no second flow and gets nothing.
    m_google.oauth().queueTokenResponse(FakeOAuthServer::tokenError(500));
    m_google.oauth().queueTokenResponse(FakeOAuthServer::tokenError(500));
    NestedCall nested;
    const auto connection = askAgainDuringTheSignIn(&nested);
    QVERIFY(!device(QStringLiteral("/top.cla")));
    // The connection's context is the test object, which outlives this function, whereas the
    // lambda writes to the local variable. Left connected, it would write to a dead object at the
    // next sign-in.
    disconnect(connection);
    QVERIFY(nested.made);
    QVERIFY(!nested.gotFile);
    QCOMPARE(m_google.oauth().tokenRequests().size(), 1);
    // A refused refresh must not fall back on asking the user through the browser.
    QVERIFY(m_sandbox->browser().openedUrls().isEmpty());
}

void TestGoogleDriveServer::callDuringTheSignInWaitsForIt()
{
    // The later call signs in again with the flow it has; a call made while
    // that sign-in runs waits for it and gets a file too.
    m_google.oauth().queueTokenResponse(FakeOAuthServer::goodTokens().delayedBy(300));
    // Declared before the context, so it is destroyed after it: no timer or signal can still
    // assign to it once it is gone.
    std::unique_ptr<CloudFile> nested;
    // Once the token request is in, while its answer is awaited.
    QObject context;
    // The zero timer puts the call off until the event loop runs again, which is the loop that the
    // sign-in waits in. Called directly, it would run inside the fake's own signal, before the
    // request had been dealt with.
    connect(&m_google.oauth().http(), &FakeHttpServer::requestReceived, &context,
            [&] { QTimer::singleShot(0, &context, [&] { nested = device(QStringLiteral("/a/x.cla")); }); });
    std::unique_ptr<CloudFile> file(server()->cloudFile(urlOf(QStringLiteral("/top.cla"))));
    QVERIFY(file);
    QVERIFY(nested);
    // One token request for two files shows that the inner call shared the running sign-in instead
    // of starting its own.
    QCOMPARE(m_google.oauth().tokenRequests().size(), 1);
    // A refresh token in the body marks a silent refresh; a sign-in through the browser would send
    // an authorization code instead.
    QVERIFY(m_google.oauth().tokenRequests().at(0).body.contains("refresh_token=stored-refresh"));
}

void TestGoogleDriveServer::signedInCallsNeedNoTraffic()
{
    auto first = device(QStringLiteral("/top.cla"));
    auto second = device(QStringLiteral("/a/x.cla"));
    QVERIFY(first);
    QVERIFY(second);
    // Two devices, not one that is shared: each unique_ptr deletes its own.
    QVERIFY(first.get() != second.get());
    QVERIFY(m_google.oauth().http().requests().isEmpty());
    QCOMPARE(second->filename(false), urlOf(QStringLiteral("/a/x.cla")));
    QCOMPARE(second->scheme(), scheme());
}

void TestGoogleDriveServer::provider()
{
    QCOMPARE(server()->providerScheme(), scheme());
    // Compared by address, since the two builds are told apart by which constant expected() refers
    // to.
    if (&expected() == &AppFolderExpected)
        QCOMPARE(server()->providerName(), QStringLiteral("Google Drive (Privé QKorvanel)"));
    else
        QCOMPARE(server()->providerName(), QStringLiteral("Google Drive (Mon Drive)"));
    QVERIFY(!server()->providerIcon().isNull());
    // An icon made from a file name loads its image when a pixmap is asked for. It may thus not be
    // null and still have nothing to draw, which the check above would miss.
    QVERIFY(!server()->providerIcon().pixmap(16, 16).isNull());
    QVERIFY(server()->isRemote());
    QCOMPARE(server()->homePath(), QString());
    // Both builds carry this same class name, so code that needs to know which one it holds has to
    // look at the scheme.
    QCOMPARE(server()->metaObject()->className(), "GoogleDriveServer");
}

void TestGoogleDriveServer::savesNewThenUpdates_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");

    // The length is given because the text has a zero byte in it, where a plain literal would be
    // cut. It counts 7 letters, the 4 escaped bytes and the zero that closes the literal: 12.
    // Zero, non-ASCII and CR LF bytes must all come through unchanged.
    QTest::newRow("documents") << QByteArray("premier\x00\xff\r\n", 12) << QByteArray("second, plus long");
    // Nothing is written before the first flush(), which must still create the file, with an empty
    // second part in the body.
    QTest::newRow("empty document") << QByteArray() << QByteArray("rempli");
    // Content that looks like the delimiters of a multipart body, closing one included, must
    // arrive whole and not end its part early.
    QTest::newRow("boundary-like lines") << QByteArray(
        "x\n--qkorvanel_boundary\nContent-Type: text/plain\n\n--qkorvanel_boundary--\n")
                                         << QByteArray("--qkorvanel_boundary_0123456789abcdef0123456789abcdef--");
}

// Saves a new path, saves it again, then saves another one. The first save must create the file
// with a multipart POST, the second must replace its content with a PATCH to the same id, and the
// third must pick a fresh boundary.
void TestGoogleDriveServer::savesNewThenUpdates()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);

    auto file = device(QStringLiteral("/a/nouveau compte.cla"));
    QVERIFY(file);
    QVERIFY(file->open(QIODevice::WriteOnly));
    QCOMPARE(file->write(first), first.size());
    // flush() does the upload, so its result is the one that tells whether the document was saved.
    QVERIFY(file->flush());
    QCOMPARE(file->errorCode(), 0);

    // A multipart creation in folder a.
    QCOMPARE(methodsOf(m_google.operationRequests()), QStringList{QStringLiteral("POST")});
    const FakeHttpRequest create = m_google.operationRequests().at(0);
    // The query is compared as it is sent, "?&" included. A change in how the back-end builds its
    // addresses fails here even if the server would read both alike.
    QCOMPARE(requestLine(create), QByteArray("POST /upload/drive/v3/files?&uploadType=multipart HTTP/1.1"));
    const QByteArray type = create.header("Content-Type");
    QVERIFY2(type.startsWith("multipart/related; boundary="), type.constData());
    // Skips "multipart/related; boundary=", which is 28 characters long: 18 up to the semicolon, a
    // space, and 9 for "boundary=".
    const QByteArray boundary = type.mid(28);
    QVERIFY(boundary.size() >= 16);
    // A boundary that occurred in the document would end its part too early.
    QVERIFY(!first.contains(boundary));
    // From here to the end of the function this name hides the function expected(). The lines of
    // the body end in a bare line feed, and the break before the closing delimiter is not part of
    // the document, so an empty one gives two parts all the same.
    const QByteArray expected = "--" + boundary
                                + "\n"
                                  "Content-Type: application/json; charset=UTF-8\n\n"
                                + resourceJson("application/qkorvanel", "nouveau compte.cla",
                                               m_ids[QStringLiteral("a")])
                                + "--" + boundary
                                + "\n"
                                  "Content-Type: application/qkorvanel\n\n"
                                + first + "\n--" + boundary + "--\n";
    QCOMPARE(create.body, expected);
    // The outer parentheses keep the commas of the list from being read as arguments of the macro.
    QCOMPARE(ownHeaders(create), (QList<QByteArray>{"Authorization: Bearer access-1",
                                                    "Content-Length: " + QByteArray::number(expected.size()),
                                                    "Content-Type: " + type, "User-Agent: QKorvanel"}));

    const QList<FakeGoogle::Entry> created = m_google.entriesNamed(m_ids[QStringLiteral("a")],
                                                                   QStringLiteral("nouveau compte.cla"));
    // Counted, because a Drive folder can hold several files of one name; a second POST for the
    // same path would give two.
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.at(0).content, first);
    QCOMPARE(created.at(0).mimeType, QStringLiteral("application/qkorvanel"));
    file->close();

    // Saving again replaces the content of the same file.
    m_google.clearRecords();
    auto again = device(QStringLiteral("/a/nouveau compte.cla"));
    QVERIFY(again->open(QIODevice::WriteOnly));
    again->write(second);
    QVERIFY(again->flush());
    QCOMPARE(methodsOf(m_google.operationRequests()), QStringList{QStringLiteral("PATCH")});
    const FakeHttpRequest update = m_google.operationRequests().at(0);
    QCOMPARE(requestLine(update),
             "PATCH /upload/drive/v3/files/" + created.at(0).id.toLatin1() + "?&uploadType=media HTTP/1.1");
    QCOMPARE(update.body, second);
    // No Content-Type here: the update sends the bare document, and its type was set when the file
    // was created.
    QCOMPARE(ownHeaders(update),
             (QList<QByteArray>{"Authorization: Bearer access-1",
                                "Content-Length: " + QByteArray::number(second.size()), "User-Agent: QKorvanel"}));
    const QList<FakeGoogle::Entry> updated = m_google.entriesNamed(m_ids[QStringLiteral("a")],
                                                                   QStringLiteral("nouveau compte.cla"));
    QCOMPARE(updated.size(), 1);
    // The same id means that the file was updated, not deleted and created again under its name.
    QCOMPARE(updated.at(0).id, created.at(0).id);
    QCOMPARE(updated.at(0).content, second);

    // Two uploads never share a boundary.
    auto third = device(QStringLiteral("/a/autre.cla"));
    QVERIFY(third->open(QIODevice::WriteOnly));
    third->write(first);
    QVERIFY(third->flush());
    // The content is the same as in the first upload, so a boundary worked out from the content
    // alone would repeat and fail here. The last request is the one to look at, since the PATCH is
    // still on record.
    QVERIFY(!m_google.operationRequests().constLast().header("Content-Type").endsWith(boundary));
}

void TestGoogleDriveServer::opensBack()
{
    // The 14 bytes are 11 for "un document", the line feed and the two control bytes.
    const QByteArray content("un document\n\x01\x02", 14);
    {
        // The writing device is gone at the end of this block, so what is read below comes from
        // the server and not from its buffer.
        auto file = device(QStringLiteral("/b/relu.cla"));
        QVERIFY(file->open(QIODevice::WriteOnly));
        file->write(content);
        QVERIFY(file->flush());
    }
    m_google.clearRecords();
    auto file = device(QStringLiteral("/b/relu.cla"));
    // The spy must be in place before open(), which does the whole download.
    QSignalSpy progress(file.get(), &CloudFile::progress);
    QVERIFY(file->open(QIODevice::ReadOnly));
    QCOMPARE(file->readAll(), content);
    QCOMPARE(file->errorCode(), 0);
    QCOMPARE(methodsOf(m_google.operationRequests()), QStringList{QStringLiteral("GET")});
    const QString id = m_google.entriesNamed(m_ids[QStringLiteral("b")], QStringLiteral("relu.cla")).at(0).id;
    QCOMPARE(requestLine(m_google.operationRequests().at(0)),
             "GET /drive/v3/files/" + id.toLatin1() + "?alt=media HTTP/1.1");
    // A download sets nothing but the token: the agent name that goes with uploads is not sent
    // here.
    QCOMPARE(ownHeaders(m_google.operationRequests().at(0)), QList<QByteArray>{"Authorization: Bearer access-1"});
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.constLast().at(0).toInt(), 100);

    // Appending starts after the stored content and saves the whole.
    auto appended = device(QStringLiteral("/b/relu.cla"));
    QVERIFY(appended->open(QIODevice::WriteOnly | QIODevice::Append));
    appended->write("+suite");
    QVERIFY(appended->flush());
    // Looked up by the id from before the append, so this also shows that the same file was kept.
    QCOMPARE(m_google.entry(id).content, content + "+suite");
}

void TestGoogleDriveServer::checksTheDownload_data()
{
    QTest::addColumn<QString>("checksum"); // "%1" stands for the content's MD5
    QTest::addColumn<bool>("accepted");

    QTest::newRow("lower-case match") << QStringLiteral("%1") << true;
    // The server may write the checksum in either case, so the back-end must not compare the
    // letters as they stand.
    QTest::newRow("upper-case match") << QStringLiteral("%1U") << true;
    QTest::newRow("mismatch") << QStringLiteral("0cc175b9c0f1b6a831c399e269772661") << false;
    // Without a checksum the content cannot be verified, and the file is refused just as on a
    // mismatch.
    QTest::newRow("absent") << QString() << false;
}

void TestGoogleDriveServer::checksTheDownload()
{
    QFETCH(QString, checksum);
    QFETCH(bool, accepted);

    const QString id = m_ids[QStringLiteral("x.cla")];
    // Worked out from the same text that init() stores in x.cla; the two literals must be changed
    // together.
    const QString md5 = FakeGoogle::md5Of("contenu de x");
    if (checksum == QLatin1String("%1U"))
        checksum = md5.toUpper();
    else if (checksum == QLatin1String("%1"))
        checksum = md5;
    m_google.setChecksum(id, checksum);

    auto file = device(QStringLiteral("/a/x.cla"));
    // Must be set before open(), which logs the message. It is a check too: QtTest fails the test
    // when an announced message does not come.
    if (!accepted)
        QTest::ignoreMessage(QtDebugMsg, "virtual bool GoogleFile::getFile() \"Les données reçues sont corrompues\"");
    QCOMPARE(file->open(QIODevice::ReadOnly), accepted);
    // One download whatever the outcome: a corrupt one is not tried again.
    QCOMPARE(methodsOf(m_google.operationRequests()), QStringList{QStringLiteral("GET")});
    if (accepted) {
        QCOMPARE(file->readAll(), QByteArray("contenu de x"));
        QCOMPARE(file->errorCode(), 0);
    } else {
        // A refused download leaves the device closed, so no corrupt data can be read from it.
        QVERIFY(!file->isOpen());
        QCOMPARE(file->errorCode(), int(CloudFile::CorruptDataError));
        QCOMPARE(file->errorString(), QStringLiteral("Les données reçues sont corrompues"));
    }
}

void TestGoogleDriveServer::missingPathsSendNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("save");

    QTest::newRow("open a missing file") << QStringLiteral("/a/absent.cla") << false;
    QTest::newRow("open in a missing folder") << QStringLiteral("/c/x.cla") << false;
    QTest::newRow("save in a missing folder") << QStringLiteral("/c/x.cla") << true;
    // A file in the middle of the path counts as a missing folder, not as a different kind of
    // error.
    QTest::newRow("save below a file") << QStringLiteral("/top.cla/x.cla") << true;
}

void TestGoogleDriveServer::missingPathsSendNothing()
{
    QFETCH(QString, path);
    QFETCH(bool, save);

    const QStringList before = tree();
    auto file = device(path);
    if (save) {
        // Opening for writing succeeds even when the folder does not exist. The path is found
        // wanting at flush(), so a caller that ignores that result loses the document without
        // notice.
        QVERIFY(file->open(QIODevice::WriteOnly));
        file->write("perdu ?");
        QVERIFY(!file->flush());
    } else {
        QVERIFY(!file->open(QIODevice::ReadOnly));
    }
    QCOMPARE(file->errorCode(), int(CloudFile::MissingPathError));
    // The listings used to look the path up are not counted here. This holds the creations,
    // changes, deletions and downloads, none of which may be sent.
    QVERIFY(m_google.operationRequests().isEmpty());
    QCOMPARE(tree(), before);
}

void TestGoogleDriveServer::failedUploadIsLogged()
{
    m_google.failOperations("POST", 500);
    auto file = device(QStringLiteral("/a/nouveau.cla"));
    QVERIFY(file->open(QIODevice::WriteOnly));
    file->write("contenu");
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^virtual bool GoogleFile::putFile\\(\\) 401  -  \".+\"$")));
    QVERIFY(!file->flush());
    // errorCode() has two sources: the error number of QNetworkReply for a request that failed, as
    // here for a status of 500, and the values of CloudFile for what is found without one, such as
    // MissingPathError. Zero means no error.
    QCOMPARE(file->errorCode(), int(QNetworkReply::InternalServerError));
    QVERIFY(m_google.entriesNamed(m_ids[QStringLiteral("a")], QStringLiteral("nouveau.cla")).isEmpty());
}

// Each row gives the operation, its two paths and a method to be refused, then the result, the
// error, the requests in order and the whole tree afterwards. An empty list of requests means that
// the case is settled by looking the paths up.
void TestGoogleDriveServer::copiesAndRenames_data()
{
    QTest::addColumn<bool>("rename"); // else a copy
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("failing"); // method the fake refuses
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("errorText"); // null: not checked
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("tree");

    // The tree as init() builds it, in the sorted order of tree(). Rows that must change nothing
    // expect this list, so a new entry in init() has to be added here and in the trees spelt out
    // below.
    const QStringList start{QStringLiteral("/a"), QStringLiteral("/a/x.cla"), QStringLiteral("/b"),
                            QStringLiteral("/b/y.cla"), QStringLiteral("/top.cla")};
    const int missing = CloudFile::MissingPathError;
    const int serverError = QNetworkReply::InternalServerError;
    // A network error value, though the case is found before an operation is sent: the rows that
    // use it expect no request.
    const int folderThere = QNetworkReply::ContentOperationNotPermittedError;
    const QString folderTaken = QStringLiteral("Un répertoire porte déjà ce nom");
    const QString noName = QStringLiteral("Le chemin ne nomme aucun fichier");
    const QByteArray none;

    // One POST is enough, since the copy request carries both the new name and the new parent.
    QTest::newRow("copy into another folder, under the target's name")
        << false << QStringLiteral("/a/x.cla") << QStringLiteral("/b/z.cla") << none << true << 0 << QString()
        << QStringList{QStringLiteral("POST")}
        << QStringList{QStringLiteral("/a"),       QStringLiteral("/a/x.cla"), QStringLiteral("/b"),
                       QStringLiteral("/b/y.cla"), QStringLiteral("/b/z.cla"), QStringLiteral("/top.cla")};
    QTest::newRow("copy in the same folder")
        << false << QStringLiteral("/a/x.cla") << QStringLiteral("/a/copie.cla") << none << true << 0 << QString()
        << QStringList{QStringLiteral("POST")}
        << QStringList{QStringLiteral("/a"), QStringLiteral("/a/copie.cla"), QStringLiteral("/a/x.cla"),
                       QStringLiteral("/b"), QStringLiteral("/b/y.cla"),     QStringLiteral("/top.cla")};
    QTest::newRow("copy at the top of the space")
        << false << QStringLiteral("/top.cla") << QStringLiteral("/haut 2.cla") << none << true << 0 << QString()
        << QStringList{QStringLiteral("POST")}
        << QStringList{QStringLiteral("/a"),       QStringLiteral("/a/x.cla"),    QStringLiteral("/b"),
                       QStringLiteral("/b/y.cla"), QStringLiteral("/haut 2.cla"), QStringLiteral("/top.cla")};
    // The order matters: the old target is deleted after the copy has worked. The other way round,
    // a copy that failed would leave neither file in its place.
    QTest::newRow("copy onto an existing file, replaced after the copy")
        << false << "/a/x.cla"
        << "/b/y.cla" << none << true << 0 << QString() << QStringList{QStringLiteral("POST"), QStringLiteral("DELETE")}
        << QStringList{QStringLiteral("/a"), QStringLiteral("/a/x.cla"), QStringLiteral("/b"),
                       QStringLiteral("/b/y.cla"), QStringLiteral("/top.cla")};
    // The refused method is given as a QByteArray because QtTest stores a bare literal as a
    // QString, which does not fit that column. No DELETE follows the failed POST, so y.cla
    // survives.
    QTest::newRow("failed copy keeps the target") << false << "/a/x.cla"
                                                  << "/b/y.cla" << QByteArray("POST") << false << serverError
                                                  << QString() << QStringList{QStringLiteral("POST")} << start;
    // Counts as done without a request. Treated as a copy onto an existing file, it would go on to
    // delete the source.
    QTest::newRow("copy onto itself") << false << "/a/x.cla"
                                      << "/a/x.cla" << none << true << 0 << QString() << QStringList() << start;
    QTest::newRow("copy of a missing source")
        << false << "/a/absent.cla"
        << "/b/y.cla" << none << false << missing << QString() << QStringList() << start;
    QTest::newRow("copy into a missing folder")
        << false << "/a/x.cla"
        << "/c/x.cla" << none << false << missing << QString() << QStringList() << start;
    // A folder is not replaced as a file would be, since deleting it would take its content along.
    QTest::newRow("copy onto a folder") << false << "/top.cla"
                                        << "/b" << none << false << folderThere << folderTaken << QStringList()
                                        << start;
    // The trailing slash leaves an empty last part, so there is no name to give to the copy,
    // although folder b exists.
    QTest::newRow("copy to no name") << false << "/top.cla"
                                     << "/b/" << none << false << missing << noName << QStringList() << start;

    QTest::newRow("rename in its folder")
        << true << QStringLiteral("/a/x.cla") << QStringLiteral("/a/w.cla") << none << true << 0 << QString()
        << QStringList{QStringLiteral("PATCH")}
        << QStringList{QStringLiteral("/a"), QStringLiteral("/a/w.cla"), QStringLiteral("/b"),
                       QStringLiteral("/b/y.cla"), QStringLiteral("/top.cla")};
    // Name and folder change in a single PATCH, so there is no state in between with just one of
    // them changed.
    QTest::newRow("rename into another folder")
        << true << QStringLiteral("/a/x.cla") << QStringLiteral("/b/w.cla") << none << true << 0 << QString()
        << QStringList{QStringLiteral("PATCH")}
        << QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/b/w.cla"),
                       QStringLiteral("/b/y.cla"), QStringLiteral("/top.cla")};
    QTest::newRow("rename up to the top")
        << true << QStringLiteral("/a/x.cla") << QStringLiteral("/x.cla") << none << true << 0 << QString()
        << QStringList{QStringLiteral("PATCH")}
        << QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/b/y.cla"),
                       QStringLiteral("/top.cla"), QStringLiteral("/x.cla")};
    // As for a copy, the old target goes last. Between the two requests folder b holds two files
    // named y.cla.
    QTest::newRow("rename onto an existing file, removed after the rename")
        << true << "/a/x.cla"
        << "/b/y.cla" << none << true << 0 << QString()
        << QStringList{QStringLiteral("PATCH"), QStringLiteral("DELETE")}
        << QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/b/y.cla"),
                       QStringLiteral("/top.cla")};
    // Without this case, the rename would end by deleting the file it had just renamed.
    QTest::newRow("rename onto itself") << true << "/a/x.cla"
                                        << "/a/x.cla" << none << true << 0 << QString() << QStringList() << start;
    QTest::newRow("rename of a missing source keeps the target")
        << true << "/a/absent.cla"
        << "/b/y.cla" << none << false << missing << QString() << QStringList() << start;
    QTest::newRow("failed rename keeps the target") << true << "/a/x.cla"
                                                    << "/b/y.cla" << QByteArray("PATCH") << false << serverError
                                                    << QString() << QStringList{QStringLiteral("PATCH")} << start;
    QTest::newRow("rename into a missing folder")
        << true << "/a/x.cla"
        << "/c/x.cla" << none << false << missing << QString() << QStringList() << start;
    QTest::newRow("rename onto a folder")
        << true << "/top.cla"
        << "/a" << none << false << folderThere << folderTaken << QStringList() << start;
    QTest::newRow("rename to no name") << true << "/a/x.cla"
                                       << "/b/" << none << false << missing << noName << QStringList() << start;
}

// Runs one row of the table against a device made for the source path, then checks the result, the
// error, the traffic and the tree. Rows that succeed also have their file looked at, since a tree
// shows names but not which file bears them.
void TestGoogleDriveServer::copiesAndRenames()
{
    QFETCH(bool, rename);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QByteArray, failing);
    QFETCH(bool, result);
    QFETCH(int, errorCode);
    QFETCH(QString, errorText);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, tree);

    if (!failing.isEmpty()) {
        m_google.failOperations(failing, 500);
        // The log names the overload with two addresses although the test calls the one with a
        // target alone, so the work is done in the former. The text is the signature as GCC spells
        // it, and is escaped because parentheses have a meaning in a pattern.
        const QString signature = rename ? QStringLiteral("virtual bool GoogleFile::rename(const QUrl&, const QUrl&)")
                                         : QStringLiteral("virtual bool GoogleFile::copy(const QUrl&, const QUrl&)");
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(signature)
                                                            + QLatin1String(" \".+\"$")));
    }
    // "/a/x.cla" gives "x.cla", the key in m_ids. For "absent.cla" the id is empty, which does no
    // harm: such a row expects a failure and returns before the id matters.
    const QString sourceId = m_ids.value(source.section(QLatin1Char('/'), -1));
    const QByteArray content = m_google.entry(sourceId).content;
    auto file = device(source);
    // The source is not passed: it is the path that the device was made for.
    QCOMPARE(rename ? file->rename(urlOf(target)) : file->copy(urlOf(target)), result);
    QCOMPARE(file->errorCode(), errorCode);
    if (!errorText.isNull())
        QCOMPARE(file->errorString(), errorText);
    QCOMPARE(methodsOf(m_google.operationRequests()), requests);
    // The column named tree hides the method here, hence the explicit this.
    QCOMPARE(this->tree(), tree);
    if (!result)
        return;
    // Read by the id taken before the call: the old id must now have the new path.
    if (rename) {
        // The same file, not a copy.
        QCOMPARE(pathOf(m_google.entry(sourceId)), target);
        return;
    }
    // The target holds the source's content; the source stays.
    const QString folder = target.section(QLatin1Char('/'), 1, -2);
    const QList<FakeGoogle::Entry> at = m_google.entriesNamed(folder.isEmpty() ? rootId() : m_ids.value(folder),
                                                              target.section(QLatin1Char('/'), -1));
    QCOMPARE(at.size(), 1);
    QCOMPARE(at.at(0).content, content);
    QCOMPARE(pathOf(m_google.entry(sourceId)), source);
}

void TestGoogleDriveServer::copyRequestIsExact()
{
    auto file = device(QStringLiteral("/top.cla"));
    QVERIFY(file->copy(urlOf(QStringLiteral("/top.cla")), urlOf(QStringLiteral("/a/l'été.cla"))));
    // The last request on record is the copy itself; the target did not exist, so no DELETE comes
    // after it.
    const FakeHttpRequest copy = m_google.operationRequests().constLast();
    QCOMPARE(requestLine(copy),
             "POST /drive/v3/files/" + m_ids[QStringLiteral("top.cla")].toLatin1() + "/copy HTTP/1.1");
    // The length is counted in bytes, so an accented letter counts twice in UTF-8: "l'été.cla" has
    // 9 characters and 11 bytes. No User-Agent is expected here, unlike for a rename.
    QCOMPARE(ownHeaders(copy), (QList<QByteArray>{"Authorization: Bearer access-1",
                                                  "Content-Length: " + QByteArray::number(copy.body.size()),
                                                  "Content-Type: application/json"}));
    // The parent is the target's folder, which replaces the source's one in the copy.
    QCOMPARE(copy.body, resourceJson("application/qkorvanel", "l'été.cla", m_ids[QStringLiteral("a")]));
}

void TestGoogleDriveServer::renameRequestsAreExact()
{
    // Taken once for both requests, because the id outlives the changes of name and folder.
    const QByteArray x = m_ids[QStringLiteral("x.cla")].toLatin1();
    auto file = device(QStringLiteral("/a/x.cla"));
    QVERIFY(file->rename(urlOf(QStringLiteral("/a/x.cla")), urlOf(QStringLiteral("/a/100% + sûr.cla"))));
    FakeHttpRequest rename = m_google.operationRequests().constLast();
    // Within one folder no parent is named, and the "?" stands before an empty query.
    QCOMPARE(requestLine(rename), "PATCH /drive/v3/files/" + x + "? HTTP/1.1");
    QCOMPARE(ownHeaders(rename), (QList<QByteArray>{"Authorization: Bearer access-1",
                                                    "Content-Length: " + QByteArray::number(rename.body.size()),
                                                    "Content-Type: application/json", "User-Agent: QKorvanel"}));
    // Characters that have a meaning in an address are sent as they are, since the name travels in
    // the JSON body and not in the query.
    QCOMPARE(rename.body, indentedJson("    \"name\": \"100% + sûr.cla\"\n"));

    // Starts from the name just given, so the back-end must also find a file whose name holds "%"
    // and "+".
    QVERIFY(file->rename(urlOf(QStringLiteral("/a/100% + sûr.cla")), urlOf(QStringLiteral("/b/x.cla"))));
    rename = m_google.operationRequests().constLast();
    // A move adds the new parent and removes the old one in the same request. With the first
    // alone, the file would be left in both folders or the request refused.
    QCOMPARE(requestLine(rename), "PATCH /drive/v3/files/" + x + "?addParents=" + m_ids[QStringLiteral("b")].toLatin1()
                                      + "&removeParents=" + m_ids[QStringLiteral("a")].toLatin1() + " HTTP/1.1");
    QCOMPARE(rename.body, indentedJson("    \"name\": \"x.cla\"\n"));
}

void TestGoogleDriveServer::removes()
{
    auto file = device(QStringLiteral("/a/x.cla"));
    // Without an argument, the file removed is the one at the device's own path.
    QVERIFY(file->remove());
    QCOMPARE(methodsOf(m_google.operationRequests()), QStringList{QStringLiteral("DELETE")});
    QCOMPARE(requestLine(m_google.operationRequests().at(0)),
             "DELETE /drive/v3/files/" + m_ids[QStringLiteral("x.cla")].toLatin1() + " HTTP/1.1");
    QCOMPARE(ownHeaders(m_google.operationRequests().at(0)), QList<QByteArray>{"Authorization: Bearer access-1"});
    QCOMPARE(tree(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/b/y.cla"),
                                  QStringLiteral("/top.cla")}));

    // Gone: a second removal finds nothing and sends nothing.
    m_google.clearRecords();
    // The device outlives its file and can still be asked about any path.
    QVERIFY(!file->remove(urlOf(QStringLiteral("/a/x.cla"))));
    QCOMPARE(file->errorCode(), int(CloudFile::MissingPathError));
    QVERIFY(m_google.operationRequests().isEmpty());

    // An object of a listing, as the dialog removes it.
    QSignalSpy lists(file.get(), &CloudFile::objectList);
    std::unique_ptr<CloudObject> root(file->getCloudObject());
    QVERIFY(file->listObjects(root.get()));
    const auto objects = lists.at(0).at(0).value<QList<CloudObject *>>();
    const CloudObject *top = nullptr;
    for (const CloudObject *object : objects) {
        if (object->fileName() == QLatin1String("top.cla"))
            top = object;
    }
    QVERIFY(top);
    // The pointer leads into the list, so the objects can be deleted only after this call. They
    // belong to whoever receives the signal, here the test.
    QVERIFY(file->remove(top));
    qDeleteAll(objects);
    QCOMPARE(tree(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/b/y.cla")}));

    m_google.failOperations("DELETE", 500);
    // The log names the overload that takes an object although an address is passed below: that
    // call ends up in this one.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
                                         "^virtual bool GoogleFile::remove\\(const CloudObject\\*\\) \".+\"$")));
    QVERIFY(!file->remove(urlOf(QStringLiteral("/b/y.cla"))));
    QCOMPARE(file->errorCode(), int(QNetworkReply::InternalServerError));
    QCOMPARE(tree(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/b/y.cla")}));
}

void TestGoogleDriveServer::makesFolders()
{
    auto file = device(QStringLiteral("/a/x.cla"));
    // Starts with a value of its own, so that the comparison below shows the call has set it.
    int status = -1;
    std::unique_ptr<CloudObject> a(file->getObjectFromPath(urlOf(QStringLiteral("/a")), status));
    QCOMPARE(status, int(PathFound));
    // The dialog's objects carry their path, as after cd.
    a.reset(file->getCloudObject());
    std::unique_ptr<CloudObject> found(file->getObjectFromPath(urlOf(QStringLiteral("/a")), status));
    a->cd(found.get());

    m_google.clearRecords();
    QVERIFY(file->mkdir(a.get(), QStringLiteral("nouveau")));
    // A single search for the new name, limited to the parent folder, comes before the creation.
    QCOMPARE(m_google.listingRequests().size(), 1);
    QCOMPARE(
        FakeGoogle::searchOf(m_google.listingRequests().at(0)),
        QStringLiteral("trashed = false and '%1' in parents and name = 'nouveau'").arg(m_ids[QStringLiteral("a")]));
    // mkdir() moves the object it is given into the folder it has made: path, name and id are now
    // those of the new folder.
    QCOMPARE(a->fullPath(), QStringLiteral("/a/nouveau"));
    QCOMPARE(a->fileName(), QStringLiteral("nouveau"));
    const QList<FakeGoogle::Entry> made = m_google.entriesNamed(m_ids[QStringLiteral("a")], QStringLiteral("nouveau"));
    QCOMPARE(made.size(), 1);
    QCOMPARE(made.at(0).mimeType, FolderType);
    QCOMPARE(a->id(), made.at(0).id);
    const FakeHttpRequest request = m_google.operationRequests().constLast();
    QCOMPARE(requestLine(request), QByteArray("POST /drive/v3/files HTTP/1.1"));
    QCOMPARE(ownHeaders(request), (QList<QByteArray>{"Authorization: Bearer access-1",
                                                     "Content-Length: " + QByteArray::number(request.body.size()),
                                                     "Content-Type: application/json"}));
    QCOMPARE(request.body, resourceJson("application/vnd.google-apps.folder", "nouveau", m_ids[QStringLiteral("a")]));
    // The new folder is empty, and the way up leads back to a.
    QSignalSpy lists(file.get(), &CloudFile::objectList);
    QVERIFY(file->listObjects(a.get()));
    QVERIFY(lists.at(0).at(0).value<QList<CloudObject *>>().isEmpty());
    // Brings the object back to a, which the refusals below need as their starting point.
    a->cdup();
    QCOMPARE(a->fullPath(), QStringLiteral("/a"));
    QCOMPARE(a->id(), m_ids[QStringLiteral("a")]);

    // A name taken by a file or a folder is refused without a creation.
    m_google.clearRecords();
    // One name belongs to a file and the other to the folder made above; both block a creation,
    // although Drive itself would accept a second entry of the same name.
    for (const QString &taken : {QStringLiteral("x.cla"), QStringLiteral("nouveau")}) {
        QVERIFY(!file->mkdir(a.get(), taken));
        QCOMPARE(file->errorString(), QStringLiteral("Le répertoire existe déjà"));
        // This refusal leaves the error code at zero, so a caller must go by the result and the
        // text.
        QCOMPARE(file->errorCode(), 0);
        QCOMPARE(a->fullPath(), QStringLiteral("/a"));
    }
    QVERIFY(m_google.operationRequests().isEmpty());

    // A failed check creates nothing; a failed creation names mkdir. The
    // folder object stays where it was.
    m_google.failListings(500);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^bool GoogleFile::listObjects")));
    QVERIFY(!file->mkdir(a.get(), QStringLiteral("autre")));
    QCOMPARE(file->errorCode(), int(QNetworkReply::InternalServerError));
    QVERIFY(m_google.operationRequests().isEmpty());
    // Listings work again from here, so the check passes and the creation is what fails.
    m_google.failListings(0);
    m_google.failOperations("POST", 500);
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression(
                        QStringLiteral("^virtual bool GoogleFile::mkdir\\(CloudObject\\*, const QString&\\) \".+\"$")));
    QVERIFY(!file->mkdir(a.get(), QStringLiteral("autre")));
    QCOMPARE(file->errorCode(), int(QNetworkReply::InternalServerError));
    // The object moves only when the folder has been made. After a failure it still stands for a,
    // and the user can try again from there.
    QCOMPARE(a->fullPath(), QStringLiteral("/a"));
    QCOMPARE(a->id(), m_ids[QStringLiteral("a")]);
    QVERIFY(m_google.entriesNamed(m_ids[QStringLiteral("a")], QStringLiteral("autre")).isEmpty());
}

void TestGoogleDriveServer::dialogListsTheDrive()
{
    auto file = device(QStringLiteral("/top.cla"));
    QStringList atTop;
    QStringList inA;
    ModalAnswerer answerer;
    // Set up before the dialog opens, because getOpenFileName() does not return while it is shown;
    // the function given here runs meanwhile.
    answerer.answerWidget("CloudFileDialog", [&](QWidget *dialog) {
        atTop = DialogWalk::namesShown(dialog);
        // Sorted because the order shown by the dialog is not what is tested.
        atTop.sort();
        DialogWalk::doubleClick(dialog, QStringLiteral("a"));
        inA = DialogWalk::namesShown(dialog);
        DialogWalk::choose(dialog, QStringLiteral("x.cla"));
    });
    const QUrl chosen = file->getOpenFileName(nullptr, QStringLiteral("Ouvrir"), QString(),
                                              QStringLiteral("Fichier korvanel (*.cla)"));
    // Shows that the dialog did appear. Without this check, the empty lists below would be harder
    // to explain.
    QVERIFY(answerer.done());
    QCOMPARE(atTop, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("top.cla")}));
    QCOMPARE(inA, QStringList{QStringLiteral("x.cla")});
    QCOMPARE(chosen, urlOf(QStringLiteral("/a/x.cla")));
    // One listing for the root and one for folder a; choosing the file needs no third.
    QCOMPARE(m_google.listingRequests().size(), 2);
    QCOMPARE(FakeGoogle::searchOf(m_google.listingRequests().at(0)),
             QStringLiteral("trashed = false and '%1' in parents").arg(rootId()));
    QCOMPARE(FakeGoogle::searchOf(m_google.listingRequests().at(1)),
             QStringLiteral("trashed = false and '%1' in parents").arg(m_ids[QStringLiteral("a")]));
}

void TestGoogleDriveServer::dialogRemovesTheEntryShown_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fail");
    QTest::addColumn<QString>("path");

    // An empty folder stands for the root, where the dialog starts, so nothing is clicked before
    // the entry is selected.
    QTest::newRow("at the top") << ""
                                << "top.cla" << false << "/top.cla";
    QTest::newRow("in a folder") << "a"
                                 << "x.cla" << false << "/a/x.cla";
    // The fake refuses the deletion: the entry must stay, and a second box must name the same path
    // as the question did.
    QTest::newRow("in a folder, refused") << "a"
                                          << "x.cla" << true << "/a/x.cla";
}

// A listed Drive object holds the path "/" whatever its folder: both boxes
// name the entry by the folder the dialog shows, and the file removed is the
// one chosen.
void TestGoogleDriveServer::dialogRemovesTheEntryShown()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, fail);
    QFETCH(QString, path);
    if (fail)
        m_google.failOperations("DELETE", 500);
    auto file = device(QStringLiteral("/top.cla"));

    QString question;
    // One answerer for each window that can be open at once: the dialog, the question above it and
    // the error box after that. The dialog's one is declared last, so it is destroyed before the
    // objects its function refers to.
    ModalAnswerer failure;
    ModalAnswerer confirm;
    ModalAnswerer dialogAnswerer;
    dialogAnswerer.answerWidget("CloudFileDialog", [&](QWidget *dialog) {
        // Queued ahead of the other steps, so the dialog closes and getOpenFileName() returns even
        // if one of them goes wrong.
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        if (!folder.isEmpty())
            DialogWalk::click(dialog, folder);
        DialogWalk::treeOf(dialog)->setCurrentIndex(DialogWalk::rowNamed(dialog, name));
        // Ready before the deletion is triggered, since trigger() does not return until the
        // question has been answered.
        confirm.answerWidget("QMessageBox", [&](QWidget *widget) {
            auto *box = static_cast<QMessageBox *>(widget);
            question = box->text();
            // The error box opens while the click on Yes is being handled, so its answer has to be
            // ready before that click. When no failure is expected it is left unarmed, and done()
            // stays false.
            if (fail)
                failure.answerMessageBox(QMessageBox::Ok);
            box->button(QMessageBox::Yes)->click();
        });
        DialogWalk::deleteAction(dialog)->trigger();
    });
    if (fail) {
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(
                                             "^virtual bool GoogleFile::remove\\(const CloudObject\\*\\) \".+\"$")));
    }
    file->getOpenFileName(nullptr, QStringLiteral("Ouvrir"), QString(), QStringLiteral("Fichier korvanel (*.cla)"));
    QVERIFY(dialogAnswerer.done());
    QVERIFY(confirm.done());
    QCOMPARE(question, QString::fromUtf8("Le fichier %1 va être supprimés\nEtes vous sûr?").arg(path));
    // value(0) gives an empty request when none was sent, so the comparison fails with a message
    // where at(0) would abort the whole run.
    QCOMPARE(requestLine(m_google.operationRequests().value(0)),
             "DELETE /drive/v3/files/" + m_ids[name].toLatin1() + " HTTP/1.1");
    QCOMPARE(m_google.hasEntry(m_ids[name]), fail);
    // The error box must appear when the deletion is refused, and must not when it works.
    QCOMPARE(failure.done(), fail);
    if (fail) {
        QVERIFY2(failure.seen().text.startsWith(
                     QString::fromUtf8("Le fichier ou le répertoire %1 n'a pas pu être supprimé.\nErreur: ").arg(path)),
                 qPrintable(failure.seen().text));
    }
}

void TestGoogleDriveServer::nameWithSlashIsRefused_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("open") << false;
    QTest::newRow("save") << true;
}

// A folder at the top named "a/sub" reads as the path of the folder sub in
// a: entering it would lead to another folder's documents, to be opened or
// overwritten. It is refused with a message and the dialog stays where it
// was.
void TestGoogleDriveServer::nameWithSlashIsRefused()
{
    QFETCH(bool, save);
    // Two documents share the name budget.cla, one in the folder sub of a and one in the folder
    // named "a/sub". A dialog that joined names into a path would show the first where the user
    // asked for the second, with nothing to tell them apart.
    const QString sub = m_google.addFolder(m_ids[QStringLiteral("a")], QStringLiteral("sub"));
    m_google.addDocument(sub, QStringLiteral("budget.cla"), "un autre document");
    const QString named = m_google.addFolder(rootId(), QStringLiteral("a/sub"));
    m_google.addDocument(named, QStringLiteral("budget.cla"), "le document voulu");
    auto file = device(QStringLiteral("/top.cla"));

    ModalAnswerer dialogAnswerer;
    ModalAnswerer boxAnswerer;
    QString shownPath;
    dialogAnswerer.answerWidget("CloudFileDialog", [&](QWidget *dialog) {
        // Closed once this is over, whatever it found.
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        // A failed check returns from this function alone. The test goes on, and
        // boxAnswerer.done() then fails below.
        QVERIFY(DialogWalk::rowNamed(dialog, QStringLiteral("a/sub")).isValid());
        // Ready before the click, which opens the warning and does not return until it is closed.
        boxAnswerer.answerMessageBox(QMessageBox::Ok);
        DialogWalk::click(dialog, QStringLiteral("a/sub"));
        shownPath = DialogWalk::pathShown(dialog);
    });
    const QString filter = QStringLiteral("Fichier korvanel (*.cla)");
    const QUrl chosen = save ? file->getSaveFileName(nullptr, QStringLiteral("Enregistrer"), QString(), filter)
                             : file->getOpenFileName(nullptr, QStringLiteral("Ouvrir"), QString(), filter);
    QVERIFY(dialogAnswerer.done());
    QVERIFY(boxAnswerer.done());
    QCOMPARE(boxAnswerer.seen().icon, QMessageBox::Warning);
    // The warning bears the title of the dialog it belongs to, which shows that both ways in are
    // covered by the same refusal.
    QCOMPARE(boxAnswerer.seen().title, save ? QStringLiteral("Enregistrer") : QStringLiteral("Ouvrir"));
    QCOMPARE(boxAnswerer.seen().text,
             QStringLiteral("Le nom « a/sub » contient le caractère « / », qui sépare les dossiers d'un "
                            "chemin : il ne peut pas être choisi ici."));
    QCOMPARE(shownPath, QStringLiteral("/"));
    QVERIFY(chosen.isEmpty());
    // Just the root was listed: the refusal comes before the back-end is asked for the content of
    // a folder.
    QCOMPARE(m_google.listingRequests().size(), 1);
    QVERIFY(m_google.operationRequests().isEmpty());
}

void TestGoogleDriveServer::downloadNeverFollowsARedirectElsewhere()
{
    // A second server on a port of its own, hence another origin than the fake Google. It must
    // listen before its address is used to build the redirect.
    FakeHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    // Answers whatever it is asked, so a followed redirect would bring content back and be on
    // record, instead of failing for some other reason.
    elsewhere.setFallback([](const FakeHttpRequest &) { return FakeHttpResponse::text("volé"); });
    m_google.redirectDownloads(elsewhere.baseUrl().resolved(QUrl(QStringLiteral("/steal"))));

    auto file = device(QStringLiteral("/top.cla"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^virtual bool GoogleFile::getFile\\(\\)")));
    QVERIFY(!file->open(QIODevice::ReadOnly));
    // Which error it is does not matter here, but the caller must be told of one.
    QVERIFY(file->errorCode() != 0);
    // The reply has finished: a redirect followed would have been answered
    // by the other server first.
    QVERIFY(elsewhere.requests().isEmpty());
}

// The tests open dialogs, so they need the application object with widgets that this macro
// creates. The moc file is included below because the class with Q_OBJECT is defined in this
// source and not in a header.
QTEST_MAIN(TestGoogleDriveServer)
#include "tst_gdriveserver.moc"
