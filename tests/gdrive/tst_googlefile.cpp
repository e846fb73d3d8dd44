// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "expectedbuild.h"
#include "fakegoogle.h"
#include "googlefile.h"
#include "googlefileobject.h"
#include "oauthgoogle.h"
#include "refreshsandbox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>

#include <memory>

namespace {

// Asked anew at each call, because expected() follows the build of the current global data row.
QString scheme()
{
    return QLatin1String(expected().scheme);
}

QString rootId()
{
    return QLatin1String(expected().rootId);
}

// Two tests match debug messages against this text, so it has to change together with the
// signature of the listObjects() overload that takes a search string.
const char ListingSignature[] = "bool GoogleFile::listObjects(const QString&, QList<CloudObject*>&)";

using ResolvingGoogleFile = GoogleFile;

// DecodedMode takes the path literally. A file named "%41%2B" keeps its six characters; a parsing
// mode that decodes would turn "%41" into "A" and search for another name.
QUrl urlOf(const QString &path)
{
    QUrl url;
    url.setScheme(scheme());
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

} // namespace

// Runs the file and object classes against a fake service, once for each build. init() puts the
// same small tree back before each test, so tests may add files, make listings fail or redirect
// them without undoing it. Most tests take a file from newFile(), act on it, then compare both its
// answer and the requests the service recorded.
class TestGoogleFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows added here are global: Qt Test repeats each test for each build, and a test with rows
    // of its own runs for each pairing of the two.
    void initTestCase_data() { addBuildRows(); }
    void initTestCase();
    void init();
    void cleanup();

    void rootObject();
    void fillsFromAFileResource_data();
    void fillsFromAFileResource();
    void cdAndCdupWalkTheTree();

    void listingRequestIsExact();
    void listsAFolder_data();
    void listsAFolder();
    void failedListingEmitsNothing();
    void resolvesPaths_data();
    void resolvesPaths();
    void failedListingNeverGivesPartial_data();
    void failedListingNeverGivesPartial();
    void findsNamesThatNeedEscaping_data();
    void findsNamesThatNeedEscaping();
    void tokenNeverFollowsARedirectElsewhere();
    void requestsAfterTheFlowIsGoneFail();


private:
    void signInForTheBuild();
    std::unique_ptr<ResolvingGoogleFile> newFile(const QString &path = QStringLiteral("/x.cla"));

    // The order of these three matters at destruction, which runs backwards: the flow goes first,
    // then the sandbox it signed in from, then the service.
    FakeGoogle m_google;
    std::unique_ptr<RefreshSandbox> m_sandbox;
    std::unique_ptr<OAuthGoogle> m_flow;
    // Points at the build m_flow was signed in for and owns nothing. Null means that no sign-in
    // has been completed.
    const ExpectedBuild *m_signedInBuild = nullptr;
    QHash<QString, QString> m_ids; // fixture names to identifiers
};

// Only the listening is done here. Signing in depends on the build row, so it waits for init().
void TestGoogleFile::initTestCase()
{
    QVERIFY(m_google.listen());
}

// One signed-in flow for the build of the row, made again when the row's
// build changes.
void TestGoogleFile::signInForTheBuild()
{
    // Compares addresses, not contents. It relies on expected() returning a reference to the same
    // object as long as the build does not change.
    if (m_signedInBuild == &expected())
        return;
    // The flow goes before the sandbox, the same order as in the destructor. Assigning the new
    // sandbox straight away would destroy the old one under a living flow.
    m_flow.reset();
    m_sandbox.reset();
    // Cleared before the checks below, because a failing QVERIFY returns from here at once. With
    // the pointer still null, the next init() signs in again instead of using a half-made flow.
    m_signedInBuild = nullptr;
    m_sandbox = std::make_unique<RefreshSandbox>(m_google, scheme());
    m_flow = std::make_unique<OAuthGoogle>(expected().build);
    QVERIFY(m_flow->isAuthenticated());
    // The sign-in has to work from what the sandbox prepared, without opening a page.
    QVERIFY(m_sandbox->browser().openedUrls().isEmpty());
    m_signedInBuild = &expected();
}

