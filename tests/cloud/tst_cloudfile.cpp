// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "memoryfile.h"
#include "memoryobject.h"
#include "memorystore.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <memory>

#include <sys/mman.h>

using Mode = QIODevice::OpenMode;
// Lets open modes be a column type for addColumn() and QFETCH. The macro specialises a Qt
// template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(QIODevice::OpenMode)

namespace {

// Its path(), /docs/budget.cla, is the key under which the tests look the file up in the store.
const QUrl FileUrl(QStringLiteral("mem:/docs/budget.cla"));

// A store that holds one file, and a device on it whose buffer holds
// something left from earlier.
struct Fixture
{
    // The buffer starts with text that differs from the stored file, so a test can tell fetched
    // content from content that was merely left alone.
    explicit Fixture(const QByteArray &stored = QByteArrayLiteral("stored"))
    {
        store.folders.insert(QStringLiteral("/docs"));
        store.files.insert(FileUrl.path(), stored);
        file.setBuffer(QByteArrayLiteral("previous"));
    }

    // A missing file also gives an empty array here, so tests of removal ask files.contains()
    // instead.
    QByteArray stored() const { return store.files.value(FileUrl.path()); }

    // Declared before the device, which holds a pointer to it: members are built in this order and
    // destroyed in reverse, so the store outlives the device.
    MemoryStore store;
    MemoryFile file{&store, FileUrl};
};

// Receives listings through a connection made by signature text.
class ListingReceiver : public QObject
{
    Q_OBJECT
public:
    QList<CloudObject *> received;
public Q_SLOTS:
    // Keeps the bare pointers without deleting them; that is left to the test.
    void take(QList<CloudObject *> objects) { received = objects; }
};

} // namespace

class TestCloudFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openModes_data();
    void openModes();
    void failedFetch_data();
    void failedFetch();
    void positionFollowsReadsAndWrites();
    void positionAfterLookingAhead_data();
    void positionAfterLookingAhead();
    void writeInserts();
    void seekWithinBuffer_data();
    void seekWithinBuffer();
    void storesOnlyOnFlush();
    void flushNeedsWriteAccess_data();
    void flushNeedsWriteAccess();
    void failedStore();
    void flushThreshold_data();
    void flushThreshold();
    void writtenCountOutlivesReopening();
    void refusesWritesPastPositionLimit();
    void progress_data();
    void progress();
    void exists_data();
    void exists();
    void renameCopiesThenRemoves();
    void removeClosesAndDeletes();
    void setFilenameKeepsBuffer();
    void modeFlags();
    void abortSignals();
    void listingTravelsBySignature();
};

void TestCloudFile::openModes_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("fetches");
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<qint64>("position");

    const QByteArray stored("stored");
    QTest::newRow("read") << Mode(QIODevice::ReadOnly) << 1 << stored << qint64(0);
    QTest::newRow("write") << Mode(QIODevice::WriteOnly) << 0 << QByteArray() << qint64(0);
    QTest::newRow("write, truncate") << Mode(QIODevice::WriteOnly | QIODevice::Truncate) << 0 << QByteArray()
                                     << qint64(0);
    QTest::newRow("read-write") << Mode(QIODevice::ReadWrite) << 0 << QByteArray() << qint64(0);
    QTest::newRow("write, append") << Mode(QIODevice::WriteOnly | QIODevice::Append) << 1 << stored << qint64(6);
    QTest::newRow("read-write, append") << Mode(QIODevice::ReadWrite | QIODevice::Append) << 1 << stored << qint64(6);
    QTest::newRow("write, append, truncate")
        << Mode(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Truncate) << 0 << QByteArray() << qint64(0);
    QTest::newRow("read-write, append, truncate")
        << Mode(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Truncate) << 0 << QByteArray() << qint64(0);
    // Neither reading nor writing: the position stays where it was.
    QTest::newRow("append alone") << Mode(QIODevice::Append) << 1 << stored << qint64(3);
}

