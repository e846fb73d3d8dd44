// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakehubicservice.h"
#include "fixedports.h"
#include "hubicpluginhost.h"
#include "hubictestsupport.h"
#include "localzone.h"
#include "swiftaccount.h"

#include "cloudfile.h"
#include "serverinterface.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

// The hubiC plug-in as a host loads it, against a real OpenStack Swift on
// loopback (tests/hubic/objectstore.sh up); the fake hubiC API hands out
// that store's storage URL and token. What every device does runs in the
// device contract's "swift" rows; here is what the store itself brings:
// its tags, folder markers, names, segmented objects and times. Every result
// is checked on the store with a client of the test's own.

namespace {

// The seed is fixed, so each call with the same size gives the same bytes and a failing row fails
// again on the next run. Values run from 0 to 255, so NULs and line breaks can occur and a detour
// through text would show. The uninitialized buffer is fully overwritten by the loop; size 0 gives
// an empty document.
QByteArray binaryDocument(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(19);
    for (char &byte : data)
        byte = char(generator.bounded(256));
    return data;
}

} // namespace

// One store account and one plug-in host serve all tests, and init() drops the device and empties
// the store before each data row, so no row may count on objects left by another. The tests work
// crosswise: what the plug-in writes is read back through m_swift, and what m_swift puts is looked
// up, listed or opened through the plug-in.
class TestHubicSwift : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void storedWithItsTag_data();
    void storedWithItsTag();
    void lookup_data();
    void lookup();
    void renameOntoItself();
    void missingIsNotFound();
    void removesFolderMarkerOnly();
    void mkdir();
    void listing();
    void awkwardNames_data();
    void awkwardNames();
    void segmentedObjectOpens_data();
    void segmentedObjectOpens();
    void listingTimes_data();
    void listingTimes();

private:
    // The plug-in's listing of the folder; the caller owns the objects.
    QList<CloudObject *> listed(const QString &folder);

    // Null when no store is running. Members are destroyed in reverse order, so the host goes
    // before this client.
    std::unique_ptr<SwiftAccount> m_swift;
    std::unique_ptr<HubicPluginHost> m_host;
};

void TestHubicSwift::initTestCase()
{
    KORVANEL_REQUIRE_FREE_PORTS(FixedPorts::Hubic);
    QString reason;
    m_swift = SwiftAccount::ofRunningStore(&reason);
    // The skip has to leave the function here: the storage URL and token below are read through
    // m_swift.
    if (!m_swift)
        KORVANEL_SKIP_WITHOUT_OBJECTSTORE(reason);

    QString error;
    // The host takes ownership of the fake service; tests reach it again through hubic().
    m_host = std::make_unique<HubicPluginHost>(
        std::make_unique<FakeHubicService>(m_swift->storageUrl(), m_swift->token()));
    QVERIFY2(m_host->start(&error), qPrintable(error));
    // Signs in through the browser, then gets the store's credentials.
    QVERIFY(m_host->device(QStringLiteral("/a.cla")));
    // The first device costs exactly one request for credentials; a second one would mean that
    // they were fetched twice for a single sign-in.
    QCOMPARE(m_host->hubic().credentialsRequests().size(), 1);
}

void TestHubicSwift::init()
{
    // The device goes before the store is emptied, so none opened by the previous row is still
    // held while its objects disappear.
    m_host->dropDevice();
    QString error;
    QVERIFY2(m_swift->clear(&error), qPrintable(error));
}

// QTest calls this even when initTestCase() failed or skipped, so either pointer may still be null
// here. The result of clear() is not looked at: a store that could not be emptied does not fail
// the run.
void TestHubicSwift::cleanupTestCase()
{
    if (m_host)
        m_host->dropDevice();
    QString error;
    if (m_swift)
        m_swift->clear(&error);
}

// An empty list can mean an empty folder or a failed listing; the failure shows only as a warning
// in the test log.
QList<CloudObject *> TestHubicSwift::listed(const QString &folder)
{
    QList<CloudObject *> objects;
    // "/x" only serves to obtain a CloudFile. The folder to list is given by the CloudObject
    // passed to listObjects().
    std::unique_ptr<CloudFile> file(m_host->server()->cloudFile(hubicUrl(QStringLiteral("/x"))));
    if (!file)
        return objects;
    // The entries arrive by signal, not as a return value. The lambda writes to a local variable,
    // so the signal has to come before listObjects() returns; a later one would find the file
    // already deleted and the list already handed out.
    connect(file.get(), &CloudFile::objectList, this, [&](const QList<CloudObject *> &list) { objects = list; });
    std::unique_ptr<CloudObject> object(file->getCloudObject());
    // For the root the object is left as getCloudObject() made it, which mkdir() relies on as
    // well.
    if (folder != QLatin1String("/"))
        object->setFromStdPath(folder);
    if (!file->listObjects(object.get()))
        qWarning() << "listing" << folder << "failed:" << file->errorString();
    return objects;
}

