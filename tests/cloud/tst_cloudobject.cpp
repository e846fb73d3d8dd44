// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloudobject.h"

#include <QTest>
#include <QTimeZone>

namespace {

// An object at a given place, with some content fields set.
class PlacedObject : public CloudObject
{
public:
    // The fields belong to the base class, so they are assigned in the body; an initialiser list
    // can't name them. Rows that leave out the folder argument start as a file.
    PlacedObject(const QString &holder, const QString &name, bool folder = false)
    {
        m_filePath = holder;
        m_fileName = name;
        m_isFolder = folder;
        // This value and the four below are repeated as literals in verifyContentKept(), so change
        // both places together.
        m_bytes = 42;
        m_etag = QStringLiteral("tag");
        m_id = QStringLiteral("id");
        m_contentType = QStringLiteral("text/plain");
        m_lastModified = QDateTime(QDate(2024, 5, 6), QTime(7, 8), QTimeZone::utc());
    }
};

// Checks that a move changed only the place. The folder flag is left out because cdup() turns it
// on for an object that began as a file. A failed QCOMPARE returns from this function only, so the
// calling test runs on, though it is still recorded as failed.
void verifyContentKept(const CloudObject &object)
{
    QCOMPARE(object.bytes(), quint64(42));
    QCOMPARE(object.etag(), QStringLiteral("tag"));
    QCOMPARE(object.id(), QStringLiteral("id"));
    QCOMPARE(object.contentType(), QStringLiteral("text/plain"));
    QCOMPARE(object.lastModified(), QDateTime(QDate(2024, 5, 6), QTime(7, 8), QTimeZone::utc()));
}

} // namespace

// Qt Test runs each slot once for every row of the slot with the same name plus "_data", and QTEST
// compares a result with the column it names.
class TestCloudObject : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rootByDefault();
    void paths_data();
    void paths();
    void cdup_data();
    void cdup();
    void cdIntoChildAndBack_data();
    void cdIntoChildAndBack();
    void setFromStdPath_data();
    void setFromStdPath();
    void travelsInVariant();
};

void TestCloudObject::rootByDefault()
{
    const CloudObject root;
    QCOMPARE(root.fullPath(), QStringLiteral("/"));
    QCOMPARE(root.filePath(), QStringLiteral("/"));
    QVERIFY(root.fileName().isEmpty());
    QVERIFY(root.isFolder());
    QCOMPARE(root.bytes(), quint64(0));
    QVERIFY(root.lastModified().isNull());
    QVERIFY(root.contentType().isEmpty());
    QVERIFY(root.etag().isEmpty());
    QVERIFY(root.id().isEmpty());
    // The root is its own parent, so climbing can't produce an empty path.
    QCOMPARE(root.parent(), QStringLiteral("/"));
}

// The parent is the folder above the holder, not the holder itself: "/docs/a.cla" is held by
// "/docs", and its parent is "/".
void TestCloudObject::paths_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fullPath");
    QTest::addColumn<QString>("parent");

    QTest::newRow("root") << "/"
                          << ""
                          << "/"
                          << "/";
    QTest::newRow("top-level folder") << "/"
                                      << "docs"
                                      << "/docs"
                                      << "/";
    QTest::newRow("file in a folder") << "/docs"
                                      << "a.cla"
                                      << "/docs/a.cla"
                                      << "/";
    // The separator isn't doubled in the full path, but it counts for the parent: "/docs/" gives
    // "/docs", where "/docs" gives "/".
    QTest::newRow("holder with separator") << "/docs/"
                                           << "x"
                                           << "/docs/x"
                                           << "/docs";
    QTest::newRow("two levels") << "/a/b"
                                << "c"
                                << "/a/b/c"
                                << "/a";
}

void TestCloudObject::paths()
{
    QFETCH(QString, holder);
    QFETCH(QString, name);
    const PlacedObject object(holder, name);
    QTEST(object.fullPath(), "fullPath");
    QTEST(object.parent(), "parent");
}

void TestCloudObject::cdup_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("fullPath");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("name");

    QTest::newRow("once") << 1 << "/a/b"
                          << "/a"
                          << "b";
    QTest::newRow("twice") << 2 << "/a"
                           << "/"
                           << "a";
    QTest::newRow("to the root") << 3 << "/"
                                 << "/"
                                 << "";
    // The third step already reaches the root; a fourth must leave the object there.
    QTest::newRow("past the root") << 4 << "/"
                                   << "/"
                                   << "";
}