// Signing in comes first, so that clearRecords() also drops its requests and tests can count
// listings from zero. The tree is then rebuilt in a fixed order, on which the literal identifiers
// in some data rows depend.
void TestGoogleFile::init()
{
    signInForTheBuild();
    m_google.clearFiles();
    m_google.clearRecords();
    // Zero turns failures off and the empty URL below turns redirects off, undoing what the
    // previous test may have set.
    m_google.failListings(0);
    m_google.redirectListings(QUrl());
    m_ids.clear();
    // /a/b/c.cla, /a/empty/, /top.cla, /f (a file), /dup twice
    m_ids[QStringLiteral("a")] = m_google.addFolder(rootId(), QStringLiteral("a"));
    m_ids[QStringLiteral("b")] = m_google.addFolder(m_ids[QStringLiteral("a")], QStringLiteral("b"));
    m_ids[QStringLiteral("c.cla")] = m_google.addFile(m_ids[QStringLiteral("b")], QStringLiteral("c.cla"));
    m_ids[QStringLiteral("empty")] = m_google.addFolder(m_ids[QStringLiteral("a")], QStringLiteral("empty"));
    m_ids[QStringLiteral("top.cla")] = m_google.addFile(rootId(), QStringLiteral("top.cla"), 1234);
    m_ids[QStringLiteral("f")] = m_google.addFile(rootId(), QStringLiteral("f"));
    // Only the first of the two identifiers is kept. resolvesPaths() compares against it to show
    // that the first match wins.
    m_ids[QStringLiteral("dup")] = m_google.addFile(rootId(), QStringLiteral("dup"));
    m_google.addFile(rootId(), QStringLiteral("dup"));
    // Sits in the root beside the live files, so a search that forgot to exclude trashed entries
    // would return it.
    FakeGoogle::Entry trashed;
    trashed.id = QStringLiteral("trashed-1");
    trashed.name = QStringLiteral("gone.cla");
    trashed.mimeType = QStringLiteral("application/qkorvanel");
    trashed.parent = rootId();
    trashed.trashed = true;
    m_google.addEntry(trashed);
}

void TestGoogleFile::cleanup() {}

// The file gets a plain pointer to the shared flow, which m_flow goes on owning. The default path
// is not in the tree; it serves tests that pass their own target to the call.
std::unique_ptr<ResolvingGoogleFile> TestGoogleFile::newFile(const QString &path)
{
    return std::make_unique<ResolvingGoogleFile>(expected().build, m_flow.get(), urlOf(path));
}

// An object made from an identifier alone stands for the root: a folder with no name, no parents
// and the path "/".
void TestGoogleFile::rootObject()
{
    const GoogleFileObject root(rootId());
    QCOMPARE(root.id(), rootId());
    QCOMPARE(root.contentType(), QLatin1String(FakeGoogle::FolderType));
    QVERIFY(root.isFolder());
    QCOMPARE(root.bytes(), quint64(0));
    QCOMPARE(root.fileName(), QString());
    QCOMPARE(root.filePath(), QStringLiteral("/"));
    QCOMPARE(root.fullPath(), QStringLiteral("/"));
    QVERIFY(root.parents().isEmpty());
    QCOMPARE(root.parent(), QString());

    // The file is a temporary that is gone after this statement, while the object is still used
    // below. It must therefore be independent of the file, and the caller deletes it.
    std::unique_ptr<CloudObject> fromFile(newFile()->getCloudObject());
    QCOMPARE(fromFile->id(), rootId());
    QVERIFY(fromFile->isFolder());
}

