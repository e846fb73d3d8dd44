// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakehubicservice.h"
#include "fakeobjectstore.h"
#include "fixedports.h"
#include "hubicpluginhost.h"
#include "hubictestsupport.h"

#include "cloudfile.h"
#include "dialogwalk.h"
#include "hostreading.h"
#include "serverinterface.h"

#include "modalanswerer.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The object's path below the container as the store saw it on the wire.
QByteArray rawObjectPath(const FakeHttpRequest &request)
{
    // Only the prefix is cut and the percent-encoding stays, so "/v1/AUTH_test/default/a%2Bb.cla"
    // gives "/a%2Bb.cla". A path outside the container comes back whole, which makes a comparison
    // with an expected object path fail visibly.
    const QByteArray prefix = "/v1/AUTH_test/default";
    return request.rawPath().startsWith(prefix) ? request.rawPath().mid(prefix.size()) : request.rawPath();
}

// Keeps the order of arrival, so at(1) of the result is the second request of that method.
QList<FakeHttpRequest> withMethod(const QList<FakeHttpRequest> &requests, const QByteArray &method)
{
    QList<FakeHttpRequest> found;
    for (const FakeHttpRequest &request : requests) {
        if (request.method == method)
            found.append(request);
    }
    return found;
}

QByteArray md5(const QByteArray &data)
{
    // toHex() writes lower-case digits, the form in which the tests expect the "Etag" of an
    // upload.
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// What the store holds under a name.
enum Stored {
    Nothing,
    PlainObject,
    DynamicManifest,
    StaticManifest
};

} // namespace

// One store and one loaded plug-in serve all tests. init() clears their records and objects before
// each test function and data row, but the plug-in's sign-in lives on. Qt Test runs the slots in
// the order of their declaration, and the first three build on each other: a refused sign-in, a
// granted one whose access tokens are soon due, then credentials that are about to expire. Moving
// one of these changes what the next one finds.
class TestHubicStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // In this order: the first three sign in.
    void failedSignInGivesNoDevice();
    void signInGivesDevices();
    void storageTokenExpiry();
    void provider();
    void saveAndOpen();
    void downloadCheck_data();
    void downloadCheck();
    void copyRenameRemove();
    void renameOntoItself();
    void exists();
    void mkdirUploadsEmptyMarker();
    void addressing_data();
    void addressing();
    void unaddressablePathsRefused();
    void listing();
    void dialogListsByPrefix();
    void noCrossOriginRedirect();
    void readsDocumentWithoutLength();

private:
    // Declared before m_host and so destroyed after it: the fake hubiC service inside the host was
    // given a plain pointer to this store.
    std::unique_ptr<FakeObjectStore> m_store;
    std::unique_ptr<HubicPluginHost> m_host;
};

void TestHubicStore::initTestCase()
{
    KORVANEL_REQUIRE_FREE_PORTS(FixedPorts::Hubic);
    // The settings and fakes serve every test of this program.
    m_store = std::make_unique<FakeObjectStore>();
    QVERIFY(m_store->listen());
    m_host = std::make_unique<HubicPluginHost>(std::make_unique<FakeHubicService>(m_store.get()));
    QString error;
    // When this fails, Qt Test runs none of the test functions, so they may use m_host and its
    // server without checking them.
    QVERIFY2(m_host->start(&error), qPrintable(error));
}

void TestHubicStore::cleanupTestCase()
{
    // Qt Test calls this even after initTestCase() failed, when the host may not have been made
    // yet.
    if (m_host)
        m_host->dropDevice();
}

void TestHubicStore::init()
{
    // The device goes first, so that anything its end might cause is wiped by the clearing below
    // and does not count for the next test.
    m_host->dropDevice();
    m_store->setEtagMode(FakeObjectStore::TrueEtag);
    // An empty handler: the store answers by itself again. Handlers set by a test may refer to
    // that test's local variables, so they must not outlast it.
    m_store->setOverride(nullptr);
    m_store->clearObjects();
    m_store->clearRequests();
    m_host->hubic().clearRecords();
    m_host->browser().clear();
    m_host->hubic().oauth().clearTokenResponses();
    // An hour ahead, so credentials fetched during a test do not come due within it.
    // storageTokenExpiry() sets its own shorter time. The store's token is not reset here: what
    // that test sets stays for all later ones.
    m_host->hubic().setStorageExpiry(QDateTime::currentDateTime().addSecs(3600));
}