void TestHubicSwift::storedWithItsTag_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("binary, 300 KiB") << binaryDocument(300 * 1024);
    QTest::newRow("empty") << QByteArray();
}

// The store refuses an object whose tag is not the MD5 of what it received,
// and gives that tag back; an empty document is an object of no bytes.
void TestHubicSwift::storedWithItsTag()
{
    QFETCH(QByteArray, document);
    CloudFile *file = m_host->device(QStringLiteral("/docs/budget.cla"));
    QVERIFY(file->open(QIODevice::WriteOnly));
    // The empty row goes through the same steps: write() returns 0, and the store must still end
    // up with an object whose Content-Length is "0".
    QCOMPARE(file->write(document), qint64(document.size()));
    // The upload is checked at flush(), because close() returns nothing and could not report a
    // failure.
    QVERIFY2(file->flush(), qPrintable(file->errorString()));
    file->close();

    const SwiftAccount::Answer head = m_swift->head(QStringLiteral("docs/budget.cla"));
    QCOMPARE(head.status, 200);
    QCOMPARE(head.header("Content-Length"), QByteArray::number(document.size()));
    QCOMPARE(head.header("Etag"), SwiftAccount::md5(document));

    // Opened on a new device, with the store's tag checked.
    CloudFile *reader = m_host->device(QStringLiteral("/docs/budget.cla"));
    QVERIFY2(reader->open(QIODevice::ReadOnly), qPrintable(reader->errorString()));
    QVERIFY(reader->readAll() == document);
    // Asked after readAll(), so that an error met while reading counts as well as one from open().
    QCOMPARE(reader->errorCode(), 0);
}

// "stored" is an object name on the store, without a leading slash; "asked" is a path as the
// plug-in takes it, with one. Each row puts a single object and then asks for the same or another
// path.
void TestHubicSwift::lookup_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("exists");

    QTest::newRow("file") << "docs/a.cla" << QByteArray("application/octet-stream") << "/docs/a.cla" << int(PathPartial)
                          << false << true;
    // A marker is found as a folder, yet exists() answers false for it: that call is about
    // documents.
    QTest::newRow("marker folder") << "docs" << QByteArray("application/directory") << "/docs" << int(PathPartial)
                                   << true << false;
    // The store holds only "loose/a.cla" and no object named "loose", so a lookup of the folder
    // itself finds nothing.
    QTest::newRow("folder without marker")
        << "loose/a.cla" << QByteArray("application/octet-stream") << "/loose" << int(PathNotFound) << false << false;
    QTest::newRow("missing") << "docs/a.cla" << QByteArray("application/octet-stream") << "/docs/b.cla"
                             << int(PathNotFound) << false << false;
}

void TestHubicSwift::lookup()
{
    QFETCH(QString, stored);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, asked);
    QFETCH(int, status);
    QFETCH(bool, folder);
    QFETCH(bool, exists);

    // A marker has no bytes. The other rows store three, which bytes() and the tag are compared
    // with below.
    const QByteArray data = folder ? QByteArray() : QByteArray("AAA");
    QCOMPARE(m_swift->put(stored, data, {{"Content-Type", contentType}}).status, 201);
    const SwiftAccount::Answer head = m_swift->head(stored);
    CloudFile *file = m_host->device(asked);

    int found = -1;
    // The caller owns the result. It is not null even when nothing was found, so the status has to
    // be read, not the pointer: a missing path gives an object at "/" and the not-found error
    // code.
    std::unique_ptr<CloudObject> object(file->getObjectFromPath(hubicUrl(asked), found));
    QVERIFY(object);
    QCOMPARE(found, status);
    if (status == PathNotFound) {
        QCOMPARE(object->fullPath(), QStringLiteral("/"));
        QCOMPARE(file->errorCode(), int(QNetworkReply::ContentNotFoundError));
    } else {
        QCOMPARE(object->fullPath(), asked);
        QCOMPARE(object->isFolder(), folder);
        QCOMPARE(object->bytes(), quint64(data.size()));
        QCOMPARE(object->contentType(), QString::fromLatin1(contentType));
        QCOMPARE(object->etag(), QString::fromLatin1(SwiftAccount::md5(data)));
        QCOMPARE(object->lastModified(), SwiftAccount::httpDate(head.header("Last-Modified")));
    }

    // Preset to a text that is no MD5, so an exists() that answers true without filling in the tag
    // fails the comparison.
    QString etag = QStringLiteral("unchanged");
    QCOMPARE(file->exists(etag), exists);
    if (exists)
        QCOMPARE(etag, QString::fromLatin1(SwiftAccount::md5(data)));
}