// The rows show how lenient the filling is: a value that is absent, malformed or of the wrong type
// becomes an empty or zero one, and the rest is still taken over.
void TestGoogleFile::fillsFromAFileResource_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<QString>("etag");

    // The size arrives as a string, the time is UTC with milliseconds, and the checksum serves as
    // the etag.
    QTest::newRow("file") << QByteArray("{\"id\":\"i1\",\"name\":\"n.cla\",\"mimeType\":\"application/qkorvanel\","
                                        "\"size\":\"1234\",\"modifiedTime\":\"2026-03-04T05:06:07.890Z\","
                                        "\"md5Checksum\":\"abc123\",\"parents\":[\"p\"]}")
                          << QStringLiteral("i1") << QStringLiteral("n.cla") << false << quint64(1234)
                          << QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), QTimeZone::utc())
                          << QStringLiteral("abc123");
    // The folder type is recognised whatever its letter case.
    QTest::newRow("folder, any case") << QByteArray(
        "{\"id\":\"f1\",\"name\":\"docs\",\"mimeType\":\"Application/Vnd.Google-Apps.Folder\"}")
                                      << QStringLiteral("f1") << QStringLiteral("docs") << true << quint64(0)
                                      << QDateTime() << QString();
    // "12kB" gives 0, not 12: the string has to be a number as a whole. The unreadable date gives
    // an invalid QDateTime, equal to the default one expected here.
    QTest::newRow("size not a number") << QByteArray(
        "{\"id\":\"i2\",\"name\":\"x\",\"size\":\"12kB\",\"modifiedTime\":\"yesterday\"}")
                                       << QStringLiteral("i2") << QStringLiteral("x") << false << quint64(0)
                                       << QDateTime() << QString();
    // Here the size is a JSON number and not a string, so it gives 0 as well. The identifier
    // becomes empty and does not keep the root's.
    QTest::newRow("members of the wrong type")
        << QByteArray("{\"id\":7,\"name\":[\"x\"],\"size\":1234,\"mimeType\":null}") << QString() << QString() << false
        << quint64(0) << QDateTime() << QString();
    // Must end as 0; converted to an unsigned number, -5 would become a huge size.
    QTest::newRow("negative size") << QByteArray("{\"id\":\"i3\",\"name\":\"y\",\"size\":\"-5\"}")
                                   << QStringLiteral("i3") << QStringLiteral("y") << false << quint64(0) << QDateTime()
                                   << QString();
}

void TestGoogleFile::fillsFromAFileResource()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(quint64, bytes);
    QFETCH(QDateTime, modified);
    QFETCH(QString, etag);

    // The object starts with an identifier and a parent, so the checks can tell what from()
    // replaces from what it leaves alone: path and parents stay as they were.
    GoogleFileObject object(rootId());
    object.setParents({rootId()});
    object.from(QJsonDocument::fromJson(json).object());
    QCOMPARE(object.id(), id);
    QCOMPARE(object.fileName(), name);
    QCOMPARE(object.isFolder(), folder);
    QCOMPARE(object.bytes(), bytes);
    QCOMPARE(object.lastModified(), modified);
    QCOMPARE(object.etag(), etag);
    QCOMPARE(object.filePath(), QStringLiteral("/"));
    QCOMPARE(object.parents(), QList<QString>{rootId()});
}