void TestHubicStore::failedSignInGivesNoDevice()
{
    // The browser first does nothing, which keeps the sign-in waiting until the timer below has
    // asked a second time.
    m_host->browser().setBehaviour(FakeBrowser::Ignore);
    m_host->hubic().oauth().setConsent(FakeOAuthServer::Refuse);
    bool nestedAsked = false;
    CloudFile *nested = nullptr;
    // While the browser is open, the host asks again: no second flow.
    QTimer::singleShot(200, this, [&] {
        // Runs in the event loop that the device() call below spins while it waits, so the
        // captured locals are still alive. This call must return at once with null instead of
        // waiting inside the wait.
        nested = m_host->server()->cloudFile(hubicUrl(QStringLiteral("/a.cla")));
        nestedAsked = true;
        // Switched only after the nested call has returned, so the first flow cannot end before
        // the second request was made.
        m_host->browser().setBehaviour(FakeBrowser::Follow);
        const QList<QUrl> opened = m_host->browser().openedUrls();
        if (opened.isEmpty()) {
            // The sign-in failed before it opened the browser: its box ends it.
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
            // QFAIL returns from this lambda only. The box had to be closed before it, or device()
            // below would go on waiting.
            QFAIL("the sign-in opened no browser");
        }
        // The address was ignored the first time, so it is opened again by hand, now to be
        // followed. The server refuses consent, and that ends the flow.
        m_host->browser().openUrl(opened.constFirst());
    });
    QVERIFY(!m_host->device(QStringLiteral("/a.cla")));
    QVERIFY(nestedAsked);
    QVERIFY(!nested);
    // One request for two calls: the nested one started no flow of its own. Without consent there
    // is no access token, so the credentials were not asked for either.
    QCOMPARE(m_host->hubic().authorizationRequests().size(), 1);
    QVERIFY(m_host->hubic().credentialsRequests().isEmpty());
}

void TestHubicStore::signInGivesDevices()
{
    // The same flow signs in again, in the browser. Its access tokens are
    // due for renewal at once: each new device refreshes them.
    m_host->hubic().oauth().setConsent(FakeOAuthServer::Grant);
    // One answer for the sign-in and one for the refresh by the second device. Both tokens last 30
    // seconds, which is what makes them due at once.
    for (int i = 0; i < 2; ++i)
        m_host->hubic().oauth().queueTokenResponse(
            FakeOAuthServer::goodTokens(QStringLiteral("access-1"), QStringLiteral("refresh-1"), 30));
    QVERIFY(m_host->device(QStringLiteral("/a.cla")));
    QCOMPARE(m_host->browser().openedUrls().size(), 1);
    QCOMPARE(m_host->hubic().credentialsRequests().size(), 1);
    // Making a device signs in but does not touch the object store.
    QVERIFY(m_store->requests().isEmpty());

    // Two devices, one flow: the second call refreshes, no browser.
    std::unique_ptr<CloudFile> other(m_host->server()->cloudFile(hubicUrl(QStringLiteral("/b.cla"))));
    QVERIFY(other);
    QVERIFY(other.get() != m_host->currentDevice());
    QCOMPARE(m_host->browser().openedUrls().size(), 1);
    // The first request came from the sign-in, the second from the refresh for the other device.
    QCOMPARE(m_host->hubic().tokenRequests().size(), 2);
    // The remaining device must go on working without the first: the sign-in belongs to neither of
    // them.
    m_host->dropDevice();
    QVERIFY(other->open(QIODevice::WriteOnly));
    other->write("b");
    QVERIFY(other->flush());
    // The URL path "/b.cla" becomes the object name "b.cla": names in the container have no
    // leading slash.
    QCOMPARE(m_store->object(QStringLiteral("b.cla")).data, QByteArray("b"));
}

void TestHubicStore::provider()
{
    QCOMPARE(m_host->server()->providerScheme(), QStringLiteral("hubic"));
    QCOMPARE(m_host->server()->providerName(), QStringLiteral("Cloud HubiC"));
    QVERIFY(m_host->server()->isRemote());
    QVERIFY(m_host->server()->homePath().isEmpty());
    const QIcon icon = m_host->server()->providerIcon();
    QVERIFY(!icon.isNull());
    // value(0) gives an invalid size when the icon offers none, so the comparison fails instead of
    // reading past the list.
    QCOMPARE(icon.availableSizes().value(0), QSize(32, 32));

    CloudFile *file = m_host->device(QStringLiteral("/docs/a.cla"));
    QVERIFY(file);
    QCOMPARE(file->scheme(), QStringLiteral("hubic"));
    // With true the result is the bare word "hubic" as a URL, that is a relative path and not a
    // scheme.
    QCOMPARE(file->filename(true), QUrl(QStringLiteral("hubic")));
    QCOMPARE(file->filename(false), hubicUrl(QStringLiteral("/docs/a.cla")));
    file->setFilename(hubicUrl(QStringLiteral("/b.cla")));
    QCOMPARE(file->filename(false), hubicUrl(QStringLiteral("/b.cla")));
    std::unique_ptr<CloudObject> root(file->getCloudObject());
    QCOMPARE(root->fullPath(), QStringLiteral("/"));
    QVERIFY(root->isFolder());
    // Naming the file, giving it another name and making the root object are all local; none of
    // them may send a request.
    QVERIFY(m_store->requests().isEmpty());
}