void TestCloudObject::cdup()
{
    QFETCH(int, steps);
    // Starts as a file, so the isFolder() check below shows that cdup() itself sets the flag.
    PlacedObject object(QStringLiteral("/a/b"), QStringLiteral("c"));
    for (int i = 0; i < steps; ++i)
        object.cdup();
    QTEST(object.fullPath(), "fullPath");
    QTEST(object.filePath(), "holder");
    QTEST(object.fileName(), "name");
    QVERIFY(object.isFolder());
    verifyContentKept(object);
}

void TestCloudObject::cdIntoChildAndBack_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("name");

    QTest::newRow("root") << "/"
                          << "";
    QTest::newRow("top-level folder") << "/"
                                      << "docs";
    QTest::newRow("deep folder") << "/a/b"
                                 << "c";
}

void TestCloudObject::cdIntoChildAndBack()
{
    QFETCH(QString, holder);
    QFETCH(QString, name);
    PlacedObject folder(holder, name, true);
    const QString start = folder.fullPath();

    CloudObject child;
    // The root's path already ends with a separator, so adding one would give "//sub". The rows
    // give "/sub", "/docs/sub" and "/a/b/c/sub".
    child.setFromStdPath(start + (start.endsWith(QLatin1Char('/')) ? QStringLiteral("") : QStringLiteral("/"))
                         + QStringLiteral("sub"));
    QCOMPARE(child.filePath(), start);

    // The child has default content, such as a size of 0, so the content check below would fail if
    // cd() copied more than the place.
    folder.cd(&child);
    QCOMPARE(folder.fullPath(), child.fullPath());
    QCOMPARE(folder.fileName(), QStringLiteral("sub"));
    verifyContentKept(folder);

    // The way back is worked out from the path alone; for the root row it must restore "/" with an
    // empty name.
    folder.cdup();
    QCOMPARE(folder.fullPath(), start);
    QCOMPARE(folder.filePath(), holder);
    QCOMPARE(folder.fileName(), name);
}

// The text after the last separator becomes the name and the rest the holder, which gains a
// leading separator if it has none: "a/b/c.cla" gives "c.cla" in "/a/b".
void TestCloudObject::setFromStdPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("holder");

    QTest::newRow("relative, nested") << "a/b/c.cla"
                                      << "c.cla"
                                      << "/a/b";
    QTest::newRow("bare name") << "c.cla"
                               << "c.cla"
                               << "/";
    QTest::newRow("top level") << "/x"
                               << "x"
                               << "/";
    QTest::newRow("absolute, nested") << "/a/b/c"
                                      << "c"
                                      << "/a/b";
    QTest::newRow("trailing separator") << "a/b/"
                                        << ""
                                        << "/a/b";
    QTest::newRow("empty") << ""
                           << ""
                           << "/";
}

void TestCloudObject::setFromStdPath()
{
    QFETCH(QString, path);
    // Begins at another place, so a name or holder left over from before would show, above all in
    // the row with an empty path.
    PlacedObject object(QStringLiteral("/old"), QStringLiteral("place"));
    object.setFromStdPath(path);
    QTEST(object.fileName(), "name");
    QTEST(object.filePath(), "holder");
    // Holds for "a/b/" too: a trailing separator doesn't make the object a folder.
    QVERIFY(!object.isFolder());
    verifyContentKept(object);
}

void TestCloudObject::travelsInVariant()
{
    PlacedObject object(QStringLiteral("/docs"), QStringLiteral("a.cla"));
    // The type is spelled out because &object is a PlacedObject pointer and would otherwise be
    // stored under that type. The variant holds the bare pointer and doesn't own the object.
    const QVariant variant = QVariant::fromValue<CloudObject *>(&object);
    QCOMPARE(variant.metaType().name(), "CloudObject*");
    QCOMPARE(variant.value<CloudObject *>(), &object);
    // This is the list type that the objectList signal of CloudFile carries.
    QCOMPARE(QMetaType::fromType<QList<CloudObject *>>().name(), "QList<CloudObject*>");
}

QTEST_GUILESS_MAIN(TestCloudObject)
#include "tst_cloudobject.moc"
