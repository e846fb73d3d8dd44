// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakehttpserver.h"
#include "localzone.h"

#include "openstackobject.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimeZone>

#include <memory>

using Headers = QList<QPair<QByteArray, QByteArray>>;
// The alias is needed as well as the declaration: the comma inside the pair type would split the
// argument of the macro.
Q_DECLARE_METATYPE(Headers)

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int msec = 0)
{
    // Built in UTC directly, so an expected time does not depend on the zone of the machine and
    // can name an hour that local time skips.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), QTimeZone::utc());
}

} // namespace

// Checks how an OpenStackObject is filled from its two sources, an entry of a JSON listing and the
// reply to a HEAD request, and what it holds when built without either. QTest runs each method
// ending in _data first and then calls the method of the same name once per row. Both data-driven
// tests switch to a zone other than UTC before reading, so a time taken as local shows up as a
// wrong instant.
class TestOpenStackObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rootFolder();
    void fromListing_data();
    void fromListing();
    void fromHeadReply_data();
    void fromHeadReply();
};

void TestOpenStackObject::rootFolder()
{
    // A default object stands for the root: it is a folder with a path but no name. The listing
    // rows without a content type show that from() does not leave this folder type in place.
    const OpenStackObject root;
    QCOMPARE(root.fullPath(), QStringLiteral("/"));
    QCOMPARE(root.fileName(), QString());
    QCOMPARE(root.filePath(), QStringLiteral("/"));
    QVERIFY(root.isFolder());
    QCOMPARE(root.bytes(), quint64(0));
    QCOMPARE(root.contentType(), QStringLiteral("application/directory"));
    QVERIFY(root.lastModified().isNull());
    QVERIFY(root.etag().isEmpty());
    QVERIFY(root.id().isEmpty());
}

void TestOpenStackObject::fromListing_data()
{
    // An invalid time in the modified column means that the object must not have a valid one
    // either.
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("filePath");
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<QString>("etag");

    // Without a zone designator a listing's time is UTC.
    const QDateTime written = utc(2024, 5, 2, 10, 20, 30);
    // The name is split at its last slash: "docs/2024/budget.cla" gives the file "budget.cla" in
    // "/docs/2024". The leading slash is not in the listing and is added.
    QTest::newRow("nested file") << QByteArray(
        R"({"name":"docs/2024/budget.cla","bytes":2048,"content_type":"application/octet-stream",)"
        R"("last_modified":"2024-05-02T10:20:30","Etag":"0cc175b9c0f1b6a831c399e269772661"})")
                                 << "budget.cla"
                                 << "/docs/2024" << quint64(2048) << false << written
                                 << "0cc175b9c0f1b6a831c399e269772661";
    // Without a slash in the name the folder is "/" and not an empty path.
    QTest::newRow("top level") << QByteArray(R"({"name":"a.cla","bytes":1,"content_type":"text/plain"})") << "a.cla"
                               << "/" << quint64(1) << false << QDateTime() << QString();
    // The type is compared without regard to case, and it alone makes this entry a folder; a size
    // of 0 does not, as the next row shows.
    QTest::newRow("folder in other case")
        << QByteArray(R"({"name":"docs","bytes":0,"content_type":"Application/Directory"})") << "docs"
        << "/" << quint64(0) << true << QDateTime() << QString();
    QTest::newRow("no content type") << QByteArray(R"({"name":"x/y"})") << "y"
                                     << "/x" << quint64(0) << false << QDateTime() << QString();
    // Only "Etag" is read as the checksum; the same value under "hash" is ignored.
    QTest::newRow("checksum under another name")
        << QByteArray(R"({"name":"b","content_type":"text/plain","hash":"0cc175b9c0f1b6a831c399e269772661"})") << "b"
        << "/" << quint64(0) << false << QDateTime() << QString();
    QTest::newRow("time in UTC") << QByteArray(R"({"name":"b","last_modified":"2024-05-02T10:20:30Z"})") << "b"
                                 << "/" << quint64(0) << false << written << QString();
    // 12:20:30 at two hours ahead of UTC is 10:20:30 UTC, the same instant as in the rows above.
    // An offset in the text has to win over the UTC default.
    QTest::newRow("time with offset") << QByteArray(R"({"name":"b","last_modified":"2024-05-02T12:20:30+02:00"})")
                                      << "b"
                                      << "/" << quint64(0) << false << written << QString();
    // The fraction is kept to the millisecond, so .250 adds 250 ms.
    QTest::newRow("fraction of a second")
        << QByteArray(R"({"name":"b","last_modified":"2024-05-02T10:20:30.250"})") << "b"
        << "/" << quint64(0) << false << written.addMSecs(250) << QString();
    // Six digits are more than QDateTime holds: .947060 becomes 947 ms and must not make the time
    // unreadable.
    QTest::newRow("as the store writes it")
        << QByteArray(R"({"name":"b","last_modified":"2026-12-26T16:33:48.947060"})") << "b"
        << "/" << quint64(0) << false << utc(2026, 12, 26, 16, 33, 48, 947) << QString();
    // In the French zone that hour does not exist in local time.
    QTest::newRow("hour skipped by summer time")
        << QByteArray(R"({"name":"b","last_modified":"2024-03-31T02:30:00.000000"})") << "b"
        << "/" << quint64(0) << false << utc(2024, 3, 31, 2, 30, 0) << QString();
    // Text that is not an ISO date leaves the time unset, and the rest of the entry is still read.
    QTest::newRow("unreadable time") << QByteArray(R"({"name":"b","last_modified":"2 May 2024"})") << "b"
                                     << "/" << quint64(0) << false << QDateTime() << QString();
    // A size below zero becomes 0. Converted directly to an unsigned 64-bit number, -5 would be a
    // size close to 2 to the power 64.
    QTest::newRow("negative size") << QByteArray(R"({"name":"b","bytes":-5})") << "b"
                                   << "/" << quint64(0) << false << QDateTime() << QString();
    // More than 32 bits can hold; cut to 32 bits, this size would read as 705032704.
    QTest::newRow("large size") << QByteArray(R"({"name":"b","bytes":5000000000})") << "b"
                                << "/" << quint64(5000000000) << false << QDateTime() << QString();
}