void TestCloudFile::openModes()
{
    QFETCH(Mode, mode);
    Fixture f;
    // Seeking works on the closed device, within the 8 bytes of "previous". Starting from 3 shows
    // whether open() sets the position or leaves it.
    QVERIFY(f.file.seek(3));
    QVERIFY(f.file.open(mode));
    QVERIFY(f.file.isOpen());
    QTEST(f.store.fetches, "fetches");
    QTEST(f.file.buffer(), "buffer");
    QTEST(f.file.pos(), "position");
    QCOMPARE(f.file.size(), qint64(f.file.buffer().size()));
    // Opening never writes to the store, even with Truncate; the stored file keeps its content
    // until something is flushed.
    QCOMPARE(f.store.stores, 0);
    QCOMPARE(f.stored(), QByteArray("stored"));
}

// Only modes that fetch on opening belong here, as the test counts on exactly one failing fetch.
void TestCloudFile::failedFetch_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::newRow("read") << Mode(QIODevice::ReadOnly);
    QTest::newRow("write, append") << Mode(QIODevice::WriteOnly | QIODevice::Append);
    QTest::newRow("read-write, append") << Mode(QIODevice::ReadWrite | QIODevice::Append);
}

void TestCloudFile::failedFetch()
{
    QFETCH(Mode, mode);
    Fixture f;
    f.store.failFetch = true;

    QVERIFY(!f.file.open(mode));
    QCOMPARE(f.store.fetches, 1);
    QVERIFY(!f.file.isOpen());
    // A failed load leaves the earlier buffer whole instead of emptying it.
    QCOMPARE(f.file.buffer(), QByteArray("previous"));
    QCOMPARE(f.file.errorString(), f.store.errorText);

    // Nothing can reach the stored file through the stale buffer.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (MemoryFile): device not open");
    // QIODevice refuses the write itself and prints the warning announced above. Qt Test fails the
    // test if that message does not come, so its text has to match, class name included.
    QCOMPARE(f.file.write("x"), qint64(-1));
    QVERIFY(!f.file.flush());
    QCOMPARE(f.store.stores, 0);
    QCOMPARE(f.stored(), QByteArray("stored"));
}

void TestCloudFile::positionFollowsReadsAndWrites()
{
    Fixture f("abcdef");
    QVERIFY(f.file.open(QIODevice::ReadOnly));
    QCOMPARE(f.file.read(2), QByteArray("ab"));
    QCOMPARE(f.file.pos(), qint64(2));
    f.file.close();

    // Append is needed to load the content again, and it puts the position at 6, hence the seek
    // back to the start.
    QVERIFY(f.file.open(QIODevice::ReadWrite | QIODevice::Append));
    QVERIFY(f.file.seek(0));
    QCOMPARE(f.file.read(2), QByteArray("ab"));
    QCOMPARE(f.file.pos(), qint64(2));
    // The write goes in at 2 and pushes the rest back: abcdef becomes abXYcdef and the position 4,
    // so the next read gives "cd" and ends at 6.
    QCOMPARE(f.file.write("XY"), qint64(2));
    QCOMPARE(f.file.pos(), qint64(4));
    QCOMPARE(f.file.read(2), QByteArray("cd"));
    QCOMPARE(f.file.pos(), qint64(6));
    QCOMPARE(f.file.readAll(), QByteArray("ef"));
    QVERIFY(f.file.read(1).isEmpty());
    QVERIFY(f.file.reset());
    QCOMPARE(f.file.pos(), qint64(0));
    QCOMPARE(f.file.readAll(), QByteArray("abXYcdef"));
}

enum LookAhead {
    Peek,
    UngetChar,
    RolledBackTransaction
};

