// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloudfile.h"
#include "modalanswerer.h"
#include "readonlyfolder.h"
#include "serverinterface.h"
#include "testhost.h"
#include "tinyicontheme.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

// Tests the "localstore" plug-in through its ServerInterface, against real files on disk. The
// plug-in object is loaded once and shared by the test functions, while init() gives each run,
// down to the single data row, a fresh temporary directory. A test typically lays out files with
// writeFile(), gets a CloudFile from device(), calls it and then looks at the disk with readFile()
// or QFileInfo, so the outcome is judged by what is stored and not just by what the device
// reports.
QByteArray md5Hex(const QByteArray &content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
}

} // namespace

class TestLocalStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void provider();
    void appendAfterStoredContent();
    void openMissingFails();
    void exists_data();
    void exists();
    void objectFromPath_data();
    void objectFromPath();
    void specialFilesRefused_data();
    void specialFilesRefused();
    void copyReplacesTarget();
    void copyFromMissingSourceKeepsTarget_data();
    void copyFromMissingSourceKeepsTarget();
    void ontoItself_data();
    void ontoItself();
    void renameMoves();
    void emptySaveStoresEmptyFile();
    void failedSaveKeepsOldFile();
    void notProvided_data();
    void notProvided();
    void fileDialogs_data();
    void fileDialogs();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QUrl url(const QString &name) const { return QUrl::fromLocalFile(path(name)); }
    // The caller owns the device. provider() checks that it has no parent, so no QObject parent
    // would delete it as well.
    std::unique_ptr<CloudFile> device(const QString &name) const
    {
        return std::unique_ptr<CloudFile>(m_server->cloudFile(url(name)));
    }
    void writeFile(const QString &name, const QByteArray &content) const;
    QByteArray readFile(const QString &name) const;

    // Set once in initTestCase(). provider() checks that loading the plug-in again yields this
    // same object.
    ServerInterface *m_server = nullptr;
    // Replaced by init() before each run; the assignment destroys the previous directory, which
    // removes its files from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLocalStore::initTestCase()
{
    QString error;
    m_server = TestHost::loadAs<ServerInterface>(QStringLiteral("localstore"),
                                                 QStringLiteral("org.korvanel.fileinterface"),
                                                 QStringLiteral("LocalServer"), &error);
    // A failure here makes Qt Test skip the test functions, which is why they use m_server without
    // a null check.
    QVERIFY2(m_server, qPrintable(error));
}

void TestLocalStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestLocalStore::writeFile(const QString &name, const QByteArray &content) const
{
    // Opening with WriteOnly empties an existing file. The QFile closes at the end of the
    // function, so the content is on disk before the caller turns to the device.
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

QByteArray TestLocalStore::readFile(const QString &name) const
{
    QFile file(path(name));
    // The marker stands for a file that cannot be opened. It keeps a lost file apart from an empty
    // one, which reads as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void TestLocalStore::provider()
{
    QCOMPARE(m_server->providerScheme(), QStringLiteral("file"));
    QCOMPARE(m_server->providerName(), QStringLiteral("Fichier local"));
    QVERIFY(!m_server->isRemote());
    QCOMPARE(m_server->homePath(), QDir::homePath());
    {
        const TinyIconTheme theme({QStringLiteral("drive-harddisk")});
        QVERIFY(theme.isValid());
        QCOMPARE(m_server->providerIcon().name(), QStringLiteral("drive-harddisk"));
    }

    QString error;
    // A second load with the same names must return the instance from initTestCase(), not a new
    // one.
    QCOMPARE(TestHost::load(QStringLiteral("localstore"), QStringLiteral("org.korvanel.fileinterface"),
                            QStringLiteral("LocalServer"), &error),
             static_cast<QObject *>(m_server));

    const auto file = device(QStringLiteral("a.cla"));
    QVERIFY(file);
    QVERIFY(!file->parent());
    QCOMPARE(file->scheme(), QStringLiteral("file"));
    QCOMPARE(file->filename(false), url(QStringLiteral("a.cla")));
    // QUrl("file") is a relative URL whose path is "file" and which has no scheme. That is what
    // the argument true yields, in place of the file's location.
    QCOMPARE(file->filename(true), QUrl(QStringLiteral("file")));
}

void TestLocalStore::appendAfterStoredContent()
{
    writeFile(QStringLiteral("log.txt"), "first");
    const auto file = device(QStringLiteral("log.txt"));
    // Append must keep what is stored: the 5 bytes of "first" stay and the 7 of " second" follow,
    // 12 in all. The device is still open when the file is read back, so flush() has to bring the
    // content to disk without the help of a close.
    QVERIFY(file->open(QIODevice::WriteOnly | QIODevice::Append));
    file->write(" second");
    QVERIFY(file->flush());
    QCOMPARE(readFile(QStringLiteral("log.txt")), QByteArray("first second"));
}

void TestLocalStore::openMissingFails()
{
    // A device is handed out even for a path with no file behind it; the absence shows when it is
    // opened.
    const auto file = device(QStringLiteral("none.cla"));
    QVERIFY(file);
    QVERIFY(!file->open(QIODevice::ReadOnly));
    QVERIFY(!file->isOpen());
    // The failed open shows in its result and in isOpen(), while errorCode() stays 0.
    QCOMPARE(file->errorCode(), 0);
    // Flushing a device that did not open must fail, and must not create an empty file as a side
    // effect.
    QVERIFY(!file->flush());
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("none.cla"))));
}