void TestHubicStore::saveAndOpen()
{
    CloudFile *file = m_host->device(QStringLiteral("/docs/budget.cla"));
    QVERIFY(file);
    QVERIFY(file->open(QIODevice::WriteOnly));
    QCOMPARE(file->write("first version"), qint64(13));
    QVERIFY(file->flush());
    file->close();
    // The upload is done when flush() returns true; it does not wait for a later step.
    QCOMPARE(m_store->object(QStringLiteral("docs/budget.cla")).data, QByteArray("first version"));

    QVERIFY(file->open(QIODevice::WriteOnly | QIODevice::Truncate));
    file->write("second");
    // Made after write(), so it records only the progress that flush() reports. How many steps
    // come before the final 100 is left open.
    QSignalSpy uploaded(file, &CloudFile::progress);
    QVERIFY(file->flush());
    QVERIFY(!uploaded.isEmpty());
    QCOMPARE(uploaded.constLast().at(0).toInt(), 100);
    file->close();

    const QList<FakeHttpRequest> puts = withMethod(m_store->requests(), "PUT");
    QCOMPARE(puts.size(), 2);
    QCOMPARE(puts.at(1).rawPath(), QByteArray("/v1/AUTH_test/default/docs/budget.cla"));
    // The store compares this MD5 with the body it received, so a damaged upload is refused
    // instead of stored.
    QCOMPARE(puts.at(1).header("Etag"), md5("second"));
    // Compared with the store's current token and not with a literal, since storageTokenExpiry()
    // has changed it before this test runs.
    QCOMPARE(puts.at(1).header("X-Auth-Token"), m_store->token());
    QCOMPARE(puts.at(1).body, QByteArray("second"));
    // Without the header the store chooses the type from the name.
    QVERIFY(puts.at(1).header("Content-Type").isEmpty());
    QCOMPARE(m_store->object(QStringLiteral("docs/budget.cla")).data, QByteArray("second"));

    // Opened back on a new device.
    CloudFile *reader = m_host->device(QStringLiteral("/docs/budget.cla"));
    // The device() call above deleted the device behind file, so file must not be used from here
    // on. The spy comes before open(), because the download happens inside open().
    QSignalSpy downloaded(reader, &CloudFile::progress);
    QVERIFY(reader->open(QIODevice::ReadOnly));
    QVERIFY(!downloaded.isEmpty());
    QCOMPARE(downloaded.constLast().at(0).toInt(), 100);
    QCOMPARE(reader->readAll(), QByteArray("second"));
    QCOMPARE(reader->errorCode(), 0);

    // An empty document is an empty body with the MD5 of nothing.
    CloudFile *empty = m_host->device(QStringLiteral("/empty.cla"));
    QVERIFY(empty->open(QIODevice::WriteOnly));
    QVERIFY(empty->flush());
    QCOMPARE(m_store->requests().constLast().header("Etag"), md5(QByteArray()));
    QVERIFY(m_store->contains(QStringLiteral("empty.cla")));
}

void TestHubicStore::downloadCheck_data()
{
    // The enums travel as int and are cast back in downloadCheck(). An empty errorText does not
    // mean success: with opened false it stands for the store's own "Not Found" text.
    QTest::addColumn<int>("etagMode");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("errorText");

    const int plain = PlainObject;
    QTest::newRow("match") << int(FakeObjectStore::TrueEtag) << plain << true << 0 << QString();
    QTest::newRow("match in other case") << int(FakeObjectStore::UpperCaseEtag) << plain << true << 0 << QString();
    QTest::newRow("match in quotes") << int(FakeObjectStore::QuotedEtag) << plain << true << 0 << QString();
    // The transfer itself succeeded, so the code stays 0 although open() fails. Only the text
    // tells the user what happened.
    QTest::newRow("mismatch") << int(FakeObjectStore::WrongEtag) << plain << false << 0
                              << QStringLiteral("Les données reçues sont corrompues");
    // A plain object without a tag cannot be checked and is treated like a mismatch, not let
    // through.
    QTest::newRow("missing") << int(FakeObjectStore::NoEtag) << plain << false << 0
                             << QStringLiteral("Les données reçues sont corrompues");
    // A manifest's tag is the MD5 of its segments' tags: not compared.
    QTest::newRow("dynamic manifest") << int(FakeObjectStore::TrueEtag) << int(DynamicManifest) << true << 0
                                      << QString();
    QTest::newRow("static manifest") << int(FakeObjectStore::TrueEtag) << int(StaticManifest) << true << 0 << QString();
    QTest::newRow("no such object") << int(FakeObjectStore::TrueEtag) << int(Nothing) << false
                                    << int(QNetworkReply::ContentNotFoundError) << QString();
}

void TestHubicStore::downloadCheck()
{
    QFETCH(int, etagMode);
    QFETCH(int, stored);
    QFETCH(bool, opened);
    QFETCH(int, errorCode);
    QFETCH(QString, errorText);

    if (stored == PlainObject) {
        m_store->putObject(QStringLiteral("c.cla"), "content");
    } else if (stored != Nothing) {
        // The two segments join to "con" + "tent" = "content", the same content as the plain
        // object, so one comparison at the end serves every row that opens.
        m_store->putObject(QStringLiteral("segments/c.cla/1"), "con");
        m_store->putObject(QStringLiteral("segments/c.cla/2"), "tent");
        if (stored == DynamicManifest)
            m_store->putDynamicManifest(QStringLiteral("c.cla"), QStringLiteral("segments/c.cla/"));
        else
            m_store->putStaticManifest(QStringLiteral("c.cla"),
                                       {QStringLiteral("segments/c.cla/1"), QStringLiteral("segments/c.cla/2")});
    }
    m_store->setEtagMode(FakeObjectStore::EtagMode(etagMode));
    CloudFile *file = m_host->device(QStringLiteral("/c.cla"));

    // open() downloads and checks the whole document, so a bad tag shows here and not at the first
    // read.
    QCOMPARE(file->open(QIODevice::ReadOnly), opened);
    QCOMPARE(file->errorCode(), errorCode);
    if (!errorText.isEmpty())
        QCOMPARE(file->errorString(), errorText);
    else if (!opened)
        QVERIFY(file->errorString().contains(QStringLiteral("Not Found")));
    if (opened)
        QCOMPARE(file->readAll(), QByteArray("content"));
}