void TestCloudFile::positionAfterLookingAhead_data()
{
    QTest::addColumn<int>("lookAhead");
    QTest::newRow("peek") << int(Peek);
    QTest::newRow("unget a character") << int(UngetChar);
    QTest::newRow("rolled-back transaction") << int(RolledBackTransaction);
}

// Reading ahead and stepping back leaves the position where it was, as
// pos(), the next read, a write and close() all see it.
void TestCloudFile::positionAfterLookingAhead()
{
    QFETCH(int, lookAhead);
    Fixture f("abcdef");
    // Has to return void, because QVERIFY and QCOMPARE leave through a plain return. That exits
    // the lambda, not the test.
    const auto lookAndStepBack = [&f, lookAhead] {
        char c = 0;
        switch (lookAhead) {
        case Peek:
            QCOMPARE(f.file.peek(2).size(), 2);
            break;
        case UngetChar:
            QVERIFY(f.file.getChar(&c));
            f.file.ungetChar(c);
            break;
        default:
            f.file.startTransaction();
            QCOMPARE(f.file.read(3).size(), 3);
            f.file.rollbackTransaction();
            break;
        }
    };

    QVERIFY(f.file.open(QIODevice::ReadWrite | QIODevice::Append));
    QVERIFY(f.file.seek(1));
    lookAndStepBack();
    QCOMPARE(f.file.pos(), qint64(1));
    // Seeking to the reported position must change nothing, even with looked-at bytes still
    // waiting: the next read starts at "b".
    QVERIFY(f.file.seek(f.file.pos()));
    QCOMPARE(f.file.read(2), QByteArray("bc"));

    // The read of "bc" left the position at 3. The X must go in there, giving abcXdef and position
    // 4, and not where the look-ahead stopped.
    lookAndStepBack();
    QCOMPARE(f.file.pos(), qint64(3));
    QCOMPARE(f.file.write("X"), qint64(1));
    QCOMPARE(f.file.buffer(), QByteArray("abcXdef"));
    QCOMPARE(f.file.pos(), qint64(4));

    // Three bytes, "def", follow position 4, just enough for the transaction's read(3).
    lookAndStepBack();
    f.file.close();
    // pos() still answers after close(), with the place the user had reached.
    QCOMPARE(f.file.pos(), qint64(4));
}

// Append decides only the starting position. After a seek, writes land at the new place and push
// the following bytes back instead of overwriting them: "XY" at 2 turns abcd into abXYcd.
void TestCloudFile::writeInserts()
{
    Fixture f("abcd");
    QVERIFY(f.file.open(QIODevice::WriteOnly | QIODevice::Append));
    QVERIFY(f.file.seek(2));
    QCOMPARE(f.file.write("XY"), qint64(2));
    QCOMPARE(f.file.buffer(), QByteArray("abXYcd"));
    QCOMPARE(f.file.pos(), qint64(4));
    QVERIFY(f.file.seek(0));
    QCOMPARE(f.file.write("0"), qint64(1));
    QCOMPARE(f.file.buffer(), QByteArray("0abXYcd"));
}

void TestCloudFile::seekWithinBuffer_data()
{
    QTest::addColumn<qint64>("target");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("start") << qint64(0) << true;
    QTest::newRow("middle") << qint64(2) << true;
    // The end itself, 4 for the four bytes of "abcd", is a valid place; one further is refused, as
    // seeking does not extend the buffer.
    QTest::newRow("end") << qint64(4) << true;
    QTest::newRow("past the end") << qint64(5) << false;
    QTest::newRow("negative") << qint64(-1) << false;
}

void TestCloudFile::seekWithinBuffer()
{
    QFETCH(qint64, target);
    QFETCH(bool, accepted);
    Fixture f("abcd");
    QVERIFY(f.file.open(QIODevice::ReadOnly));
    QVERIFY(f.file.seek(1));

    QCOMPARE(f.file.seek(target), accepted);
    // A refused seek keeps the position of 1 set above, so the rest reads "bcd".
    const qint64 position = accepted ? target : 1;
    QCOMPARE(f.file.pos(), position);
    QCOMPARE(f.file.readAll(), QByteArray("abcd").mid(position));
}