void TestLocalStore::exists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("etag");

    // A file's etag is the MD5 of its content in hex. The digest is taken from the same literal
    // that exists() writes to budget.cla, so the two have to be changed together.
    QTest::newRow("file") << "budget.cla" << true << QString::fromLatin1(md5Hex("content"));
    // A folder and a missing path both give false but treat the etag differently: the folder
    // clears it, the missing path leaves the caller's value, "untouched" in exists(), as it was.
    QTest::newRow("folder") << "sub" << false << QString();
    QTest::newRow("missing") << "none.cla" << false << "untouched";
}

void TestLocalStore::exists()
{
    QFETCH(QString, name);
    writeFile(QStringLiteral("budget.cla"), "content");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));

    const auto file = device(name);
    QString etag = QStringLiteral("untouched");
    QTEST(file->exists(etag), "result");
    QTEST(etag, "etag");
}

void TestLocalStore::objectFromPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("folder");

    QTest::newRow("file") << "budget.cla" << int(PathPartial) << false;
    QTest::newRow("folder") << "sub" << int(PathPartial) << true;
    // An existing file and an existing folder both report PathPartial. For a missing path the
    // caller gets an object for the root "/" and not a null pointer, hence true in the folder
    // column.
    QTest::newRow("missing") << "none.cla" << int(PathNotFound) << true;
}

void TestLocalStore::objectFromPath()
{
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(bool, folder);
    const QByteArray content("some content");
    writeFile(QStringLiteral("budget.cla"), content);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));

    // The device is made for a file that does not exist, so the lookup can succeed only if it goes
    // by the URL passed in and not by the device's own.
    const auto file = device(QStringLiteral("other.cla"));
    int found = -1;
    const std::unique_ptr<CloudObject> object(file->getObjectFromPath(url(name), found));
    QVERIFY(object);
    QCOMPARE(found, status);
    QCOMPARE(object->isFolder(), folder);
    QVERIFY(object->contentType().isEmpty());
    QVERIFY(object->id().isEmpty());

    // The root object has no name and a size of 0, and there is no file on disk to compare it
    // with, so the remaining checks do not apply.
    if (status == PathNotFound) {
        QCOMPARE(object->fullPath(), QStringLiteral("/"));
        QVERIFY(object->fileName().isEmpty());
        QCOMPARE(object->bytes(), quint64(0));
        return;
    }
    const QFileInfo info(path(name));
    QCOMPARE(object->fileName(), name);
    QCOMPARE(object->filePath(), m_dir->path());
    QCOMPARE(object->fullPath(), path(name));
    QCOMPARE(object->lastModified(), info.fileTime(QFileDevice::FileModificationTime));
    // A folder carries no digest; the size and the MD5 are compared for files.
    if (folder) {
        QVERIFY(object->etag().isEmpty());
    } else {
        QCOMPARE(object->bytes(), quint64(content.size()));
        QCOMPARE(object->etag(), QString::fromLatin1(md5Hex(content)));
    }
}

void TestLocalStore::specialFilesRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("socket") << "socket";
    QTest::newRow("character device") << "device";
}