void TestHubicStore::copyRenameRemove()
{
    m_store->putObject(QStringLiteral("a.cla"), "A");
    CloudFile *file = m_host->device(QStringLiteral("/a.cla"));

    // With one argument the device's own file is the source.
    QVERIFY(file->copy(hubicUrl(QStringLiteral("/dir/b.cla"))));
    // Held by value: requests() returns a temporary list, and a reference into it would dangle
    // after this line.
    const FakeHttpRequest copy = m_store->requests().constLast();
    QCOMPARE(copy.method, QByteArray("COPY"));
    QCOMPARE(copy.rawPath(), QByteArray("/v1/AUTH_test/default/a.cla"));
    // The header names container and object but not the account: "/default/dir/b.cla", without
    // "/v1/AUTH_test".
    QCOMPARE(copy.header("Destination"), QByteArray("/default/dir/b.cla"));
    QCOMPARE(m_store->object(QStringLiteral("dir/b.cla")).data, QByteArray("A"));
    QVERIFY(m_store->contains(QStringLiteral("a.cla")));

    QVERIFY(file->rename(hubicUrl(QStringLiteral("/c.cla"))));
    // The copy before left the device on "/a.cla", so that is the object the rename moved.
    QVERIFY(!m_store->contains(QStringLiteral("a.cla")));
    QCOMPARE(m_store->object(QStringLiteral("c.cla")).data, QByteArray("A"));

    // Copying what is not there fails with the store's answer, and a rename
    // then deletes nothing.
    m_store->clearRequests();
    QVERIFY(!file->rename(hubicUrl(QStringLiteral("/a.cla")), hubicUrl(QStringLiteral("/d.cla"))));
    QCOMPARE(file->errorCode(), int(QNetworkReply::ContentNotFoundError));
    QVERIFY(withMethod(m_store->requests(), "DELETE").isEmpty());

    QVERIFY(file->remove(hubicUrl(QStringLiteral("/c.cla"))));
    QVERIFY(!m_store->contains(QStringLiteral("c.cla")));
    QVERIFY(!file->remove(hubicUrl(QStringLiteral("/c.cla"))));
    QCOMPARE(file->errorCode(), int(QNetworkReply::ContentNotFoundError));

    // A folder from a listing: its marker goes, what lies below it stays.
    m_store->putFolder(QStringLiteral("dir"));
    std::unique_ptr<CloudObject> root(file->getCloudObject());
    QList<CloudObject *> listed;
    // The receiver owns the emitted objects and deletes them. The lambda refers to a local list,
    // so nothing may list on this device once the test has returned; init() drops the device.
    connect(file, &CloudFile::objectList, this, [&](const QList<CloudObject *> &objects) { listed = objects; });
    QVERIFY(file->listObjects(root.get()));
    CloudObject *dir = nullptr;
    for (CloudObject *object : std::as_const(listed)) {
        if (object->fileName() == QLatin1String("dir"))
            dir = object;
    }
    QVERIFY(dir);
    // Must come before qDeleteAll(), which deletes the object that dir points to.
    QVERIFY(file->remove(dir));
    qDeleteAll(listed);
    QVERIFY(!m_store->contains(QStringLiteral("dir")));
    // The store has no real folders: "dir" and "dir/b.cla" are two separate objects, and removing
    // the first says nothing about the second.
    QVERIFY(m_store->contains(QStringLiteral("dir/b.cla")));
}

void TestHubicStore::renameOntoItself()
{
    m_store->putObject(QStringLiteral("docs/a b.cla"), "A");
    CloudFile *file = m_host->device(QStringLiteral("/docs/a b.cla"));
    QVERIFY(file->rename(hubicUrl(QStringLiteral("/docs/a b.cla"))));
    QCOMPARE(m_store->object(QStringLiteral("docs/a b.cla")).data, QByteArray("A"));
    // Done as copy and delete, a rename onto itself would copy the object over itself and then
    // delete the only one. So neither request may be sent.
    QVERIFY(withMethod(m_store->requests(), "DELETE").isEmpty());
    QVERIFY(withMethod(m_store->requests(), "COPY").isEmpty());
    // Onto itself, what does not exist is still not renamed.
    QVERIFY(!file->rename(hubicUrl(QStringLiteral("/x.cla")), hubicUrl(QStringLiteral("/x.cla"))));
}