// cd() appends the child's name to the path, pushes the current identifier onto the parents and
// takes over the child's. cdup() undoes one such step from the end of the parents.
void TestGoogleFile::cdAndCdupWalkTheTree()
{
    GoogleFileObject a(rootId());
    a.from(QJsonObject{{QStringLiteral("id"), QStringLiteral("id-a")},
                       {QStringLiteral("name"), QStringLiteral("a")},
                       {QStringLiteral("mimeType"), QLatin1String(FakeGoogle::FolderType)}});
    GoogleFileObject b(rootId());
    b.from(QJsonObject{{QStringLiteral("id"), QStringLiteral("id-b")},
                       {QStringLiteral("name"), QStringLiteral("b")},
                       {QStringLiteral("mimeType"), QLatin1String(FakeGoogle::FolderType)}});

    GoogleFileObject current(rootId());
    current.cd(&a);
    QCOMPARE(current.fullPath(), QStringLiteral("/a"));
    QCOMPARE(current.id(), QStringLiteral("id-a"));
    QCOMPARE(current.parent(), rootId());
    current.cd(&b);
    QCOMPARE(current.fullPath(), QStringLiteral("/a/b"));
    QCOMPARE(current.id(), QStringLiteral("id-b"));
    // After entering a and then b, the parents run from the root down: the root's identifier, then
    // "id-a". The current folder's own identifier is not among them.
    QCOMPARE(current.parents(), (QList<QString>{rootId(), QStringLiteral("id-a")}));
    QVERIFY(current.isFolder());

    current.cdup();
    QCOMPARE(current.fullPath(), QStringLiteral("/a"));
    QCOMPARE(current.id(), QStringLiteral("id-a"));
    current.cdup();
    QCOMPARE(current.fullPath(), QStringLiteral("/"));
    QCOMPARE(current.id(), rootId());
    QVERIFY(current.isFolder());
    // Already at the root, where a further cdup() must change nothing.
    current.cdup();
    QCOMPARE(current.fullPath(), QStringLiteral("/"));
    QCOMPARE(current.id(), rootId());
    QCOMPARE(current.fileName(), QString());
}

void TestGoogleFile::listingRequestIsExact()
{
    auto file = newFile();
    QList<CloudObject *> objects;
    QVERIFY(file->listObjects(QStringLiteral("trashed = false"), objects));
    // listObjects() appends objects that the caller has to delete.
    qDeleteAll(objects);

    QCOMPARE(m_google.listingRequests().size(), 1);
    const FakeHttpRequest request = m_google.listingRequests().at(0);
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.rawPath(), QByteArray("/drive/v3/files"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer access-1"));
    QList<QByteArray> names;
    QStringList values;
    // Taken apart by hand from the raw bytes, so that the order of the parameters is checked too.
    // Cutting at the first '=' keeps any later one in the value.
    for (const QByteArray &item : request.rawQuery().split('&')) {
        names.append(item.left(item.indexOf('=')));
        values.append(FakeGoogle::formValue(item.mid(item.indexOf('=') + 1)));
    }
    QCOMPARE(names, (QList<QByteArray>{"spaces", "q", "fields"}));
    QCOMPARE(values, (QStringList{QLatin1String(expected().space), QStringLiteral("trashed = false"),
                                  QStringLiteral("files(id, name, parents, mimeType, size, modifiedTime, "
                                                 "md5Checksum)")}));
    // In a query a '+' can be read as a space, so spaces must be sent percent-encoded, and so must
    // a plus sign that belongs to a name.
    QVERIFY(!request.rawQuery().contains('+'));
    QCOMPARE(file->errorCode(), 0);
}

void TestGoogleFile::listsAFolder_data()
{
    QTest::addColumn<QString>("folder"); // fixture name, empty for the root
    QTest::addColumn<QString>("search"); // "<root>": the build's root
    QTest::addColumn<QStringList>("names");

    // Children come in the order init() added them. Both files named "dup" are listed, and the
    // trashed one is not.
    QTest::newRow("root") << QString() << QStringLiteral("trashed = false and '<root>' in parents")
                          << QStringList{QStringLiteral("a"), QStringLiteral("top.cla"), QStringLiteral("f"),
                                         QStringLiteral("dup"), QStringLiteral("dup")};
    QTest::newRow("a") << QStringLiteral("a") << QStringLiteral("trashed = false and 'folder-1' in parents")
                       << QStringList{QStringLiteral("b"), QStringLiteral("empty")};
    // The folder is the fourth entry init() adds, after a, b and c.cla. The number counts files as
    // well as folders, so a new entry placed before it changes this literal.
    QTest::newRow("empty folder") << QStringLiteral("empty")
                                  << QStringLiteral("trashed = false and 'folder-4' in parents") << QStringList();
}

void TestGoogleFile::listsAFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, search);
    QFETCH(QStringList, names);

    // Stands for the root unless the row names a folder, in which case from() gives it that
    // folder's identifier.
    GoogleFileObject object(rootId());
    if (!folder.isEmpty())
        object.from(QJsonObject{{QStringLiteral("id"), m_ids.value(folder)},
                                {QStringLiteral("name"), folder},
                                {QStringLiteral("mimeType"), QLatin1String(FakeGoogle::FolderType)}});
    auto file = newFile();
    QSignalSpy lists(file.get(), &CloudFile::objectList);
    QVERIFY(file->listObjects(&object));
    QCOMPARE(lists.count(), 1);
    // The placeholder is replaced only here, since the root's identifier differs with the build.
    QCOMPARE(FakeGoogle::searchOf(m_google.listingRequests().at(0)), search.replace(QLatin1String("<root>"), rootId()));

    // The signal carries plain pointers, and the spy does not delete them. This test is the
    // receiver and does so at the end.
    const auto objects = lists.at(0).at(0).value<QList<CloudObject *>>();
    QStringList listed;
    for (const CloudObject *child : objects)
        listed.append(child->fileName());
    QCOMPARE(listed, names);
    for (const CloudObject *child : objects) {
        if (child->fileName() == QLatin1String("top.cla")) {
            QCOMPARE(child->id(), m_ids.value(QStringLiteral("top.cla")));
            QCOMPARE(child->bytes(), quint64(1234));
            QCOMPARE(child->etag(), QStringLiteral("0cc175b9c0f1b6a831c399e269772661"));
            QVERIFY(child->lastModified().isValid());
            QVERIFY(!child->isFolder());
        }
        if (child->fileName() == QLatin1String("a"))
            QVERIFY(child->isFolder());
    }
    qDeleteAll(objects);
}