void TestOpenStackObject::fromListing()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, fileName);
    QFETCH(QString, filePath);
    QFETCH(quint64, bytes);
    QFETCH(bool, folder);
    QFETCH(QDateTime, modified);
    QFETCH(QString, etag);

    // Read in a zone other than UTC, the time shows its zone's offset.
    const LocalZone zone("Europe/Paris");
    OpenStackObject object;
    // The root values of a new object have to be replaced by those of the entry, including where
    // the entry lacks a field.
    object.from(QJsonDocument::fromJson(entry).object());
    QCOMPARE(object.fileName(), fileName);
    QCOMPARE(object.filePath(), filePath);
    QCOMPARE(object.bytes(), bytes);
    QCOMPARE(object.isFolder(), folder);
    // Validity is compared first, and the instant only when there is one. QDateTime compares
    // instants, so the object may keep its time in another zone than the expected value.
    QCOMPARE(object.lastModified().isValid(), modified.isValid());
    if (modified.isValid())
        QCOMPARE(object.lastModified(), modified);
    QCOMPARE(object.etag(), etag);
}

void TestOpenStackObject::fromHeadReply_data()
{
    // An empty url stands for calling from() without an address.
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<QString>("fullPath");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<QString>("etag");

    // Holds an encoded space and an encoded number sign. The path has to be decoded after the
    // address is split, as a bare number sign would begin the fragment and cut the name to "a b".
    const QString object = QStringLiteral("/v1/AUTH_a/default/docs/a%20b%23c.cla");
    QTest::newRow("file") << object << 200
                          << Headers{{"Content-Type", "application/octet-stream"},
                                     {"Content-Length", "2048"},
                                     {"Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT"},
                                     {"etag", "0cc175b9c0f1b6a831c399e269772661"}}
                          << "/v1/AUTH_a/default/docs/a b#c.cla"
                          << "application/octet-stream" << quint64(2048) << false << utc(1994, 11, 15, 8, 12, 31)
                          << "0cc175b9c0f1b6a831c399e269772661";
    // The type is recognised as a folder in capitals but returned as it was sent.
    QTest::newRow("folder marker") << QStringLiteral("/v1/AUTH_a/default/docs") << 200
                                   << Headers{{"Content-Type", "APPLICATION/DIRECTORY"}, {"Content-Length", "0"}}
                                   << "/v1/AUTH_a/default/docs"
                                   << "APPLICATION/DIRECTORY" << quint64(0) << true << QDateTime() << QString();
    // In the French zone that hour does not exist in local time.
    QTest::newRow("hour skipped by summer time")
        << object << 200 << Headers{{"Last-Modified", "Sun, 31 Mar 2024 02:30:00 GMT"}}
        << "/v1/AUTH_a/default/docs/a b#c.cla" << QString() << quint64(0) << false << utc(2024, 3, 31, 2, 30, 0)
        << QString();
    // Only GMT is accepted in this header. The time is left unset instead of being read as if it
    // were GMT, which would be an hour off.
    QTest::newRow("zone other than GMT") << object << 200 << Headers{{"Last-Modified", "Tue, 15 Nov 1994 08:12:31 CET"}}
                                         << "/v1/AUTH_a/default/docs/a b#c.cla" << QString() << quint64(0) << false
                                         << QDateTime() << QString();
    // The ISO form is accepted in a listing but not in this header, and the content type beside it
    // is still read.
    QTest::newRow("date in another form")
        << object << 200 << Headers{{"Content-Type", "text/plain"}, {"Last-Modified", "1994-11-15T08:12:31Z"}}
        << "/v1/AUTH_a/default/docs/a b#c.cla"
        << "text/plain" << quint64(0) << false << QDateTime() << QString();
    QTest::newRow("no length and no type") << object << 204 << Headers{} << "/v1/AUTH_a/default/docs/a b#c.cla"
                                           << QString() << quint64(0) << false << QDateTime() << QString();
    // No address gives the root path, and the root is a folder even without a content type. The
    // row above has the same empty headers but a path, and is a file.
    QTest::newRow("no URL") << QString() << 204 << Headers{} << "/" << QString() << quint64(0) << true << QDateTime()
                            << QString();
}