void TestHubicStore::exists()
{
    m_store->putObject(QStringLiteral("docs/a.cla"), "A");
    m_store->putFolder(QStringLiteral("docs"));
    CloudFile *file = m_host->device(QStringLiteral("/docs/a.cla"));

    QString etag;
    QVERIFY(file->exists(etag));
    QCOMPARE(etag, QString::fromLatin1(md5("A")));
    // HEAD brings the tag without loading the content.
    QCOMPARE(m_store->requests().constLast().method, QByteArray("HEAD"));

    etag.clear();
    // A folder marker is there but is no document, so the answer is false. The tag is filled in
    // all the same: the MD5 of the marker's empty content.
    QVERIFY(!file->exists(hubicUrl(QStringLiteral("/docs")), etag));
    QCOMPARE(etag, QString::fromLatin1(md5(QByteArray())));

    // A value that no store would send, to show that a missing object leaves the argument
    // untouched.
    etag = QStringLiteral("unchanged");
    QVERIFY(!file->exists(hubicUrl(QStringLiteral("/missing.cla")), etag));
    QCOMPARE(etag, QStringLiteral("unchanged"));

    // Starts with -1 so that a status left unset would be noticed.
    int status = -1;
    std::unique_ptr<CloudObject> missing(file->getObjectFromPath(hubicUrl(QStringLiteral("/missing.cla")), status));
    QCOMPARE(status, int(PathNotFound));
    // A path not found still gives an object, standing at the root, so callers have to go by the
    // status and not by null.
    QVERIFY(missing);
    QCOMPARE(missing->fullPath(), QStringLiteral("/"));

    std::unique_ptr<CloudObject> found(file->getObjectFromPath(hubicUrl(QStringLiteral("/docs/a.cla")), status));
    // PathPartial is the status for an object that was found, with its path, size and time filled
    // in.
    QCOMPARE(status, int(PathPartial));
    QCOMPARE(found->fullPath(), QStringLiteral("/docs/a.cla"));
    QCOMPARE(found->bytes(), quint64(1));
    QVERIFY(found->lastModified().isValid());
}

void TestHubicStore::mkdirUploadsEmptyMarker()
{
    CloudFile *file = m_host->device(QStringLiteral("/docs/budget.cla"));
    // The document is written but not saved before the folders are made. Uploading the empty
    // markers must not disturb it, which the end of this test checks.
    QVERIFY(file->open(QIODevice::WriteOnly));
    file->write("the user's document");

    std::unique_ptr<CloudObject> root(file->getCloudObject());
    QVERIFY(file->mkdir(root.get(), QStringLiteral("new")));
    FakeHttpRequest put = m_store->requests().constLast();
    QCOMPARE(put.method, QByteArray("PUT"));
    QCOMPARE(put.rawPath(), QByteArray("/v1/AUTH_test/default/new"));
    // This type marks the empty object as a folder; without it the name would be just an empty
    // file.
    QCOMPARE(put.header("Content-Type"), QByteArray("application/directory"));
    QVERIFY(put.body.isEmpty());
    QCOMPARE(m_store->object(QStringLiteral("new")).contentType, QByteArray("application/directory"));
    // The parent object is not moved into the new folder.
    QCOMPARE(root->fullPath(), QStringLiteral("/"));

    // In a folder from a listing, and seen when that folder is listed again.
    m_store->putFolder(QStringLiteral("docs"));
    QList<CloudObject *> listed;
    // Each new listing deletes the objects of the one before, so pointers and iterators into
    // listed end with the next listObjects().
    connect(file, &CloudFile::objectList, this, [&](const QList<CloudObject *> &objects) {
        qDeleteAll(listed);
        listed = objects;
    });
    QVERIFY(file->listObjects(root.get()));
    auto docs = std::find_if(listed.cbegin(), listed.cend(),
                             [](const CloudObject *o) { return o->fileName() == QLatin1String("docs"); });
    QVERIFY(docs != listed.cend());
    std::unique_ptr<CloudObject> folder(file->getCloudObject());
    // Used before the next listing, which replaces the list that docs points into.
    folder->cd(*docs);
    QVERIFY(file->mkdir(folder.get(), QStringLiteral("2024")));
    QCOMPARE(m_store->requests().constLast().rawPath(), QByteArray("/v1/AUTH_test/default/docs/2024"));
    QVERIFY(file->listObjects(folder.get()));
    // Only the new folder: "docs/budget.cla" is not uploaded yet, as flush() comes at the very
    // end.
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.constFirst()->fullPath(), QStringLiteral("/docs/2024"));
    QVERIFY(listed.constFirst()->isFolder());
    qDeleteAll(listed);
    // The list must not keep the deleted pointers, or another listing would delete them a second
    // time in the lambda.
    listed.clear();

    // A name is one path segment.
    m_store->clearRequests();
    QVERIFY(!file->mkdir(root.get(), QStringLiteral("a/b")));
    QVERIFY(!file->mkdir(root.get(), QString()));
    // Both names are refused before anything is sent, yet with an error text for the user.
    QVERIFY(m_store->requests().isEmpty());
    QVERIFY(!file->errorString().isEmpty());

    // The device still holds the document, and saving stores it.
    QVERIFY(file->flush());
    QCOMPARE(m_store->object(QStringLiteral("docs/budget.cla")).data, QByteArray("the user's document"));
}