// Opening a FIFO waits for a writer, a device may never end: looking them up,
// opening them or copying from them is refused at once, with a message.
void TestLocalStore::specialFilesRefused()
{
    QFETCH(QString, kind);
    // FIFO and socket are created in the temporary directory under the name of their kind. The
    // device row uses the existing /dev/null, as creating a device node takes special privileges.
    QString special = path(kind);
    // Declared outside the branches so that it listens until the test ends; closing the server
    // would remove the socket file.
    QLocalServer socket;
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(special).constData(), 0600), 0);
    else if (kind == QLatin1String("socket"))
        QVERIFY(socket.listen(special));
    else
        special = QStringLiteral("/dev/null");
    const QUrl specialUrl = QUrl::fromLocalFile(special);
    // The comparison is exact, guillemets included, and the path appears as a local file name and
    // not as a URL.
    const QString refusal = QStringLiteral("« %1 » n'est ni un fichier ni un dossier : il ne peut pas être ouvert.")
                                .arg(special);

    QElapsedTimer elapsed;
    elapsed.start();
    const std::unique_ptr<CloudFile> file(m_server->cloudFile(specialUrl));
    QString etag = QStringLiteral("untouched");
    QVERIFY(!file->exists(etag));
    // As with a missing path, the caller's etag is left alone.
    QCOMPARE(etag, QStringLiteral("untouched"));
    QCOMPARE(file->errorString(), refusal);

    int status = -1;
    const std::unique_ptr<CloudObject> object(file->getObjectFromPath(specialUrl, status));
    // The lookup answers as for a missing path, with PathNotFound and the root object.
    QCOMPARE(status, int(PathNotFound));
    QCOMPARE(object->fullPath(), QStringLiteral("/"));

    QVERIFY(!file->open(QIODevice::ReadOnly));
    QVERIFY(!file->isOpen());
    QVERIFY(!file->copy(url(QStringLiteral("copy.cla"))));
    // A refused copy must not leave an empty target behind.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("copy.cla"))));
    QCOMPARE(file->errorString(), refusal);
    // The 5000 ms cover the whole sequence since the timer started, from exists() to copy().
    QVERIFY(elapsed.elapsed() < 5000);
}

void TestLocalStore::copyReplacesTarget()
{
    writeFile(QStringLiteral("a.cla"), "new");
    // The old content is longer on purpose: 14 bytes against 3. A target overwritten without being
    // truncated would read "new and longer".
    writeFile(QStringLiteral("b.cla"), "old and longer");
    const auto file = device(QStringLiteral("a.cla"));
    QVERIFY(file->copy(url(QStringLiteral("b.cla"))));
    QCOMPARE(readFile(QStringLiteral("b.cla")), QByteArray("new"));
    QCOMPARE(readFile(QStringLiteral("a.cla")), QByteArray("new"));
    // Hidden files are listed too, so a temporary file left over from the copy would show up here.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("a.cla"), QStringLiteral("b.cla")}));
}

void TestLocalStore::copyFromMissingSourceKeepsTarget_data()
{
    QTest::addColumn<bool>("rename");
    QTest::newRow("copy") << false;
    QTest::newRow("rename") << true;
}

void TestLocalStore::copyFromMissingSourceKeepsTarget()
{
    QFETCH(bool, rename);
    writeFile(QStringLiteral("b.cla"), "kept");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    const auto file = device(QStringLiteral("none.cla"));
    // Neither source can be read as a file: one is missing, the other is a folder. Source and
    // target are both passed explicitly, so one device serves for the two cases although it was
    // made for none.cla.
    for (const QString &source : {QStringLiteral("none.cla"), QStringLiteral("sub")}) {
        const QUrl from = url(source);
        const QUrl to = url(QStringLiteral("b.cla"));
        QVERIFY(!(rename ? file->rename(from, to) : file->copy(from, to)));
        QCOMPARE(readFile(QStringLiteral("b.cla")), QByteArray("kept"));
    }
    // The refused rename must not have moved the folder. It needs a check of its own because
    // QDir::Files keeps folders out of the listing that follows.
    QVERIFY(QFileInfo(path(QStringLiteral("sub"))).isDir());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("b.cla")));
}