void TestCloudFile::storesOnlyOnFlush()
{
    Fixture f;
    QVERIFY(f.file.open(QIODevice::WriteOnly));
    QCOMPARE(f.store.fetches, 0);
    QCOMPARE(f.file.write("new content"), qint64(11));
    f.file.close();
    // Closing does not flush: a write below the threshold is lost to the store unless flush() is
    // called while the device is open.
    QCOMPARE(f.store.stores, 0);
    QCOMPARE(f.stored(), QByteArray("stored"));

    QVERIFY(f.file.open(QIODevice::WriteOnly));
    QCOMPARE(f.file.write("hello"), qint64(5));
    QVERIFY(f.file.flush());
    QCOMPARE(f.store.stores, 1);
    QCOMPARE(f.stored(), QByteArray("hello"));
}

void TestCloudFile::flushNeedsWriteAccess_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::newRow("never opened") << Mode(QIODevice::NotOpen);
    QTest::newRow("read") << Mode(QIODevice::ReadOnly);
}

void TestCloudFile::flushNeedsWriteAccess()
{
    QFETCH(Mode, mode);
    Fixture f;
    if (mode != QIODevice::NotOpen)
        QVERIFY(f.file.open(mode));
    // Gives flush() content that differs from the stored file, so a store made by mistake would
    // show.
    f.file.setBuffer("stale");
    QVERIFY(!f.file.flush());
    QCOMPARE(f.store.stores, 0);
    QCOMPARE(f.stored(), QByteArray("stored"));
}

void TestCloudFile::failedStore()
{
    Fixture f;
    f.store.failStore = true;
    QVERIFY(f.file.open(QIODevice::WriteOnly));
    f.file.write("lost");
    // The write is below the default threshold and stays in the buffer, so the store's failure
    // first shows in flush().
    QVERIFY(!f.file.flush());
    QCOMPARE(f.file.errorString(), f.store.errorText);
    QCOMPARE(f.stored(), QByteArray("stored"));
}

void TestCloudFile::flushThreshold_data()
{
    QTest::addColumn<qint64>("threshold");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<QByteArrayList>("writes");
    QTest::addColumn<QList<int>>("stores");

    QTest::newRow("default") << CloudFile::DefaultFlushThreshold << CloudFile::DefaultFlushThreshold
                             << QByteArrayList{"ab", "cd"} << QList<int>{0, 0};
    QTest::newRow("negative is zero") << qint64(-5) << qint64(0) << QByteArrayList{"a", "b", ""} << QList<int>{1, 2, 2};
    QTest::newRow("passed on the second write")
        << qint64(3) << qint64(3) << QByteArrayList{"ab", "c", "d", "e"} << QList<int>{0, 0, 1, 2};
}

void TestCloudFile::flushThreshold()
{
    QFETCH(qint64, threshold);
    QFETCH(QByteArrayList, writes);
    QFETCH(QList<int>, stores);
    Fixture f;
    f.file.setFlushThreshold(threshold);
    QTEST(f.file.flushThreshold(), "stored");
    QVERIFY(f.file.open(QIODevice::WriteOnly));

    QByteArray content;
    for (int i = 0; i < writes.size(); ++i) {
        content += writes.at(i);
        QCOMPARE(f.file.write(writes.at(i)), qint64(writes.at(i).size()));
        QCOMPARE(f.store.stores, stores.at(i));
        // A store sends the whole buffer, not just the latest write, so everything written so far
        // has to be there.
        if (stores.at(i) > 0)
            QCOMPARE(f.stored(), content);
    }
}