// The store copies an object onto itself: the rename's removal of the source
// must not follow.
void TestHubicSwift::renameOntoItself()
{
    QCOMPARE(m_swift->put(QStringLiteral("c.cla"), "A").status, 201);
    CloudFile *file = m_host->device(QStringLiteral("/c.cla"));
    QVERIFY2(file->rename(hubicUrl(QStringLiteral("/c.cla")), hubicUrl(QStringLiteral("/c.cla"))),
             qPrintable(file->errorString()));
    // A removal after the copy would show here: the store would answer with its 404 page instead
    // of "A".
    QCOMPARE(m_swift->get(QStringLiteral("c.cla")).body, QByteArray("A"));
}

// The store answers a missing object with 404 and an HTML page.
void TestHubicSwift::missingIsNotFound()
{
    CloudFile *file = m_host->device(QStringLiteral("/a.cla"));
    QVERIFY(!file->rename(hubicUrl(QStringLiteral("/a.cla")), hubicUrl(QStringLiteral("/d.cla"))));
    QCOMPARE(file->errorCode(), int(QNetworkReply::ContentNotFoundError));
    // The rename has to end with the failed copy and leave nothing under the new name.
    QCOMPARE(m_swift->head(QStringLiteral("d.cla")).status, 404);
    QVERIFY(!file->remove(hubicUrl(QStringLiteral("/a.cla"))));
    QCOMPARE(file->errorCode(), int(QNetworkReply::ContentNotFoundError));
}

// A folder from a listing: its marker goes, what lies below it stays.
void TestHubicSwift::removesFolderMarkerOnly()
{
    QCOMPARE(m_swift->put(QStringLiteral("dir"), QByteArray(), {{"Content-Type", "application/directory"}}).status,
             201);
    QCOMPARE(m_swift->put(QStringLiteral("dir/b.cla"), "B").status, 201);
    // The device stands on a document inside the folder, not on the folder. remove() must act on
    // the object it is given; were it to use the device's own path, "dir/b.cla" would be gone.
    CloudFile *file = m_host->device(QStringLiteral("/dir/b.cla"));
    const QList<CloudObject *> objects = listed(QStringLiteral("/"));
    // "dir" the marker and "dir/" the common prefix of "dir/b.cla" must come out as one entry, not
    // two.
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects.constFirst()->fullPath(), QStringLiteral("/dir"));
    QVERIFY(objects.constFirst()->isFolder());
    // The result is kept so that the objects are freed before QVERIFY2, which returns from the
    // function on failure.
    const bool removed = file->remove(objects.constFirst());
    qDeleteAll(objects);
    QVERIFY2(removed, qPrintable(file->errorString()));
    QCOMPARE(m_swift->head(QStringLiteral("dir")).status, 404);
    QCOMPARE(m_swift->get(QStringLiteral("dir/b.cla")).body, QByteArray("B"));
}