void TestHubicStore::addressing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("encoded");

    // The expected paths start with the slash after the container. The slashes between folders
    // stay as they are; the other special characters in these names are encoded.
    QTest::newRow("plus") << "a+b.cla" << QByteArray("/a%2Bb.cla");
    QTest::newRow("percent") << "100%.cla" << QByteArray("/100%25.cla");
    // Sent as it is, the "?" would end the path: the store would see the object "what" and a query
    // ".cla". A "#" would cut the name off in the same way.
    QTest::newRow("question mark") << "what?.cla" << QByteArray("/what%3F.cla");
    QTest::newRow("hash") << "#1.cla" << QByteArray("/%231.cla");
    QTest::newRow("blank") << "my file.cla" << QByteArray("/my%20file.cla");
    // Encoded byte by byte from UTF-8, in which "é" is the two bytes C3 A9.
    QTest::newRow("accent") << "été.cla" << QByteArray("/%C3%A9t%C3%A9.cla");
    // "%C2%B01" is the degree sign, C2 B0, followed by the digit 1 of the name.
    QTest::newRow("in a folder") << "dossier n°1/a&b=c;d.cla" << QByteArray("/dossier%20n%C2%B01/a%26b%3Dc%3Bd.cla");
}

void TestHubicStore::addressing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, encoded);

    const QString path = QLatin1Char('/') + name;
    CloudFile *file = m_host->device(path);
    QVERIFY(file->open(QIODevice::WriteOnly));
    file->write("named");
    QVERIFY(file->flush());
    file->close();
    // The store decodes the path, so this shows that the name arrived unchanged and that no second
    // object came of it.
    QCOMPARE(m_store->names(), QStringList({name}));
    QCOMPARE(rawObjectPath(m_store->requests().constLast()), encoded);

    QVERIFY(file->open(QIODevice::ReadOnly));
    QCOMPARE(file->readAll(), QByteArray("named"));
    QCOMPARE(rawObjectPath(m_store->requests().constLast()), encoded);

    QVERIFY(file->copy(hubicUrl(QStringLiteral("/copy/") + name)));
    // encoded begins with a slash, so "a+b.cla" gives "/default/copy/a%2Bb.cla". The header needs
    // the same encoding as the path of a request.
    QCOMPARE(m_store->requests().constLast().header("Destination"), "/default/copy" + encoded);
    QVERIFY(m_store->contains(QStringLiteral("copy/") + name));

    QString etag;
    QVERIFY(file->exists(etag));
    QCOMPARE(rawObjectPath(m_store->requests().constLast()), encoded);

    // The listing of the folder asks for that very folder.
    const QString folder = QStringLiteral("/copy/") + name.section(QLatin1Char('/'), 0, -2);
    // mid(1) takes off the leading slash, which object names do not have. For "a+b.cla" section()
    // gives nothing and the marker is "copy/"; for the last row it is "copy/dossier n°1".
    m_store->putFolder(folder.mid(1));
    std::unique_ptr<CloudObject> object(file->getCloudObject());
    object->setFromStdPath(folder);
    QList<CloudObject *> listed;
    connect(file, &CloudFile::objectList, this, [&](const QList<CloudObject *> &objects) { listed = objects; });
    QVERIFY(file->listObjects(object.get()));
    QStringList names;
    for (CloudObject *entry : std::as_const(listed))
        names.append(entry->fullPath());
    qDeleteAll(listed);
    QVERIFY2(names.contains(QStringLiteral("/copy/") + name), qPrintable(names.join(QLatin1Char(','))));

    // Without an argument the device's own file is removed, not the copy made above.
    QVERIFY(file->remove());
    QCOMPARE(rawObjectPath(m_store->requests().constLast()), encoded);
    QVERIFY(!m_store->contains(name));
}

void TestHubicStore::unaddressablePathsRefused()
{
    m_store->putObject(QStringLiteral("a.cla"), "A");
    // Dot segments would be folded away on the wire, out of the container.
    CloudFile *file = m_host->device(QStringLiteral("/docs/../../other/a.cla"));
    // Folded, the request would go to "/v1/AUTH_test/other/a.cla", an object of another container.
    QVERIFY(!file->open(QIODevice::ReadOnly));
    QVERIFY(!file->errorString().isEmpty());
    QVERIFY(!file->remove());
    // The source is a valid, existing object, so the refusal can only come from the destination:
    // both ends of a copy are checked.
    QVERIFY(!file->copy(hubicUrl(QStringLiteral("/a.cla")), hubicUrl(QStringLiteral("/./b.cla"))));
    // A path without a name would address the container itself.
    QVERIFY(!file->remove(hubicUrl(QStringLiteral("/"))));
    QVERIFY(!file->remove(hubicUrl(QString())));
    QVERIFY(!file->copy(hubicUrl(QStringLiteral("/a.cla")), hubicUrl(QStringLiteral("//"))));
    // Everything above was refused before sending. An error from the store would come too late, as
    // a folded path may name something that exists.
    QVERIFY(m_store->requests().isEmpty());
    QVERIFY(m_store->contains(QStringLiteral("a.cla")));
}