// A failed listing must differ from an empty folder: no signal at all, where an empty folder gives
// one signal with an empty list.
void TestGoogleFile::failedListingEmitsNothing()
{
    m_google.failListings(500);
    auto file = newFile();
    QSignalSpy lists(file.get(), &CloudFile::objectList);
    const GoogleFileObject root(rootId());
    // The message names the overload with the search string although the one taking an object is
    // called, because the second goes through the first. An announced message that does not arrive
    // fails the test.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(QString::fromLatin1(ListingSignature)
                                                                                   + QLatin1String(" \""))));
    QVERIFY(!file->listObjects(&root));
    QCOMPARE(lists.count(), 0);
    QCOMPARE(file->errorCode(), int(QNetworkReply::InternalServerError));
    QVERIFY(!file->errorString().isEmpty());

    QList<CloudObject *> objects;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("listObjects")));
    QVERIFY(!file->listObjects(QStringLiteral("trashed = false"), objects));
    QVERIFY(objects.isEmpty());
}

// PathFound means that the whole path exists. PathPartial means that only the last component is
// missing, and the object is the folder it would be in. PathNotFound means that the walk stopped
// earlier, and the object is the last folder reached. There is one listing for each component
// tried, so "/a/b/c.cla" costs three.
void TestGoogleFile::resolvesPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("object");        // fixture name, empty for the root
    QTest::addColumn<QStringList>("ancestors"); // fixture names after the root
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<int>("requests");

    const int missing = CloudFile::MissingPathError;
    // The path still has one component, an empty name. It is searched for in the root and not
    // found, hence one request and a partial result.
    QTest::newRow("/") << QStringLiteral("/") << int(PathPartial) << QString() << QStringList() << missing << 1;
    QTest::newRow("empty path") << QString() << int(PathPartial) << QString() << QStringList() << missing << 1;
    QTest::newRow("file at the top") << QStringLiteral("/top.cla") << int(PathFound) << QStringLiteral("top.cla")
                                     << QStringList() << 0 << 1;
    QTest::newRow("folder at the top") << QStringLiteral("/a") << int(PathFound) << QStringLiteral("a") << QStringList()
                                       << 0 << 1;
    QTest::newRow("nested file") << QStringLiteral("/a/b/c.cla") << int(PathFound) << QStringLiteral("c.cla")
                                 << QStringList{QStringLiteral("a"), QStringLiteral("b")} << 0 << 3;
    QTest::newRow("nested folder") << QStringLiteral("/a/b") << int(PathFound) << QStringLiteral("b")
                                   << QStringList{QStringLiteral("a")} << 0 << 2;
    // The trailing slash leaves an empty last component: "a" is found by the first request, the
    // empty name is missed by the second.
    QTest::newRow("/a/") << QStringLiteral("/a/") << int(PathPartial) << QStringLiteral("a") << QStringList() << missing
                         << 2;
    // The same empty name, but in the middle, so the walk ends at "a" and "b" is not searched for.
    QTest::newRow("/a//b") << QStringLiteral("/a//b") << int(PathNotFound) << QStringLiteral("a") << QStringList()
                           << missing << 2;
    // The ancestors stay empty here although "a" was passed, because the test reads that column
    // only for PathFound.
    QTest::newRow("missing last component")
        << QStringLiteral("/a/b/new.cla") << int(PathPartial) << QStringLiteral("b") << QStringList() << missing << 3;
    QTest::newRow("missing folder") << QStringLiteral("/nowhere/new.cla") << int(PathNotFound) << QString()
                                    << QStringList() << missing << 1;
    // Since "f" is not the last component, the search asks for a folder of that name. The file
    // does not match, and the walk stops at the root after one request.
    QTest::newRow("file used as a folder")
        << QStringLiteral("/f/x") << int(PathNotFound) << QString() << QStringList() << missing << 1;
    QTest::newRow("trashed file") << QStringLiteral("/gone.cla") << int(PathPartial) << QString() << QStringList()
                                  << missing << 1;
    QTest::newRow("same name twice: first wins")
        << QStringLiteral("/dup") << int(PathFound) << QStringLiteral("dup") << QStringList() << 0 << 1;
}