void TestHubicSwift::mkdir()
{
    CloudFile *file = m_host->device(QStringLiteral("/docs/budget.cla"));
    QVERIFY(file->open(QIODevice::WriteOnly));
    // Written but not yet flushed: the device holds these bytes while it creates two folders. A
    // marker uploaded from the same buffer would have 19 bytes instead of the 0 checked below.
    file->write("the user's document");

    std::unique_ptr<CloudObject> root(file->getCloudObject());
    QVERIFY2(file->mkdir(root.get(), QStringLiteral("docs")), qPrintable(file->errorString()));
    SwiftAccount::Answer marker = m_swift->head(QStringLiteral("docs"));
    QCOMPARE(marker.status, 200);
    QCOMPARE(marker.header("Content-Type"), QByteArray("application/directory"));
    QCOMPARE(marker.header("Content-Length"), QByteArray("0"));

    std::unique_ptr<CloudObject> docs(file->getCloudObject());
    // The new folder's name is the parent's path plus the name given: "/docs" and "2024" make the
    // object "docs/2024".
    docs->setFromStdPath(QStringLiteral("/docs"));
    QVERIFY2(file->mkdir(docs.get(), QStringLiteral("2024")), qPrintable(file->errorString()));
    QCOMPARE(m_swift->head(QStringLiteral("docs/2024")).header("Content-Type"), QByteArray("application/directory"));
    const QList<CloudObject *> objects = listed(QStringLiteral("/docs"));
    // Only "2024" is there: the budget document reaches the store with the flush() further down,
    // and the marker "docs" is not its own child.
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects.constFirst()->fullPath(), QStringLiteral("/docs/2024"));
    QVERIFY(objects.constFirst()->isFolder());
    qDeleteAll(objects);

    // The document the device holds stays out of the markers, and is saved.
    QVERIFY(file->flush());
    QCOMPARE(m_swift->get(QStringLiteral("docs/budget.cla")).body, QByteArray("the user's document"));
}

void TestHubicSwift::listing()
{
    QCOMPARE(m_swift->put(QStringLiteral("docs"), QByteArray(), {{"Content-Type", "application/directory"}}).status,
             201);
    QCOMPARE(m_swift->put(QStringLiteral("top.cla"), "T").status, 201);
    QCOMPARE(m_swift->put(QStringLiteral("docs/a.cla"), "AA").status, 201);
    QCOMPARE(m_swift->put(QStringLiteral("docs/sub/b.cla"), "B").status, 201);
    // Another client's folder marker: the name ends in "/".
    QCOMPARE(m_swift->put(QStringLiteral("other/"), QByteArray()).status, 201);

    QList<CloudObject *> objects = listed(QStringLiteral("/"));
    QStringList paths;
    for (const CloudObject *object : std::as_const(objects))
        paths.append(object->fullPath());
    // Sorted by name, with "docs" once although a marker and objects below it exist. "/other/"
    // keeps its final slash, since that is part of the object's name.
    QCOMPARE(paths, QStringList({QStringLiteral("/docs"), QStringLiteral("/other/"), QStringLiteral("/top.cla")}));
    QVERIFY(objects.at(0)->isFolder());
    QVERIFY(!objects.at(2)->isFolder());
    QCOMPARE(objects.at(2)->bytes(), quint64(1));
    // The entry addresses its own object.
    CloudFile *file = m_host->device(QStringLiteral("/top.cla"));
    int status = -1;
    // Only the status matters, so the object is deleted at once. Were the slash dropped from
    // "/other/", the lookup would ask for "other", which the store does not have.
    delete file->getObjectFromPath(hubicUrl(objects.at(1)->fullPath()), status);
    QCOMPARE(status, int(PathPartial));
    qDeleteAll(objects);

    // Direct children only.
    objects = listed(QStringLiteral("/docs"));
    // "docs/sub/b.cla" lies one level deeper, and "docs/sub" has no marker, so neither shows up.
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects.constFirst()->fullPath(), QStringLiteral("/docs/a.cla"));
    // Entries of a listing carry no tag; lookup() shows that getObjectFromPath() does fill it in.
    QCOMPARE(objects.constFirst()->etag(), QString());
    qDeleteAll(objects);

    QVERIFY(listed(QStringLiteral("/empty")).isEmpty());
}

void TestHubicSwift::awkwardNames_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("blank") << "mon budget.cla";
    // Left unescaped in a URL, "#" starts the fragment and "?" the query, so the name would be cut
    // off there.
    QTest::newRow("hash") << "#1.cla";
    QTest::newRow("question mark") << "quoi?.cla";
    QTest::newRow("percent") << "100%.cla";
    // Already looks like an escape: decoded once too often, or sent without escaping the "%", it
    // becomes "A.cla".
    QTest::newRow("percent and hex digits") << "%41.cla";
    QTest::newRow("plus") << "a+b.cla";
    QTest::newRow("accents") << "écrit à Noël.cla";
    QTest::newRow("other signs") << "a&b=c;d,e'f@g.cla";
    QTest::newRow("nested") << "dossier n°1/sous-dossier #2/%41 + ?.cla";
    // Leading, doubled and trailing blanks have to survive; trimming or simplifying the name would
    // address another object.
    QTest::newRow("nested blanks") << "mes documents/  deux  blancs .cla";
}