void TestHubicStore::listing()
{
    m_store->putFolder(QStringLiteral("docs"));
    m_store->putObject(QStringLiteral("top.cla"), "T");
    m_store->putObject(QStringLiteral("docs/a.cla"), "AA");
    // There is no marker for "docs/sub", so neither the folder nor this object shows up when
    // "docs" is listed below.
    m_store->putObject(QStringLiteral("docs/sub/b.cla"), "B");
    // Another client's folder marker: the name ends in "/".
    m_store->putObject(QStringLiteral("other/"), QByteArray());
    CloudFile *file = m_host->device(QStringLiteral("/top.cla"));

    QList<QList<CloudObject *>> emitted;
    // Each signal appends one list, which tells an empty listing (one more entry, itself empty)
    // from no signal at all.
    connect(file, &CloudFile::objectList, this, [&](const QList<CloudObject *> &objects) { emitted.append(objects); });
    std::unique_ptr<CloudObject> root(file->getCloudObject());
    QVERIFY(file->listObjects(root.get()));
    QCOMPARE(m_store->requests().constLast().rawQuery(), QByteArray("path=&format=json"));
    QCOMPARE(emitted.size(), 1);
    // Three of the five objects: the listing goes one level deep, so the two below "docs/" are
    // left out.
    QCOMPARE(emitted.at(0).size(), 3);
    QCOMPARE(emitted.at(0).at(0)->fullPath(), QStringLiteral("/docs"));
    QVERIFY(emitted.at(0).at(0)->isFolder());
    // The entry addresses its own object.
    QCOMPARE(emitted.at(0).at(1)->fullPath(), QStringLiteral("/other/"));
    QCOMPARE(emitted.at(0).at(2)->fullPath(), QStringLiteral("/top.cla"));
    QVERIFY(!emitted.at(0).at(2)->isFolder());
    QCOMPARE(emitted.at(0).at(2)->bytes(), quint64(1));

    // root now stands for "/docs", and the next listing asks for that folder without its leading
    // slash.
    root->cd(emitted.at(0).at(0));
    QVERIFY(file->listObjects(root.get()));
    QCOMPARE(m_store->requests().constLast().rawQuery(), QByteArray("path=docs&format=json"));
    QCOMPARE(emitted.at(1).size(), 1);
    QCOMPARE(emitted.at(1).at(0)->fullPath(), QStringLiteral("/docs/a.cla"));

    // An empty folder still gets its (empty) list.
    root->setFromStdPath(QStringLiteral("/empty"));
    QVERIFY(file->listObjects(root.get()));
    QCOMPARE(emitted.size(), 3);
    QVERIFY(emitted.at(2).isEmpty());

    // A failed listing emits nothing.
    m_store->setOverride([](const FakeHttpRequest &) { return FakeHttpResponse::text("busy", 503); });
    QVERIFY(!file->listObjects(root.get()));
    // Still the three lists of before. A receiver can therefore keep showing the old content when
    // a listing fails.
    QCOMPARE(emitted.size(), 3);
    QCOMPARE(file->errorCode(), int(QNetworkReply::ServiceUnavailableError));
    // Deleted only at the end, since the checks above look into the earlier lists and root was
    // moved with one of their objects.
    for (const auto &objects : std::as_const(emitted))
        qDeleteAll(objects);
}

// The dialog lists each folder it shows by the folder's prefix in the
// container.
void TestHubicStore::dialogListsByPrefix()
{
    m_store->putFolder(QStringLiteral("docs"));
    m_store->putObject(QStringLiteral("top.cla"), "T");
    m_store->putObject(QStringLiteral("docs/budget.cla"), "B");
    CloudFile *file = m_host->device(QStringLiteral("/top.cla"));
    // Whatever making the device may have sent is left out of the requests counted below.
    m_store->clearRequests();

    ModalAnswerer answerer;
    answerer.answerWidget("CloudFileDialog", [](QWidget *dialog) {
        // Queued, so it runs when control is back in the event loop. A dialog that the steps below
        // leave open is then closed, and getOpenFileName() returns instead of hanging the test.
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        DialogWalk::click(dialog, QStringLiteral("docs"));
        DialogWalk::choose(dialog, QStringLiteral("budget.cla"));
    });
    const QUrl chosen = file->getOpenFileName(nullptr, QStringLiteral("Ouvrir"), QString(),
                                              QStringLiteral("Fichier korvanel (*.cla)"));
    QVERIFY(answerer.done());
    QCOMPARE(chosen, hubicUrl(QStringLiteral("/docs/budget.cla")));

    QStringList listed;
    for (const FakeHttpRequest &request : m_store->requests()) {
        // Listings address the container itself; a request for an object has a longer path and is
        // passed over.
        if (request.method == "GET" && request.rawPath() == "/v1/AUTH_test/default")
            listed.append(QString::fromLatin1(request.rawQuery()));
    }
    // Exactly one listing for each folder shown, root first and then "docs". The comparison would
    // also fail on a listing of the whole container or on one asked for twice.
    QCOMPARE(listed, (QStringList{QStringLiteral("path=&format=json"), QStringLiteral("path=docs&format=json")}));
}