void TestGoogleFile::resolvesPaths()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, object);
    QFETCH(QStringList, ancestors);
    QFETCH(int, errorCode);
    QFETCH(int, requests);

    auto file = newFile();
    int result = -1;
    std::unique_ptr<CloudObject> found(file->getObjectFromPath(urlOf(path), result));
    // An object comes back for each status, so callers can go on from the last folder reached.
    QVERIFY(found);
    QCOMPARE(result, status);
    QCOMPARE(found->id(), object.isEmpty() ? rootId() : m_ids.value(object));
    QCOMPARE(file->errorCode(), errorCode);
    QCOMPARE(m_google.listingRequests().size(), requests);
    // Resolving fills in identifiers and parents but not the path, which stays "/" even for a
    // nested file.
    QCOMPARE(found->filePath(), QStringLiteral("/"));

    if (status == PathFound) {
        // For "/a/b/c.cla" this becomes the root, a and b. The direct parent is the last of them.
        QList<QString> expected{rootId()};
        for (const QString &name : ancestors)
            expected.append(m_ids.value(name));
        QCOMPARE(static_cast<GoogleFileObject *>(found.get())->parents(), expected);
        QCOMPARE(found->parent(), expected.constLast());
    }

    // Every component but the last must be a folder.
    const QStringList searches = [this] {
        QStringList list;
        for (const FakeHttpRequest &request : m_google.listingRequests())
            list.append(FakeGoogle::searchOf(request));
        return list;
    }();
    for (qsizetype i = 0; i < searches.size(); ++i) {
        // Without its leading slash "/a/b" has two components, so search 1 is the last.
        // "/nowhere/new.cla" also has two but stops after search 0, which must therefore still ask
        // for a folder.
        const bool lastComponent = i == path.mid(1).split(QLatin1Char('/')).size() - 1;
        QCOMPARE(searches.at(i).contains(QLatin1String("mimeType = 'application/vnd.google-apps.folder'")),
                 !lastComponent);
    }
}