void TestHubicSwift::awkwardNames()
{
    QFETCH(QString, name);
    const QString path = QLatin1Char('/') + name;
    // All but the last part of the name: "dossier n°1/sous-dossier #2" for the nested row, and an
    // empty string, the top level, for "mon budget.cla".
    const QString folder = name.section(QLatin1Char('/'), 0, -2);
    // The name serves as the content, so a body that comes back also tells which object it belongs
    // to.
    const QByteArray content = name.toUtf8();

    CloudFile *file = m_host->device(path);
    QVERIFY(file->open(QIODevice::WriteOnly));
    file->write(content);
    QVERIFY2(file->flush(), qPrintable(file->errorString()));
    file->close();
    // Stored under that very name.
    QCOMPARE(m_swift->names(folder), QStringList({name}));
    QCOMPARE(m_swift->get(name).body, content);

    QVERIFY2(file->open(QIODevice::ReadOnly), qPrintable(file->errorString()));
    QCOMPARE(file->readAll(), content);
    file->close();

    QString etag;
    QVERIFY(file->exists(etag));
    QCOMPARE(etag, QString::fromLatin1(SwiftAccount::md5(content)));

    const QString copy = QStringLiteral("copie/") + name;
    // The source is the device's own path; only the target is given. It lies below "copie/", so
    // even the flat names get a folder that can be listed.
    QVERIFY2(file->copy(hubicUrl(QLatin1Char('/') + copy)), qPrintable(file->errorString()));
    QCOMPARE(m_swift->get(copy).body, content);

    // The plug-in's listing of the copy's folder asks for that very folder.
    const QList<CloudObject *> objects = listed(QLatin1Char('/') + copy.section(QLatin1Char('/'), 0, -2));
    QStringList paths;
    for (const CloudObject *object : objects)
        paths.append(object->fullPath());
    qDeleteAll(objects);
    QCOMPARE(paths, QStringList({QLatin1Char('/') + copy}));

    // Both ends are passed as URLs and neither is the path of the device, so each of them has to
    // be escaped correctly on its own.
    QVERIFY(file->rename(hubicUrl(QLatin1Char('/') + copy), hubicUrl(path + QStringLiteral(".bak"))));
    QCOMPARE(m_swift->head(copy).status, 404);
    QCOMPARE(m_swift->get(name + QStringLiteral(".bak")).body, content);

    // Without an argument the device's own object goes; the ".bak" is removed by its URL.
    QVERIFY(file->remove());
    QVERIFY(file->remove(hubicUrl(path + QStringLiteral(".bak"))));
    QCOMPARE(m_swift->head(name).status, 404);
    // A head() of the right name cannot reveal an object stored under a differently spelt one, so
    // the names are listed too.
    QCOMPARE(m_swift->names(QString()), QStringList());
}

void TestHubicSwift::segmentedObjectOpens_data()
{
    QTest::addColumn<bool>("staticManifest");
    QTest::newRow("dynamic (X-Object-Manifest)") << false;
    QTest::newRow("static (multipart-manifest)") << true;
}