// The count of written bytes survives close() and open(), though the buffer does not. "ab" and "c"
// make 3, which is not above the threshold; "d" makes 4 and stores, but only "cd" is left in the
// buffer.
void TestCloudFile::writtenCountOutlivesReopening()
{
    Fixture f;
    f.file.setFlushThreshold(3);
    QVERIFY(f.file.open(QIODevice::WriteOnly));
    f.file.write("ab");
    f.file.close();
    QVERIFY(f.file.open(QIODevice::WriteOnly));
    f.file.write("c");
    QCOMPARE(f.store.stores, 0);
    f.file.write("d");
    QCOMPARE(f.store.stores, 1);
    QCOMPARE(f.stored(), QByteArray("cd"));
}

void TestCloudFile::refusesWritesPastPositionLimit()
{
    // Address space for a write one byte over the limit; never touched.
    const size_t length = size_t(std::numeric_limits<int>::max()) + 1;
    void *huge = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (huge == MAP_FAILED)
        QSKIP("no address space for a write over the limit");
    const std::unique_ptr<void, std::function<void(void *)>> unmap(huge, [length](void *p) { munmap(p, length); });

    Fixture f("abcd");
    f.file.setFlushThreshold(0);
    QVERIFY(f.file.open(QIODevice::WriteOnly | QIODevice::Append));
    const char *data = static_cast<const char *>(huge);
    QCOMPARE(f.file.write(data, qint64(length)), qint64(-1));
    QCOMPARE(f.file.write(data, qint64(length) - 4), qint64(-1));
    QCOMPARE(f.file.buffer(), QByteArray("abcd"));
    QCOMPARE(f.file.pos(), qint64(4));
    QCOMPARE(f.store.stores, 0);
}

void TestCloudFile::progress_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QList<int>>("emitted");

    // Without a positive total there is no percentage, so no signal is sent and nothing is divided
    // by zero.
    QTest::newRow("zero total") << qint64(50) << qint64(0) << QList<int>{};
    QTest::newRow("unknown total") << qint64(50) << qint64(-1) << QList<int>{};
    QTest::newRow("quarter") << qint64(50) << qint64(200) << QList<int>{25};
    QTest::newRow("nothing yet") << qint64(0) << qint64(100) << QList<int>{0};
    QTest::newRow("all") << qint64(200) << qint64(200) << QList<int>{100};
    // Results are held within 0 and 100: 300 of 200 would be 150, and -5 of 200 would be negative.
    QTest::newRow("more than the total") << qint64(300) << qint64(200) << QList<int>{100};
    QTest::newRow("negative done") << qint64(-5) << qint64(200) << QList<int>{0};
    // 2^40 of 2^41 is 50 percent; these amounts do not fit in 32 bits, so the sum has to be done
    // in a wider type.
    QTest::newRow("large") << (qint64(1) << 40) << (qint64(1) << 41) << QList<int>{50};
}

void TestCloudFile::progress()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(QList<int>, emitted);
    Fixture f;
    QSignalSpy spy(&f.file, &CloudFile::progress);
    QVERIFY(QMetaObject::invokeMethod(&f.file, "setProgress", Q_ARG(qint64, done), Q_ARG(qint64, total)));
    QList<int> seen;
    for (const QList<QVariant> &arguments : std::as_const(spy))
        seen.append(arguments.at(0).toInt());
    QCOMPARE(seen, emitted);
}

void TestCloudFile::exists_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("etag");

    QTest::newRow("file") << "/docs/budget.cla" << true
                          << QString::fromLatin1(QCryptographicHash::hash("stored", QCryptographicHash::Md5).toHex());
    QTest::newRow("folder") << "/docs" << false << QString();
    QTest::newRow("missing") << "/docs/none.cla" << false << "untouched";
}

void TestCloudFile::exists()
{
    QFETCH(QString, path);
    Fixture f;
    const int alive = MemoryObject::alive();
    QString etag = QStringLiteral("untouched");
    f.file.setFilename(QUrl(QStringLiteral("mem:") + path));
    QTEST(f.file.exists(etag), "result");
    QTEST(etag, "etag");
    // The count is back where it began, so exists() has deleted any object it looked up.
    QCOMPARE(MemoryObject::alive(), alive);
}