// PathPartial tells the caller that the name does not exist. A listing that failed cannot show
// that, so the result has to be PathNotFound even when only the last component was being looked
// up.
void TestGoogleFile::failedListingNeverGivesPartial_data()
{
    QTest::addColumn<QString>("path");
    // The number of listings that succeed before the failures start. With 1, "/a/new.cla" finds
    // "a" and fails on "new.cla".
    QTest::addColumn<int>("failAfter");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("errorCode");

    QTest::newRow("first component, 500")
        << QStringLiteral("/new.cla") << 0 << 500 << QString() << int(QNetworkReply::InternalServerError);
    QTest::newRow("last component, 500") << QStringLiteral("/a/new.cla") << 1 << 500 << QStringLiteral("a")
                                         << int(QNetworkReply::InternalServerError);
    QTest::newRow("last component, 403") << QStringLiteral("/a/b/new.cla") << 2 << 403 << QStringLiteral("b")
                                         << int(QNetworkReply::ContentAccessDenied);
}

void TestGoogleFile::failedListingNeverGivesPartial()
{
    QFETCH(QString, path);
    QFETCH(int, failAfter);
    QFETCH(int, httpStatus);
    QFETCH(QString, object);
    QFETCH(int, errorCode);

    m_google.failListings(httpStatus, failAfter);
    auto file = newFile();
    int status = -1;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("listObjects")));
    std::unique_ptr<CloudObject> found(file->getObjectFromPath(urlOf(path), status));
    QVERIFY(found);
    QCOMPARE(status, int(PathNotFound));
    // The last folder reached before the failure, as for a path that is really missing.
    QCOMPARE(found->id(), object.isEmpty() ? rootId() : m_ids.value(object));
    QCOMPARE(file->errorCode(), errorCode);
    QVERIFY(!file->errorString().isEmpty());
}

// Inside the search string only the backslash and the single quote get a backslash in front.
// Percent signs, plus signs and the like stay as they are, since encoding them is a matter for the
// URL.
void TestGoogleFile::findsNamesThatNeedEscaping_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("literal");

    QTest::newRow("single quote") << QStringLiteral("l'été.cla") << QStringLiteral("'l\\'été.cla'");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("'a\\\\b'");
    QTest::newRow("plus") << QStringLiteral("a+b.cla") << QStringLiteral("'a+b.cla'");
    QTest::newRow("percent") << QStringLiteral("100%.cla") << QStringLiteral("'100%.cla'");
    // Decoded once too often, this name would become "A+".
    QTest::newRow("percent-encoded look") << QStringLiteral("%41%2B") << QStringLiteral("'%41%2B'");
    QTest::newRow("ampersand") << QStringLiteral("x&q=y") << QStringLiteral("'x&q=y'");
    QTest::newRow("hash") << QStringLiteral("#1.cla") << QStringLiteral("'#1.cla'");
    QTest::newRow("spaces") << QStringLiteral("mes comptes .cla") << QStringLiteral("'mes comptes .cla'");
    // Two characters become four: the backslash is doubled and the quote gets one of its own.
    // Escaping the quote first and the backslashes afterwards would double the added backslash
    // too.
    QTest::newRow("quote and backslash") << QStringLiteral("\\'") << QStringLiteral("'\\\\\\''");
    // Unescaped, the first quote would end the name and the rest would be read as further
    // conditions, among them one for trashed files.
    QTest::newRow("and inside") << QStringLiteral("x' and trashed = true and name = 'y")
                                << QStringLiteral("'x\\' and trashed = true and name = \\'y'");
}