void TestHubicStore::storageTokenExpiry()
{
    // The credentials of the next sign-in expire within the renewal margin.
    m_host->hubic().setStorageExpiry(QDateTime::currentDateTime().addSecs(30));
    CloudFile *file = m_host->device(QStringLiteral("/a.cla"));
    QVERIFY(file);
    // Relies on signInGivesDevices(): the access token it left is due, so making this device
    // fetches new credentials, now with the expiry of 30 seconds.
    QCOMPARE(m_host->hubic().credentialsRequests().size(), 1);
    // From here on the store refuses "storage-token-1", which the plug-in still holds.
    m_store->setToken("storage-token-2");
    m_host->hubic().clearRecords();

    // So the next request signs in first. When that fails, the request goes
    // out with the old token and the store's refusal is the device's error.
    m_host->hubic().oauth().queueTokenResponse(FakeOAuthServer::tokenError(500, "server_error"));
    QVERIFY(file->open(QIODevice::WriteOnly));
    file->write("x");
    QVERIFY(!file->flush());
    QCOMPARE(file->errorCode(), int(QNetworkReply::AuthenticationRequiredError));
    QCOMPARE(m_store->requests().constLast().header("X-Auth-Token"), QByteArray("storage-token-1"));
    // One attempt and no repetition. Without a new access token the credentials are not asked for.
    QCOMPARE(m_host->hubic().tokenRequests().size(), 1);
    QVERIFY(m_host->hubic().credentialsRequests().isEmpty());

    // The next one signs in again, and goes out with the new token.
    m_host->hubic().clearRecords();
    // The failed flush() did not close the device, so the upload can simply be tried again. The
    // queued error is used up, and the sign-in succeeds this time.
    QVERIFY(file->flush());
    QCOMPARE(m_host->hubic().tokenRequests().size(), 1);
    QCOMPARE(m_host->hubic().credentialsRequests().size(), 1);
    QCOMPARE(m_store->requests().constLast().header("X-Auth-Token"), QByteArray("storage-token-2"));

    // A token good for long sends each request alone.
    m_host->hubic().setStorageExpiry(QDateTime::currentDateTime().addSecs(3600));
    // The new expiry reaches the plug-in only with the next credentials. The ones it holds still
    // have 30 seconds at most, so this upload signs in once more, and the count since
    // clearRecords() goes from 1 to 2.
    QVERIFY(file->flush());
    QCOMPARE(m_host->hubic().credentialsRequests().size(), 2);
    m_host->hubic().clearRecords();
    m_store->clearRequests();
    QVERIFY(file->flush());
    QString etag;
    QVERIFY(file->exists(etag));
    QVERIFY(m_host->hubic().tokenRequests().isEmpty());
    QVERIFY(m_host->hubic().credentialsRequests().isEmpty());
    // The PUT of flush() and the HEAD of exists(), with no sign-in around them.
    QCOMPARE(m_store->requests().size(), 2);
}

void TestHubicStore::noCrossOriginRedirect()
{
    // Another port on the same machine is already another origin.
    FakeHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    m_store->putObject(QStringLiteral("a.cla"), "A");
    m_store->setOverride([&](const FakeHttpRequest &request) {
        // 307 asks the client to repeat the same method with the same body, so following it would
        // carry the document, and the token in its header, to the other server.
        return FakeHttpResponse::empty(307).withHeader("Location", elsewhere.baseUrl().toEncoded() + request.target);
    });
    CloudFile *file = m_host->device(QStringLiteral("/a.cla"));
    QVERIFY(!file->open(QIODevice::ReadOnly));
    // Opening for writing sends nothing and succeeds; the redirect meets the upload in flush().
    QVERIFY(file->open(QIODevice::WriteOnly));
    QVERIFY(!file->flush());
    std::unique_ptr<CloudObject> root(file->getCloudObject());
    QVERIFY(!file->listObjects(root.get()));
    // Shows that the store was really asked. Without this line the test would also pass if the
    // plug-in had refused everything by itself.
    QVERIFY(!m_store->requests().isEmpty());
    QVERIFY(elsewhere.requests().isEmpty());
}

// An object that the store sends in chunks, without its length ahead.
void TestHubicStore::readsDocumentWithoutLength()
{
    QByteArray document;
    // The numbers "0 1 2 ..." up to at least 3 MiB (3145728 bytes). The content does not repeat,
    // so a part lost, doubled or swapped changes the result.
    for (int i = 0; document.size() < 3 * 1024 * 1024; ++i)
        document += QByteArray::number(i) + ' ';
    m_store->setOverride([&document](const FakeHttpRequest &request) {
        // Status 0 leaves the request to the store's normal answer, so only downloads are
        // replaced.
        if (request.method != "GET")
            return FakeHttpResponse::empty(0);
        // The tag has to be there: a plain object without one is refused, as the row "missing" of
        // downloadCheck() shows.
        return FakeHttpResponse::chunked(document, 100000).withHeader("Etag", md5(document));
    });
    CloudFile *file = m_host->device(QStringLiteral("/big.cla"));
    QVERIFY(file->open(QIODevice::ReadOnly));
    HostReading::verifyWholeRead(file, document, HostReading::ReadAll);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it.
QTEST_MAIN(TestHubicStore)
#include "tst_hubicstore.moc"