void TestHubicSwift::segmentedObjectOpens()
{
    QFETCH(bool, staticManifest);

    // 204817 bytes in segments of 65536: three full ones and a last one of 8209, so the size is no
    // multiple of the segment size.
    const QByteArray whole = binaryDocument(200 * 1024 + 17);
    const int segmentSize = 64 * 1024;
    QJsonArray segments;
    for (int offset = 0, i = 0; offset < whole.size(); offset += segmentSize, ++i) {
        // A dynamic manifest joins its segments in the order of their names. Padding to six digits
        // keeps that the numeric order: without it, "10" would sort before "2".
        const QString name = QStringLiteral("segments/big.cla/%1").arg(i, 6, 10, QLatin1Char('0'));
        const QByteArray part = whole.mid(offset, segmentSize);
        QCOMPARE(m_swift->put(name, part).status, 201);
        // These entries are used by the static manifest only, where the order of the list is the
        // order of the parts and each path starts with the container.
        segments.append(QJsonObject{{QStringLiteral("path"), QStringLiteral("/default/") + name},
                                    {QStringLiteral("etag"), QString::fromLatin1(SwiftAccount::md5(part))},
                                    {QStringLiteral("size_bytes"), part.size()}});
    }
    // The static manifest is a JSON body that the query turns into a manifest; without the query
    // the store would keep the JSON as an ordinary document. The dynamic one is an empty object
    // whose header names the container and the prefix of the segments.
    if (staticManifest) {
        QCOMPARE(m_swift
                     ->put(QStringLiteral("big.cla"), QJsonDocument(segments).toJson(),
                           {{"Content-Type", "application/octet-stream"}}, "multipart-manifest=put")
                     .status,
                 201);
    } else {
        QCOMPARE(
            m_swift->put(QStringLiteral("big.cla"), QByteArray(), {{"X-Object-Manifest", "default/segments/big.cla/"}})
                .status,
            201);
    }
    // What the plug-in meets: a quoted tag that is not the body's MD5.
    const SwiftAccount::Answer head = m_swift->head(QStringLiteral("big.cla"));
    QCOMPARE(head.status, 200);
    QCOMPARE(head.header("Content-Length"), QByteArray::number(whole.size()));
    QVERIFY(head.header(staticManifest ? "X-Static-Large-Object" : "X-Object-Manifest").size() > 0);
    QVERIFY2(head.header("Etag").startsWith('"'), head.header("Etag").constData());
    // Looked for inside the tag rather than compared with it: the quotes alone would make any
    // comparison unequal.
    QVERIFY(!head.header("Etag").contains(SwiftAccount::md5(whole)));

    CloudFile *file = m_host->device(QStringLiteral("/big.cla"));
    // The plug-in cannot hold the body against this tag as it does for a plain object; doing so
    // would refuse a document that arrived complete.
    QVERIFY2(file->open(QIODevice::ReadOnly), qPrintable(file->errorString()));
    QCOMPARE(file->errorCode(), 0);
    QVERIFY(file->readAll() == whole);
}

void TestHubicSwift::listingTimes_data()
{
    // One zone lies east of UTC and one west, so a time shifted by the offset is caught in either
    // direction.
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("Paris") << QByteArray("Europe/Paris");
    QTest::newRow("New York") << QByteArray("America/New_York");
}

void TestHubicSwift::listingTimes()
{
    QFETCH(QByteArray, zone);
    // Set before the device is made, so that the times below are all read under this zone.
    const LocalZone local(zone);
    // Paris is one or two hours ahead of UTC and New York four or five behind, so the offset is
    // never 0. If it reads as 0, local time and UTC are the same and a mix-up of the two could not
    // show.
    QVERIFY2(QDateTime::currentDateTime().offsetFromUtc() != 0,
             qPrintable(QStringLiteral("%1 reads as UTC here: is tzdata installed?").arg(QString::fromLatin1(zone))));

    CloudFile *file = m_host->device(QStringLiteral("/docs/time.cla"));
    QVERIFY(file->open(QIODevice::WriteOnly));
    file->write("time");
    QVERIFY(file->flush());
    file->close();

    const QList<CloudObject *> objects = listed(QStringLiteral("/docs"));
    QCOMPARE(objects.size(), 1);
    const QDateTime listedTime = objects.constFirst()->lastModified();
    qDeleteAll(objects);
    int status = -1;
    std::unique_ptr<CloudObject> object(file->getObjectFromPath(hubicUrl(QStringLiteral("/docs/time.cla")), status));
    const QDateTime headTime = SwiftAccount::httpDate(
        m_swift->head(QStringLiteral("docs/time.cla")).header("Last-Modified"));
    QVERIFY(headTime.isValid());
    // QDateTime compares instants, so the two may be expressed in different zones and still be
    // equal.
    QCOMPARE(object->lastModified(), headTime);

    // HEAD gives the time rounded up to the second.
    QVERIFY(listedTime.isValid());
    // Listed at 12:00:00.250, HEAD says 12:00:01 and the difference is 750 ms. It cannot be
    // negative, as HEAD rounds up. A listing time taken for local time would be off by at least an
    // hour, 3600000 ms, far outside the limit.
    const qint64 apart = listedTime.msecsTo(headTime);
    QVERIFY2(apart >= 0 && apart < 2000,
             qPrintable(QStringLiteral("listed %1, HEAD %2")
                            .arg(listedTime.toUTC().toString(Qt::ISODateWithMs), headTime.toString(Qt::ISODate))));
}

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included after it;
// without that the program does not link.
QTEST_MAIN(TestHubicSwift)
#include "tst_hubicswift.moc"