void TestLocalStore::ontoItself_data()
{
    QTest::addColumn<bool>("rename");
    QTest::addColumn<QString>("target");

    QTest::newRow("copy, same path") << false << "a.cla";
    // This spelling leads to a.cla but differs from it as text, so comparing the two strings would
    // not reveal the match. It resolves only while the folder sub exists, which ontoItself()
    // creates.
    QTest::newRow("copy, other spelling") << false << "./sub/../a.cla";
    QTest::newRow("copy, through a link") << false << "link.cla";
    QTest::newRow("rename, same path") << true << "a.cla";
    QTest::newRow("rename, other spelling") << true << "./sub/../a.cla";
    QTest::newRow("rename, through a link") << true << "link.cla";
}

void TestLocalStore::ontoItself()
{
    QFETCH(bool, rename);
    QFETCH(QString, target);
    writeFile(QStringLiteral("a.cla"), "precious");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(path(QStringLiteral("a.cla")), path(QStringLiteral("link.cla"))));
    const QDateTime modified = QFileInfo(path(QStringLiteral("a.cla"))).lastModified();

    const auto file = device(QStringLiteral("a.cla"));
    // The call must report success and change nothing. Emptying the target before reading the
    // source would lose "precious", since both are the same file.
    QVERIFY(rename ? file->rename(url(target)) : file->copy(url(target)));
    QCOMPARE(readFile(QStringLiteral("a.cla")), QByteArray("precious"));
    // The unchanged time indicates that the file was not simply rewritten with the same bytes.
    QCOMPARE(QFileInfo(path(QStringLiteral("a.cla"))).lastModified(), modified);
    // A plain rename of a.cla onto link.cla would put the file in the link's place and take a.cla
    // away; here both have to stay.
    QVERIFY(QFileInfo(path(QStringLiteral("link.cla"))).isSymLink());
}

void TestLocalStore::renameMoves()
{
    writeFile(QStringLiteral("a.cla"), "moving");
    writeFile(QStringLiteral("b.cla"), "replaced");
    const auto file = device(QStringLiteral("a.cla"));
    QVERIFY(file->rename(url(QStringLiteral("b.cla"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("a.cla"))));
    QCOMPARE(readFile(QStringLiteral("b.cla")), QByteArray("moving"));

    // The first device was made for a.cla, so the removal uses a new one for b.cla. The temporary
    // pointer lives until the end of the statement, past the call to remove().
    QVERIFY(device(QStringLiteral("b.cla"))->remove());
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("b.cla"))));
}

void TestLocalStore::emptySaveStoresEmptyFile()
{
    writeFile(QStringLiteral("a.cla"), "old content");
    const auto file = device(QStringLiteral("a.cla"));
    // Nothing is written between open() and flush(), yet the flush must still replace the 11 old
    // bytes with an empty file.
    QVERIFY(file->open(QIODevice::WriteOnly));
    QVERIFY(file->flush());
    QCOMPARE(QFileInfo(path(QStringLiteral("a.cla"))).size(), qint64(0));
}

void TestLocalStore::failedSaveKeepsOldFile()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("locked")));
    writeFile(QStringLiteral("locked/a.cla"), "old content");
    // Created after the old file is in place, because the folder takes no new files from here on.
    // Its destructor gives the write permission back at the end of the test, so that the temporary
    // directory can be deleted later.
    const ReadOnlyFolder locked(path(QStringLiteral("locked")));
    if (!locked.isReadOnly())
        QSKIP("this file system lets every folder take new files");

    const auto file = device(QStringLiteral("locked/a.cla"));
    // Opening and writing succeed even though the folder is locked; the failure surfaces at
    // flush(). The 11 is the length of "new content".
    QVERIFY(file->open(QIODevice::WriteOnly));
    QCOMPARE(file->write("new content"), qint64(11));
    QVERIFY(!file->flush());
    QCOMPARE(readFile(QStringLiteral("locked/a.cla")), QByteArray("old content"));
    // Nothing half-written may remain beside the old file, hidden files included.
    QCOMPARE(QDir(path(QStringLiteral("locked"))).entryList(QDir::Files | QDir::Hidden),
             QStringList(QStringLiteral("a.cla")));

    // Neither is a copy into the folder allowed to cost the old file.
    writeFile(QStringLiteral("b.cla"), "other");
    QVERIFY(!device(QStringLiteral("b.cla"))->copy(url(QStringLiteral("locked/a.cla"))));
    QCOMPARE(readFile(QStringLiteral("locked/a.cla")), QByteArray("old content"));
}