void TestGoogleFile::findsNamesThatNeedEscaping()
{
    QFETCH(QString, name);
    QFETCH(QString, literal);

    const QString id = m_google.addFile(m_ids.value(QStringLiteral("a")), name);
    auto file = newFile();
    int status = -1;
    std::unique_ptr<CloudObject> found(file->getObjectFromPath(urlOf(QLatin1String("/a/") + name), status));
    QCOMPARE(status, int(PathFound));
    QCOMPARE(found->id(), id);
    QCOMPARE(found->fileName(), name);
    // Request 0 looked up "a", so request 1 is the one for the name. The "folder-1" in it is the
    // first entry init() added.
    QCOMPARE(FakeGoogle::searchOf(m_google.listingRequests().at(1)),
             QStringLiteral("'folder-1' in parents and name = %1 and trashed = false").arg(literal));
    for (const FakeHttpRequest &request : m_google.listingRequests())
        QVERIFY2(!request.rawQuery().contains('+'), request.rawQuery().constData());
}

void TestGoogleFile::tokenNeverFollowsARedirectElsewhere()
{
    FakeHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    // Answers with a valid empty listing, so that a followed redirect would look like a success
    // and could not pass for an ordinary failure.
    elsewhere.setFallback([](const FakeHttpRequest &) { return FakeHttpResponse::json("{\"files\":[]}"); });
    // The path stays the same; only the server differs.
    m_google.redirectListings(elsewhere.baseUrl().resolved(QUrl(QStringLiteral("/drive/v3/files"))));

    auto file = newFile();
    QList<CloudObject *> objects;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("listObjects")));
    QVERIFY(!file->listObjects(QStringLiteral("trashed = false"), objects));
    QVERIFY(objects.isEmpty());
    // The reply has finished: a redirect followed would have been answered
    // by the other server first.
    QVERIFY(elsewhere.requests().isEmpty());
    QVERIFY(file->errorCode() != 0);
}

void TestGoogleFile::requestsAfterTheFlowIsGoneFail()
{
    // A flow of its own, because it is destroyed below and m_flow has to last for the tests that
    // follow.
    auto flow = std::make_unique<OAuthGoogle>(expected().build);
    QVERIFY(flow->isAuthenticated());
    ResolvingGoogleFile file(expected().build, flow.get(), urlOf(QStringLiteral("/top.cla")));
    // The file now outlives its flow and has to notice that by itself. The records are cleared
    // afterwards, so that whatever the service has at the end was sent without a flow.
    flow.reset();
    m_google.clearRecords();

    QList<CloudObject *> objects;
    // Given as plain text and not as a pattern, so the whole message has to match, including the
    // quotes around the error text.
    QTest::ignoreMessage(
        QtDebugMsg, QByteArray(ListingSignature).append(" \"La connexion à Google Drive n'existe plus.\"").constData());
    QVERIFY(!file.listObjects(QStringLiteral("trashed = false"), objects));
    QVERIFY(objects.isEmpty());
    // No reply exists to take a code from, so the file reports this one itself.
    QCOMPARE(file.errorCode(), int(QNetworkReply::OperationCanceledError));

    int status = -1;
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("listObjects")));
    std::unique_ptr<CloudObject> found(file.getObjectFromPath(urlOf(QStringLiteral("/top.cla")), status));
    QVERIFY(found);
    // The path does exist in the tree, yet without a flow it cannot be looked up. As with a failed
    // listing, the answer must not be PathPartial.
    QCOMPARE(status, int(PathNotFound));
    QCOMPARE(found->id(), rootId());

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^virtual bool GoogleFile::remove")));
    QVERIFY(!file.remove(found.get()));
    QCOMPARE(file.errorString(), QStringLiteral("La connexion à Google Drive n'existe plus."));
    // The calls above must fail before anything is sent, not by being turned down by the service.
    QVERIFY(m_google.listingRequests().isEmpty());
    QVERIFY(m_google.operationRequests().isEmpty());
}

QTEST_MAIN(TestGoogleFile)
#include "tst_googlefile.moc"