void TestCloudFile::renameCopiesThenRemoves()
{
    Fixture f;
    const QUrl target(QStringLiteral("mem:/docs/moved.cla"));
    // Acts on the stored file with the device closed: "stored" moves to the target, not the
    // "previous" in the buffer.
    QVERIFY(f.file.rename(target));
    QCOMPARE(f.store.files.value(target.path()), QByteArray("stored"));
    QVERIFY(!f.store.files.contains(FileUrl.path()));

    // A failed copy keeps the source.
    QVERIFY(!f.file.rename(QUrl(QStringLiteral("mem:/none")), FileUrl));
    QVERIFY(f.store.files.contains(target.path()));
    // The first rename took this path away, so its absence shows that the failed copy created no
    // target.
    QVERIFY(!f.store.files.contains(FileUrl.path()));
}

void TestCloudFile::removeClosesAndDeletes()
{
    Fixture f;
    QVERIFY(f.file.open(QIODevice::ReadOnly));
    QVERIFY(f.file.remove());
    QVERIFY(!f.file.isOpen());
    QVERIFY(!f.store.files.contains(FileUrl.path()));
    // The file is already gone, so removing it again reports failure.
    QVERIFY(!f.file.remove());
}

void TestCloudFile::setFilenameKeepsBuffer()
{
    Fixture f;
    QVERIFY(f.file.open(QIODevice::ReadWrite | QIODevice::Append));
    const QUrl other(QStringLiteral("mem:/docs/copy.cla"));
    // Changes only where the device points. The open mode, buffer and position stay, so the flush
    // below saves the content of the first file under the new name.
    f.file.setFilename(other);
    QCOMPARE(f.file.filename(false), other);
    QCOMPARE(f.file.filename(true), QUrl(QStringLiteral("mem")));
    QCOMPARE(f.file.pos(), qint64(6));
    QVERIFY(f.file.flush());
    QCOMPARE(f.store.files.value(other.path()), QByteArray("stored"));
}

void TestCloudFile::modeFlags()
{
    Fixture f;
    QVERIFY(!f.file.isMode(QIODevice::ReadOnly));
    QVERIFY(f.file.open(QIODevice::ReadWrite | QIODevice::Append));
    QVERIFY(f.file.isMode(QIODevice::ReadOnly));
    QVERIFY(f.file.isMode(QIODevice::ReadWrite | QIODevice::Append));
    QVERIFY(!f.file.isMode(QIODevice::Truncate));
    QVERIFY(!f.file.isMode(QIODevice::ReadOnly | QIODevice::Truncate));
}

void TestCloudFile::abortSignals()
{
    Fixture f;
    QSignalSpy spy(&f.file, &CloudFile::operationAborted);
    // The signal is sent even on a closed device with nothing under way.
    f.file.abort();
    QCOMPARE(spy.count(), 1);
}

void TestCloudFile::listingTravelsBySignature()
{
    Fixture f;
    ListingReceiver receiver;
    QVERIFY(connect(&f.file, SIGNAL(objectList(QList<CloudObject *>)), &receiver, SLOT(take(QList<CloudObject *>))));
    QVERIFY(QMetaType::fromName("CloudObject*").isValid());
    QVERIFY(QMetaType::fromName("QList<CloudObject*>").isValid());

    const std::unique_ptr<CloudObject> root(f.file.getCloudObject());
    QVERIFY(f.file.listObjects(root.get()));
    QCOMPARE(receiver.received.size(), 1);
    QCOMPARE(receiver.received.first()->fullPath(), QStringLiteral("/docs"));
    QVERIFY(receiver.received.first()->isFolder());
    qDeleteAll(receiver.received);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCloudFile)
#include "tst_cloudfile.moc"