void TestLocalStore::notProvided_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("message");

    // The first column selects the call in notProvided(), where 2 falls into the default branch.
    // The message carries the full signature of the method that is called.
    QTest::newRow("listing") << 0 << "virtual bool LocalFile::listObjects(const CloudObject*)";
    QTest::newRow("folder creation") << 1 << "virtual bool LocalFile::mkdir(CloudObject*, const QString&)";
    QTest::newRow("object removal") << 2 << "virtual bool LocalFile::remove(const CloudObject*)";
}

void TestLocalStore::notProvided()
{
    QFETCH(int, operation);
    QFETCH(QString, message);
    writeFile(QStringLiteral("a.cla"), "content");
    const auto file = device(QStringLiteral("a.cla"));
    // The spy is connected before the call, so a list emitted during it would be counted.
    QSignalSpy listings(file.get(), SIGNAL(objectList(QList<CloudObject *>)));
    int status = PathNotFound;
    const std::unique_ptr<CloudObject> object(file->getObjectFromPath(url(QStringLiteral("a.cla")), status));
    const std::unique_ptr<CloudObject> root(file->getCloudObject());
    QCOMPARE(root->fullPath(), QStringLiteral("/"));

    // Must be registered before the call. It keeps the debug line out of the log and also fails
    // the test if the line does not appear, so the wording is checked too.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(message + QStringLiteral(" not implemented")));
    // Starts as true so that the final check passes only if the call itself returned false.
    bool result = true;
    switch (operation) {
    case 0:
        result = file->listObjects(root.get());
        break;
    case 1:
        result = file->mkdir(root.get(), QStringLiteral("new"));
        break;
    default:
        result = file->remove(object.get());
        break;
    }
    QVERIFY(!result);
    QCOMPARE(listings.count(), 0);
    // The disk must be unchanged whichever call was made: no folder "new" appears, and a.cla
    // survives the attempt to remove it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList(QStringLiteral("a.cla")));
}

void TestLocalStore::fileDialogs_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("accept");

    QTest::newRow("open, accepted") << false << true;
    QTest::newRow("open, cancelled") << false << false;
    QTest::newRow("save, accepted") << true << true;
    QTest::newRow("save, cancelled") << true << false;
}

void TestLocalStore::fileDialogs()
{
    QFETCH(bool, save);
    QFETCH(bool, accept);
    writeFile(QStringLiteral("budget.cla"), "content");
    // Saving picks a name that does not exist yet, so no question about overwriting comes up;
    // opening needs a file that is there.
    const QString chosen = path(save ? QStringLiteral("new.cla") : QStringLiteral("budget.cla"));
    const QString filter = QStringLiteral("Fichier korvanel (*.cla)");

    QString caption;
    ModalAnswerer answerer;
    // The answer has to be registered before the dialog opens, because the call that shows it
    // returns only after it has been closed.
    answerer.answerWidget("QFileDialog", [&](QWidget *widget) {
        auto *dialog = static_cast<QFileDialog *>(widget);
        caption = dialog->windowTitle();
        if (!accept) {
            dialog->reject();
            return;
        }
        // The line edit is looked up by the object name it has in Qt's own dialog; a native
        // platform dialog would have no such child.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(chosen);
        // QFileDialog declares accept() as protected, so it is invoked by name through the
        // meta-object system.
        QMetaObject::invokeMethod(dialog, "accept");
    });

    const auto file = device(QStringLiteral("budget.cla"));
    const QString title = QStringLiteral("Choisir");
    const QUrl result = save ? file->getSaveFileName(nullptr, title, m_dir->path(), filter)
                             : file->getOpenFileName(nullptr, title, m_dir->path(), filter);
    QVERIFY(answerer.done());
    QCOMPARE(caption, title);
    // Cancelling yields an empty QUrl, not the start directory.
    QCOMPARE(result, accept ? QUrl::fromLocalFile(chosen) : QUrl());
    if (accept)
        QCOMPARE(result.scheme(), QStringLiteral("file"));
}

QTEST_MAIN(TestLocalStore)
#include "tst_localstore.moc"