void TestOpenStackObject::fromHeadReply()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(Headers, headers);
    QFETCH(QString, fullPath);
    QFETCH(QString, contentType);
    QFETCH(quint64, bytes);
    QFETCH(bool, folder);
    QFETCH(QDateTime, modified);
    QFETCH(QString, etag);

    // The header's time is UTC whatever the local zone.
    const LocalZone zone("Europe/Paris");

    // A real reply is needed because from() reads a QNetworkReply, so the headers go through a
    // local server and the network classes.
    FakeHttpServer server;
    QVERIFY(server.listen());
    // Answers any request with the headers of the row. The lambda refers to locals of this method,
    // which were declared before the server and so outlive it.
    server.setFallback([&](const FakeHttpRequest &) {
        FakeHttpResponse response = FakeHttpResponse::empty(status);
        response.headers = headers;
        return response;
    });
    QNetworkAccessManager manager;
    // The address is joined as text and parsed once, which keeps its percent escapes as written in
    // the row.
    const QUrl asked = url.isEmpty() ? QUrl() : QUrl(server.baseUrl().toString() + url);
    // The request goes to "/x" whatever the row, so a path found in the object can only have come
    // from the address passed to from(). The reply is declared after its manager and is therefore
    // deleted before it.
    std::unique_ptr<QNetworkReply> reply(
        manager.head(QNetworkRequest(server.baseUrl().resolved(QUrl(QStringLiteral("/x"))))));
    // Runs the event loop until the reply is finished; without it the request would make no
    // progress.
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QNetworkReply::NoError);

    OpenStackObject object;
    // The object gets a plain pointer, and the reply stays owned by this method.
    object.from(asked, reply.get());
    QCOMPARE(object.fullPath(), fullPath);
    QCOMPARE(object.contentType(), contentType);
    QCOMPARE(object.bytes(), bytes);
    QCOMPARE(object.isFolder(), folder);
    // Compared directly: a row without a usable date expects an invalid time, and two invalid
    // times are equal.
    QCOMPARE(object.lastModified(), modified);
    QCOMPARE(object.etag(), etag);
}

// Network requests need an event loop but no windows, so a core application is enough and the test
// runs without a display.
QTEST_GUILESS_MAIN(TestOpenStackObject)
#include "tst_openstackobject.moc"
