// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloudfile.h"
#include "contractbackends.h"
#include "dialogwalk.h"
#include "fakebrowser.h"
#include "fixedports.h"
#include "hostreading.h"
#include "logrecorder.h"
#include "modalanswerer.h"
#include "peakmemory.h"
#include "remotecloudfile.h"
#include "swiftaccount.h"
#include "testsettings.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <utility>
#include <memory>

namespace {

// The targets of the copies and renames lie in the same /docs folder, so those operations change
// the name and not the folder.
const QString Document = QStringLiteral("/docs/budget.cla");
// Compared in full with errorString() after a quit or an abort, accents and final stop included. A
// transfer that hits its time limit has another text, though the error code is the same.
const QString Cancelled = QStringLiteral("L'opération a été interrompue.");

enum Operation {
    Open,
    Save,
    Rename
};

// Gives lower-case hexadecimal. The tests lower the device's etag before comparing, so a back-end
// may report its MD5 in either case.
QString md5Hex(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

// The row is called exactly like the back-end, because backend() finds the back-end again from the
// row's name.
void addBackendRows(const QStringList &names)
{
    QTest::addColumn<QString>("backend");
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

// Answers requests of a fake with a body that trickles: the head at once,
// then a byte each interval, for good. The fake hands its handlers no
// connection: the one answered is the one whose read the answer held.
class Trickle : public QObject
{
public:
    Trickle(FakeHttpServer *server, int intervalMs)
        : m_intervalMs(intervalMs)
    {
        const QList<QTcpSocket *> sockets = server->findChildren<QTcpSocket *>();
        for (QTcpSocket *socket : sockets)
            watch(socket);
        server->installEventFilter(this);
    }

    // The handler's answer.
    FakeHttpResponse answer()
    {
        m_armed = true;
        return FakeHttpResponse::hang();
    }
    bool started() const { return m_started; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            if (auto *socket = qobject_cast<QTcpSocket *>(static_cast<QChildEvent *>(event)->child()))
                watch(socket);
        }
        return false;
    }

private:
    void watch(QTcpSocket *socket)
    {
        // Queued: runs once the fake has read the request and held it.
        connect(
            socket, &QIODevice::readyRead, this,
            [this, socket] {
                if (std::exchange(m_armed, false))
                    start(socket);
            },
            Qt::QueuedConnection);
    }
    void start(QTcpSocket *socket)
    {
        m_started = true;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n");
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
        timer->start(m_intervalMs);
    }

    int m_intervalMs;
    bool m_armed = false;
    bool m_started = false;
};

// Runs the operation on the device; open and save use the document's path,
// a rename moves it in its folder.
bool run(CloudFile *file, Operation operation, ContractBackend *backend)
{
    // Save is a bare flush(), so the device has to be open and written to beforehand, as
    // deviceFor(Save) leaves it. Open and Rename start from a closed device.
    switch (operation) {
    case Open:
        return file->open(QIODevice::ReadOnly);
    case Save:
        return file->flush();
    case Rename:
        return file->rename(backend->url(QStringLiteral("/docs/renamed.cla")));
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(ContractBackend::SignInStep)

// What every back-end's device does, as the host sees it, against the
// stand-in of its storage; and, for the remote ones, how each way a wait
// can end comes out.
class TestDeviceContract : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void savesAndOpens_data();
    void savesAndOpens();
    void readsWholeDocument_data();
    void readsWholeDocument();
    void sizeFollowsWrites_data();
    void sizeFollowsWrites();
    void exists_data();
    void exists();
    void copies_data();
    void copies();
    void renames_data();
    void renames();
    void removes_data();
    void removes();
    void lists_data();
    void lists();
    void dialogOpensWhatItShows_data();
    void dialogOpensWhatItShows();
    void failureLineCategory_data();
    void failureLineCategory();

    void quitDuringStalledSave_data();
    void quitDuringStalledSave();
    void abortEndsTheOperation_data();
    void abortEndsTheOperation();
    void abortDuringSignIn_data();
    void abortDuringSignIn();
    void flushDuringOperation_data();
    void flushDuringOperation();
    void deletedDuringOperation_data();
    void deletedDuringOperation();
    void stalledTransferFails_data();
    void stalledTransferFails();
    void tricklingTransferFails_data();
    void tricklingTransferFails();
    void failedDecompressionFails_data();
    void failedDecompressionFails();
    void downloadStopsAtTheLimit_data();
    void downloadStopsAtTheLimit();

private:
    ContractBackend *backend();
    std::unique_ptr<CloudFile> device(const QString &path = Document);
    // The document stored as "ancien", and a device on it ready for the
    // operation: for a save, open and holding "nouveau".
    CloudFile *deviceFor(Operation operation);
    void addOperationRows(const QList<Operation> &operations);
    // Answers the download (opening) or the upload (saving) of the remote
    // back-end with what the handler gives; every other request as usual.
    void answerTransfer(ContractBackend *backend, Operation operation, const std::function<FakeHttpResponse()> &answer);

    // Members are destroyed in reverse order, so the back-ends go before the browser and the
    // settings that were set up ahead of them.
    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<FakeBrowser> m_browser;
    std::map<QString, std::unique_ptr<ContractBackend>> m_backends;
};

void TestDeviceContract::initTestCase()
{
    KORVANEL_REQUIRE_FREE_PORTS(FixedPorts::Google | FixedPorts::Hubic);
    m_settings = std::make_unique<TestSettings>();
    m_browser = std::make_unique<FakeBrowser>();
    m_browser->setBehaviour(FakeBrowser::Ignore);
    for (const QString &name : ContractBackend::names())
        m_backends[name] = ContractBackend::create(name);
    QVERIFY(m_browser->openedUrls().isEmpty());
}

void TestDeviceContract::init()
{
    ContractBackend *backend = this->backend();
    if (!backend)
        return;
    if (!backend->unavailable().isEmpty())
        KORVANEL_SKIP_WITHOUT_OBJECTSTORE(backend->unavailable());
    backend->reset();
}

void TestDeviceContract::cleanup()
{
    // Goes over all the back-ends and not just the current one, so nothing a row left behind
    // reaches a later row. The time limit of one second set by stalledTransferFails() would
    // otherwise cut slow transfers in other tests.
    for (auto &[name, backend] : m_backends) {
        if (backend->server())
            backend->server()->releaseHanging();
        QSettings().remove(backend->scheme() + QLatin1String("/oauth/transferTimeLimit"));
    }
}

ContractBackend *TestDeviceContract::backend()
{
    if (!QTest::currentDataTag())
        return nullptr;
    // The part before the first comma is the key: "hubic, file" gives "hubic", and a name without
    // a comma, such as "local", is taken whole.
    const auto found = m_backends.find(QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(','), 0, 0));
    return found == m_backends.end() ? nullptr : found->second.get();
}

std::unique_ptr<CloudFile> TestDeviceContract::device(const QString &path)
{
    return std::unique_ptr<CloudFile>(backend()->device(path));
}

// The caller owns the device. What is written for a save stays in the device until flush(), so the
// storage still holds "ancien" when the operation under test begins.
CloudFile *TestDeviceContract::deviceFor(Operation operation)
{
    backend()->put(Document, "ancien");
    CloudFile *file = backend()->device(Document);
    if (operation == Save && file->open(QIODevice::WriteOnly))
        file->write("nouveau");
    return file;
}

void TestDeviceContract::addOperationRows(const QList<Operation> &operations)
{
    QTest::addColumn<Operation>("operation");
    // Indexed by the enumerator's value. The comma in the row name is where backend() cuts, so it
    // must directly follow the back-end's name.
    const char *names[] = {"open", "save", "rename"};
    for (const QString &backend : ContractBackend::remoteNames()) {
        for (Operation operation : operations)
            QTest::addRow("%s, %s", qPrintable(backend), names[operation]) << operation;
    }
}

void TestDeviceContract::answerTransfer(ContractBackend *backend, Operation operation,
                                        const std::function<FakeHttpResponse()> &answer)
{
    backend->setOverride([backend, operation, answer](const FakeHttpRequest &request) {
        // Whatever is not Open counts as an upload here, which is why the tests that use this
        // function have no rename rows.
        const bool transfer = operation == Open ? backend->isDownload(request) : backend->isUpload(request);
        return transfer ? answer() : FakeHttpResponse::empty(0);
    });
}

void TestDeviceContract::savesAndOpens_data()
{
    addBackendRows(ContractBackend::names());
}

void TestDeviceContract::savesAndOpens()
{
    ContractBackend *backend = this->backend();
    // The length is given because a zero byte would end the string early. The literal has 7 + 1 +
    // 1 + 2 = 11 characters, and 12 takes in its closing zero too. The zeros, the 0xff and the CR
    // LF would show up any text conversion on the way.
    const QByteArray first("premier\0\xff\r\n", 12);
    const QByteArray second("second, plus long");

    auto file = device();
    QVERIFY(file->open(QIODevice::WriteOnly));
    QCOMPARE(file->write(first), qint64(first.size()));
    // Writing fills the device alone; the document appears in the storage with flush(), not
    // before.
    QVERIFY(!backend->contains(Document));
    QVERIFY(file->flush());
    file->close();
    QCOMPARE(backend->stored(Document), first);

    // Saved again from another device, over the stored document.
    auto again = device();
    QVERIFY(again->open(QIODevice::WriteOnly | QIODevice::Truncate));
    again->write(second);
    QVERIFY(again->flush());
    QCOMPARE(backend->stored(Document), second);

    // A third device, which has written nothing, so what it reads must have come from the storage.
    auto reader = device();
    QVERIFY(reader->open(QIODevice::ReadOnly));
    QCOMPARE(reader->readAll(), second);
    QCOMPARE(reader->errorCode(), 0);
    QString etag;
    QVERIFY(reader->exists(etag));
    // The etag that exists() hands out is the MD5 of the stored content, so it has to match the
    // second save and not the first.
    QCOMPARE(etag.toLower(), md5Hex(second));
}

void TestDeviceContract::readsWholeDocument_data()
{
    // The columns "document" and "method" come from HostReading too; the test fetches them by
    // these names.
    HostReading::addRows(ContractBackend::names());
}

void TestDeviceContract::readsWholeDocument()
{
    QFETCH(QByteArray, document);
    QFETCH(HostReading::Method, method);
    backend()->put(Document, document);
    auto file = device();
    QVERIFY(file->open(QIODevice::ReadOnly));
    HostReading::verifyWholeRead(file.get(), document, method);
}

void TestDeviceContract::sizeFollowsWrites_data()
{
    HostReading::addWriteRows(ContractBackend::names());
}

// The whole buffer is stored, over the document and as a new one.
void TestDeviceContract::sizeFollowsWrites()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, stored);
    ContractBackend *backend = this->backend();
    backend->put(Document, document);
    auto file = device();
    // The device is opened for adding to the stored content, so the size checked next starts from
    // the document's own.
    QVERIFY(file->open(QIODevice::ReadWrite | QIODevice::Append));
    HostReading::verifySizeFollowsWrites(file.get(), document);
    // A failed check inside the helper returns from the helper alone, so the test has to stop here
    // itself before it stores a wrong buffer.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(file->flush());
    QCOMPARE(backend->stored(Document), stored);

    const QString other = QStringLiteral("/docs/new.cla");
    // The open device is given another path and flushed again without a new write. The whole
    // buffer must arrive there, which shows that the first flush() did not use it up.
    file->setFilename(backend->url(other));
    QVERIFY(file->flush());
    QCOMPARE(backend->stored(other), stored);
    file->close();
    // Closing does not lose the size: the device still reports the length of what was saved.
    QCOMPARE(file->size(), qint64(stored.size()));
}

void TestDeviceContract::exists_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("etag"); // null: not looked at
    const QString md5 = md5Hex("contenu");
    for (const QString &name : ContractBackend::names()) {
        QTest::addRow("%s, file", qPrintable(name)) << Document << true << md5;
        QTest::addRow("%s, folder", qPrintable(name)) << QStringLiteral("/docs") << false << QString();
        QTest::addRow("%s, missing", qPrintable(name)) << QStringLiteral("/docs/none.cla") << false << QString();
    }
}

void TestDeviceContract::exists()
{
    QFETCH(QString, path);
    QFETCH(QString, etag);
    backend()->put(Document, "contenu");

    auto file = device(path);
    // This can't be an MD5, so a device that returns true without filling in the etag fails the
    // file row. In the other rows the expected etag is null and this value is not checked.
    QString found = QStringLiteral("untouched");
    QTEST(file->exists(found), "result");
    if (!etag.isNull())
        QCOMPARE(found.toLower(), etag);
}

void TestDeviceContract::copies_data()
{
    QTest::addColumn<bool>("targetExists");
    for (const QString &name : ContractBackend::names()) {
        QTest::addRow("%s, new target", qPrintable(name)) << false;
        QTest::addRow("%s, over a document", qPrintable(name)) << true;
    }
}

void TestDeviceContract::copies()
{
    // With a target in place, its old content differs from the source, so a copy that silently
    // kept the target would fail the comparison below.
    QFETCH(bool, targetExists);
    ContractBackend *backend = this->backend();
    const QString target = QStringLiteral("/docs/copie.cla");
    backend->put(Document, "source");
    if (targetExists)
        backend->put(target, "remplacé");

    auto file = device();
    QVERIFY(file->copy(backend->url(target)));
    QCOMPARE(backend->stored(target), QByteArray("source"));
    QCOMPARE(backend->stored(Document), QByteArray("source"));

    // A missing source copies nothing.
    QVERIFY(!file->copy(backend->url(QStringLiteral("/docs/none.cla")), backend->url(target)));
    QCOMPARE(backend->stored(target), QByteArray("source"));
}

void TestDeviceContract::renames_data()
{
    addBackendRows(ContractBackend::names());
}

void TestDeviceContract::renames()
{
    ContractBackend *backend = this->backend();
    const QString target = QStringLiteral("/docs/renamed.cla");
    backend->put(Document, "déplacé");

    auto file = device();
    QVERIFY(file->rename(backend->url(target)));
    QCOMPARE(backend->stored(target), QByteArray("déplacé"));
    // Both ends of the move are checked: the content is under the new name, and the old name is
    // gone. A copy without the removal would pass the first check alone.
    QVERIFY(!backend->contains(Document));

    // A failed copy keeps what is there.
    QVERIFY(!file->rename(backend->url(Document), backend->url(QStringLiteral("/docs/other.cla"))));
    // The document has already moved, so the second rename had no source. It must neither remove
    // the result of the first one nor create its own target.
    QVERIFY(backend->contains(target));
    QVERIFY(!backend->contains(QStringLiteral("/docs/other.cla")));
}

void TestDeviceContract::removes_data()
{
    addBackendRows(ContractBackend::names());
}

void TestDeviceContract::removes()
{
    ContractBackend *backend = this->backend();
    backend->put(Document, "supprimé");
    auto file = device();
    QVERIFY(file->open(QIODevice::ReadOnly));
    QVERIFY(file->remove());
    // The device was open when remove() was called, and removing has to close it as well.
    QVERIFY(!file->isOpen());
    QVERIFY(!backend->contains(Document));
    // Nothing is left to remove, and that counts as a failure rather than as done.
    QVERIFY(!file->remove());
}

void TestDeviceContract::lists_data()
{
    addBackendRows(ContractBackend::names());
}

void TestDeviceContract::lists()
{
    ContractBackend *backend = this->backend();
    backend->put(Document, "dans docs");
    // A document at the top and one in a folder, so the first listing must show the folder without
    // its content and the second must show that content alone.
    backend->put(QStringLiteral("/top.cla"), "en haut");
    auto file = device();

    // One entry per signal. The objects are kept until the end of the test because folder->cd()
    // takes one from the first listing, and the test then deletes them itself.
    QList<QList<CloudObject *>> listings;
    connect(file.get(), &CloudFile::objectList, this,
            [&listings](const QList<CloudObject *> &objects) { listings.append(objects); });
    // value() gives an empty list for a listing that never came, so the comparison fails instead
    // of reading past the end. Folders get a trailing slash, and sorting makes the back-end's own
    // order irrelevant.
    const auto namesIn = [&listings](qsizetype listing) {
        QStringList names;
        for (const CloudObject *object : listings.value(listing))
            names.append(object->fileName() + (object->isFolder() ? QStringLiteral("/") : QString()));
        names.sort();
        return names;
    };
    std::unique_ptr<CloudObject> folder(file->getCloudObject());
    if (!backend->lists()) {
        // Must stand before the call, as it applies to messages still to come; QTest fails the
        // test if no such message follows.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("listObjects.* not implemented$")));
        QVERIFY(!file->listObjects(folder.get()));
        QVERIFY(listings.isEmpty());
        return;
    }
    QVERIFY(file->listObjects(folder.get()));
    QCOMPARE(namesIn(0), (QStringList{QStringLiteral("docs/"), QStringLiteral("top.cla")}));

    // Into docs, as the dialog goes.
    for (const CloudObject *object : std::as_const(listings.constFirst())) {
        if (object->fileName() == QLatin1String("docs"))
            folder->cd(object);
    }
    QCOMPARE(folder->fullPath(), QStringLiteral("/docs"));
    QVERIFY(file->listObjects(folder.get()));
    QCOMPARE(namesIn(1), QStringList{QStringLiteral("budget.cla")});
    for (const QList<CloudObject *> &objects : std::as_const(listings))
        qDeleteAll(objects);
}

void TestDeviceContract::dialogOpensWhatItShows_data()
{
    addBackendRows(ContractBackend::listingNames());
}

// The host's open dialog over the device: the folders as stored, into one
// and back up, and the document chosen there opens.
void TestDeviceContract::dialogOpensWhatItShows()
{
    using namespace DialogWalk;
    ContractBackend *backend = this->backend();
    backend->put(Document, "dans docs");
    backend->put(QStringLiteral("/top.cla"), "en haut");
    auto file = device();

    QStringList top, inDocs, backUp;
    QString docsPath;
    ModalAnswerer answerer;
    answerer.answerWidget("CloudFileDialog", [&](QWidget *dialog) {
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        top = namesShown(dialog);
        click(dialog, QStringLiteral("docs"));
        docsPath = pathShown(dialog);
        inDocs = namesShown(dialog);
        child<QToolButton>(dialog, "cdToParent")->click();
        backUp = namesShown(dialog);
        click(dialog, QStringLiteral("docs"));
        choose(dialog, QStringLiteral("budget.cla"));
    });
    const QUrl chosen = file->getOpenFileName(nullptr, QStringLiteral("Ouvrir"), QString(),
                                              QStringLiteral("Fichier korvanel (*.cla)"));
    QVERIFY(answerer.done());
    QCOMPARE(top, (QStringList{QStringLiteral("docs"), QStringLiteral("top.cla")}));
    QCOMPARE(docsPath, QStringLiteral("/docs"));
    QCOMPARE(inDocs, QStringList{QStringLiteral("budget.cla")});
    QCOMPARE(backUp, top);
    QCOMPARE(chosen, backend->url(Document));

    auto reader = device(QStringLiteral("/top.cla"));
    reader->setFilename(chosen);
    QVERIFY(reader->open(QIODevice::ReadOnly));
    QCOMPARE(reader->readAll(), QByteArray("dans docs"));
}

void TestDeviceContract::failureLineCategory_data()
{
    // The rows are written out because the expected category does not follow from the back-end's
    // name: "drive" logs under "korvanel.gdrive".
    QTest::addColumn<QString>("category");
    QTest::newRow("local") << QStringLiteral("korvanel.local");
    QTest::newRow("drive") << QStringLiteral("korvanel.gdrive");
    QTest::newRow("hubic") << QStringLiteral("korvanel.hubic");
}

// A failure's debug line goes to the back-end's category, the lines of the
// shared request path included, and the category's rule turns it off.
void TestDeviceContract::failureLineCategory()
{
    QFETCH(QString, category);
    ContractBackend *backend = this->backend();
    // With a server, a 503 for any request makes the listing fail. A back-end without one gets no
    // help here: its listObjects() has to fail by itself.
    if (backend->server())
        backend->setOverride([](const FakeHttpRequest &) { return FakeHttpResponse::text("en panne", 503); });
    auto file = device();
    std::unique_ptr<CloudObject> folder(file->getCloudObject());

    {
        // The inner block ends this recorder before the second one starts. The pattern below
        // accepts any non-empty message; the entry count and category are what is really tested.
        LogRecorder log;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(".")));
        QVERIFY(!file->listObjects(folder.get()));
        QCOMPARE(log.entries().size(), 1);
        QCOMPARE(log.entries().constFirst().type, QtDebugMsg);
        QCOMPARE(log.entries().constFirst().category, category);
    }

    // For drive the rule reads "korvanel.gdrive.debug=false". The same failure is then repeated
    // and must leave no line.
    QLoggingCategory::setFilterRules(category + QLatin1String(".debug=false"));
    LogRecorder silenced;
    QVERIFY(!file->listObjects(folder.get()));
    // Filter rules hold for the whole process, so they are cleared before the check, which returns
    // from the test when it fails.
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(silenced.entries().isEmpty());
}

void TestDeviceContract::quitDuringStalledSave_data()
{
    addBackendRows(ContractBackend::remoteNames());
}

// The host quits while a save waits: the save fails, and the stored
// document is the old one.
void TestDeviceContract::quitDuringStalledSave()
{
    ContractBackend *backend = this->backend();
    std::unique_ptr<CloudFile> file(deviceFor(Save));
    answerTransfer(backend, Save, [] { return FakeHttpResponse::hang(); });

    QObject context;
    // The quit comes 100 ms after the upload has reached the server, so the save is then waiting
    // for an answer that never comes.
    connect(backend->server(), &FakeHttpServer::requestReceived, &context, [backend](const FakeHttpRequest &request) {
        if (backend->isUpload(request))
            QTimer::singleShot(100, qApp, &QCoreApplication::quit);
    });
    // In the host's event loop, which quit() ends with every loop inside it.
    bool saved = true;
    // The save starts from inside exec(), so its own wait is nested in the host's loop. Since
    // saved begins as true, a flush() that never ran fails the test too.
    QTimer::singleShot(0, &context, [&saved, &file] {
        saved = file->flush();
        QCoreApplication::quit();
    });
    // A way out after 20 s if the upload is never sent, so that the outer loop does not run for
    // ever.
    QTimer::singleShot(20000, &context, &QCoreApplication::quit);
    QCoreApplication::exec();

    QVERIFY(!saved);
    QCOMPARE(file->errorCode(), int(QNetworkReply::OperationCanceledError));
    QCOMPARE(file->errorString(), Cancelled);
    QCOMPARE(backend->stored(Document), QByteArray("ancien"));
}

void TestDeviceContract::abortEndsTheOperation_data()
{
    addOperationRows({Open, Save});
}

// The host's Cancel during a transfer that stalls: the operation ends at
// once and fails; the device serves the next one.
void TestDeviceContract::abortEndsTheOperation()
{
    QFETCH(Operation, operation);
    ContractBackend *backend = this->backend();
    std::unique_ptr<CloudFile> file(deviceFor(operation));
    answerTransfer(backend, operation, [] { return FakeHttpResponse::hang(); });

    QObject context;
    QElapsedTimer sinceAbort;
    connect(backend->server(), &FakeHttpServer::requestReceived, &context,
            [&, backend, operation](const FakeHttpRequest &request) {
                if (operation == Open ? backend->isDownload(request) : backend->isUpload(request)) {
                    // The delay lets the device settle into its wait. The timer starts right
                    // before abort(), so the time measured covers the end of the operation and not
                    // the transfer before it.
                    QTimer::singleShot(100, &context, [&] {
                        sinceAbort.start();
                        file->abort();
                    });
                }
            });
    QSignalSpy aborted(file.get(), &CloudFile::operationAborted);
    QVERIFY(!run(file.get(), operation, backend));
    // Valid means that the abort really took place; otherwise the operation failed for some other
    // reason.
    QVERIFY(sinceAbort.isValid());
    QVERIFY2(sinceAbort.elapsed() < 1000, qPrintable(QString::number(sinceAbort.elapsed())));
    QCOMPARE(aborted.count(), 1);
    QCOMPARE(file->errorCode(), int(QNetworkReply::OperationCanceledError));
    QCOMPARE(file->errorString(), Cancelled);
    QCOMPARE(backend->stored(Document), QByteArray("ancien"));

    // Nothing of the abort is left for the next operation.
    backend->setOverride(nullptr);
    // No operation is running now, so this abort() must not linger and cancel the run that
    // follows.
    file->abort();
    // For a save nothing is written again: the device must have kept "nouveau" through the failed
    // flush().
    QVERIFY(run(file.get(), operation, backend));
    QCOMPARE(backend->stored(Document), QByteArray(operation == Open ? "ancien" : "nouveau"));
}

void TestDeviceContract::abortDuringSignIn_data()
{
    // Only hubiC's device signs in within its operations.
    QTest::addColumn<ContractBackend::SignInStep>("step");
    QTest::newRow("hubic, token refresh") << ContractBackend::SignInStep::TokenRefresh;
    QTest::newRow("hubic, storage credentials") << ContractBackend::SignInStep::Credentials;
    QTest::newRow("hubic, browser") << ContractBackend::SignInStep::Browser;
}

// The host's Cancel while the device signs in again before a request, the
// sign-in waiting at one of its steps: the operation ends at once, the
// request is not sent, and the next operation signs in anew. Before, it
// ended only at the sign-in's time limit.
void TestDeviceContract::abortDuringSignIn()
{
    QFETCH(ContractBackend::SignInStep, step);
    ContractBackend *backend = this->backend();
    std::unique_ptr<CloudFile> file(deviceFor(Save));
    FakeHttpServer *signIn = backend->signInAgainNext(step);
    QVERIFY(signIn);

    // Once the sign-in has been waiting a while at its step.
    QTimer abortLater;
    abortLater.setSingleShot(true);
    abortLater.setInterval(100);
    QElapsedTimer sinceAbort;
    connect(&abortLater, &QTimer::timeout, file.get(), [&] {
        sinceAbort.start();
        file->abort();
    });
    const auto restart = [&abortLater] { abortLater.start(); };
    connect(signIn, &FakeHttpServer::requestReceived, &abortLater, restart);
    connect(m_browser.get(), &FakeBrowser::opened, &abortLater, restart);

    const qsizetype sent = backend->server()->requests().size();
    QVERIFY(!file->flush());
    QVERIFY(sinceAbort.isValid());
    QVERIFY2(sinceAbort.elapsed() < 1000, qPrintable(QString::number(sinceAbort.elapsed())));
    QCOMPARE(file->errorCode(), int(QNetworkReply::OperationCanceledError));
    QCOMPARE(file->errorString(), Cancelled);
    QCOMPARE(backend->server()->requests().size(), sent);
    QCOMPARE(backend->stored(Document), QByteArray("ancien"));
    QCOMPARE(m_browser->openedUrls().size(), step == ContractBackend::SignInStep::Browser ? 1 : 0);

    disconnect(signIn, nullptr, &abortLater, nullptr);
    disconnect(m_browser.get(), nullptr, &abortLater, nullptr);
    m_browser->clear();
    backend->reset();
    QVERIFY(file->flush());
    QCOMPARE(backend->stored(Document), QByteArray("nouveau"));
}

void TestDeviceContract::flushDuringOperation_data()
{
    QTest::addColumn<QIODevice::OpenMode>("mode"); // of the operation under way
    QTest::addColumn<bool>("newDocument");
    QTest::addColumn<QByteArray>("stored"); // once it is over
    const QIODevice::OpenMode appending = QIODevice::WriteOnly | QIODevice::Append;
    for (const QString &backend : ContractBackend::remoteNames()) {
        const QByteArray tag = backend.toUtf8();
        const char *name = tag.constData();
        QTest::addRow("%s, open to append", name) << appending << false << QByteArray("ancien");
        QTest::addRow("%s, open to read and append", name)
            << (appending | QIODevice::ReadOnly) << false << QByteArray("ancien");
        QTest::addRow("%s, save of a document", name)
            << QIODevice::OpenMode(QIODevice::WriteOnly) << false << QByteArray("nouveau");
        QTest::addRow("%s, save of a new document", name)
            << QIODevice::OpenMode(QIODevice::WriteOnly) << true << QByteArray("nouveau");
    }
}

// A flush() while the device waits for the fetch of an appending open, or
// for a save (Save pressed twice, an autosave): it fails at once and stores
// nothing, and a new document is created once. Before, the first stored
// the empty buffer over the document, the second a second Drive file of
// the same name.
void TestDeviceContract::flushDuringOperation()
{
    QFETCH(QIODevice::OpenMode, mode);
    QFETCH(bool, newDocument);
    QFETCH(QByteArray, stored);
    ContractBackend *backend = this->backend();
    if (!newDocument)
        backend->put(Document, "ancien");
    auto file = device();
    const bool saving = !mode.testFlag(QIODevice::Append);
    if (saving) {
        QVERIFY(file->open(mode));
        file->write("nouveau");
    }

    // Within the wait for the transfer, as an event the host handles then.
    int flushes = 0;
    bool flushed = true;
    QString refusal;
    QObject context;
    connect(backend->server(), &FakeHttpServer::requestReceived, &context,
            [&, backend, saving](const FakeHttpRequest &request) {
                if (flushes == 0 && (saving ? backend->isUpload(request) : backend->isDownload(request))) {
                    ++flushes;
                    flushed = file->flush();
                    refusal = file->errorString();
                }
            });
    QVERIFY(saving ? file->flush() : file->open(mode));
    QCOMPARE(flushes, 1);
    QVERIFY(!flushed);
    QCOMPARE(refusal, QStringLiteral("Une autre opération est en cours sur ce document : il n'a pas été enregistré."));
    QCOMPARE(backend->stored(Document), stored);
    QCOMPARE(backend->count(Document), 1);
    QCOMPARE(file->errorCode(), 0);

    // Writable once the document is there.
    QVERIFY(file->isWritable());
    if (!saving) {
        QCOMPARE(file->pos(), qint64(6));
        file->write(" et plus");
        QVERIFY(file->flush());
        QCOMPARE(backend->stored(Document), QByteArray("ancien et plus"));
    }
}

void TestDeviceContract::deletedDuringOperation_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<bool>("atLastRequest");
    const char *names[] = {"open", "save", "rename"};
    for (const QString &backend : ContractBackend::remoteNames()) {
        for (Operation operation : {Open, Save, Rename}) {
            QTest::addRow("%s, %s, first request", qPrintable(backend), names[operation]) << operation << false;
            QTest::addRow("%s, %s, last request", qPrintable(backend), names[operation]) << operation << true;
        }
    }
}

// The host deletes the device from an event handled while it waits for a
// request: the operation fails and touches nothing of it again (the
// sanitizer build tells), and the request does not go through.
void TestDeviceContract::deletedDuringOperation()
{
    QFETCH(Operation, operation);
    QFETCH(bool, atLastRequest);
    ContractBackend *backend = this->backend();

    // How many requests the operation sends when nothing goes.
    std::unique_ptr<CloudFile> counted(deviceFor(operation));
    // The server's list goes on growing, so the number sent by the operation is the difference.
    // The tests learn it from a trial run because it varies with back-end and operation.
    const qsizetype before = backend->server()->requests().size();
    QVERIFY(run(counted.get(), operation, backend));
    const qsizetype requests = backend->server()->requests().size() - before;
    QVERIFY(requests > 0);
    counted.reset();

    // The trial run has changed the storage, a rename having moved the document away, so the
    // second run needs a fresh start.
    backend->reset();
    // Does not own the device: the handler below deletes it, and the pointer then turns null by
    // itself.
    QPointer<CloudFile> file(deviceFor(operation));
    // With three requests, the last-request row strikes at the third and the other at the first.
    // An operation of one request gives the same case twice.
    const qsizetype victim = atLastRequest ? requests : 1;
    qsizetype seen = 0;
    backend->setOverride([&file, &seen, victim](const FakeHttpRequest &) {
        if (++seen != victim)
            return FakeHttpResponse::empty(0);
        delete file.data();
        return FakeHttpResponse::hang();
    });
    // Taken beforehand since the QPointer becomes null during the call. run() must not use the
    // device after its operation has returned.
    CloudFile *raw = file.data();
    QVERIFY(!run(raw, operation, backend));
    QVERIFY(file.isNull());
    // Equal counts mean that the device died at the intended request and that nothing was sent
    // after it.
    QCOMPARE(seen, victim);
    QCOMPARE(backend->stored(Document), QByteArray("ancien"));
    // At the last request of a rename the new name may exist already, so its absence is required
    // in the first-request row alone. The old document must survive in both.
    QVERIFY(operation != Rename || atLastRequest || !backend->contains(QStringLiteral("/docs/renamed.cla")));
}

void TestDeviceContract::stalledTransferFails_data()
{
    addOperationRows({Open, Save});
}

// A transfer that brings nothing for the time limit (a setting, here one
// second) fails as cancelled.
void TestDeviceContract::stalledTransferFails()
{
    QFETCH(Operation, operation);
    ContractBackend *backend = this->backend();
    // Written before the device is created, and removed again by cleanup().
    QSettings().setValue(backend->scheme() + QLatin1String("/oauth/transferTimeLimit"), 1);
    std::unique_ptr<CloudFile> file(deviceFor(operation));
    answerTransfer(backend, operation, [] { return FakeHttpResponse::hang(); });

    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!run(file.get(), operation, backend));
    // The lower bound shows that the device really waited, with 100 ms of slack for timers; the
    // upper one shows that this setting ended the wait.
    QVERIFY2(elapsed.elapsed() >= 900 && elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(file->errorCode(), int(QNetworkReply::OperationCanceledError));
    QVERIFY2(file->errorString().contains(QLatin1String("1 s")), qPrintable(file->errorString()));
    QCOMPARE(backend->stored(Document), QByteArray("ancien"));
}

void TestDeviceContract::tricklingTransferFails_data()
{
    addOperationRows({Open, Save});
}

// A server that answers a byte every 0.4 s, under the one second limit of
// silence: the transfer averages far under the minimum rate over the limit,
// and fails as a stalled one within two spans of it. Before, it went on
// for good.
void TestDeviceContract::tricklingTransferFails()
{
    QFETCH(Operation, operation);
    ContractBackend *backend = this->backend();
    std::unique_ptr<CloudFile> file(deviceFor(operation));
    static_cast<RemoteCloudFile *>(file.get())->setTransferTimeLimit(1000);
    Trickle trickle(backend->server(), 400);
    answerTransfer(backend, operation, [&trickle] { return trickle.answer(); });

    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!run(file.get(), operation, backend));
    QVERIFY2(elapsed.elapsed() < 2000 + 3000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(trickle.started());
    QCOMPARE(file->errorCode(), int(QNetworkReply::OperationCanceledError));
    QCOMPARE(file->errorString(),
             QStringLiteral("Le transfert n'a pas avancé pendant 1 s : l'opération a été interrompue."));
    QCOMPARE(backend->stored(Document), QByteArray("ancien"));
}

void TestDeviceContract::failedDecompressionFails_data()
{
    QTest::addColumn<QByteArray>("encoding");
    for (const QString &backend : ContractBackend::remoteNames()) {
        QTest::addRow("%s, gzip", qPrintable(backend)) << QByteArray("gzip");
        QTest::addRow("%s, deflate", qPrintable(backend)) << QByteArray("deflate");
    }
}

// A compressed body that Qt's decompression check refuses (64 MiB of zeros
// in 64 KiB): the open fails at once, in every try.
void TestDeviceContract::failedDecompressionFails()
{
    QFETCH(QByteArray, encoding);
    ContractBackend *backend = this->backend();
    static const QByteArray deflated = qCompress(QByteArray(64 * 1024 * 1024, '\0')).mid(4);
    // The zlib stream as it is, or its deflate data framed as gzip; the
    // check fails long before the trailer.
    const QByteArray body = encoding == "deflate" ? deflated
                                                  : QByteArray::fromHex("1f8b0800000000000003")
                                                        + deflated.mid(2, deflated.size() - 6) + QByteArray(8, '\0');
    backend->put(Document, "ancien");
    answerTransfer(backend, Open, [&body, &encoding] {
        FakeHttpResponse response;
        response.body = body;
        response.headers = {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", encoding}};
        return response;
    });

    for (int attempt = 0; attempt < 8; ++attempt) {
        auto file = device();
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!file->open(QIODevice::ReadOnly));
        QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(file->errorCode(), int(QNetworkReply::UnknownContentError));
        QVERIFY(!file->isOpen());
    }
}

void TestDeviceContract::downloadStopsAtTheLimit_data()
{
    QTest::addColumn<bool>("announced");
    for (const QString &backend : ContractBackend::remoteNames()) {
        QTest::addRow("%s, endless body", qPrintable(backend)) << false;
        QTest::addRow("%s, Content-Length over the limit", qPrintable(backend)) << true;
    }
}

// A body past the download limit is not taken: one that says its length
// fails before it is read, one that goes on is cut at the limit, and memory
// stays near it.
void TestDeviceContract::downloadStopsAtTheLimit()
{
    QFETCH(bool, announced);
    ContractBackend *backend = this->backend();
    constexpr qint64 MiB = 1024 * 1024;
    constexpr qint64 limit = 8 * MiB;
    constexpr qint64 sent = 256 * MiB;
    backend->put(Document, "petit");
    auto file = device();
    static_cast<RemoteCloudFile *>(file.get())->setDownloadLimit(limit);
    answerTransfer(backend, Open, [announced] {
        return FakeHttpResponse::endless(QByteArray(64 * 1024, 'x'), sent, announced ? limit + 1 : -1);
    });
    backend->server()->clear();

    const bool peakKnown = PeakMemory::reset();
    const qint64 peakBefore = PeakMemory::bytes();
    QVERIFY(!file->open(QIODevice::ReadOnly));
    const qint64 peakGrowth = PeakMemory::bytes() - peakBefore;
    QCOMPARE(file->errorCode(), int(QNetworkReply::OperationCanceledError));
    QCOMPARE(file->errorString(), QStringLiteral("Le document dépasse la taille maximale de 8388608 octets."));
    QVERIFY(!file->isOpen());

    // What went on the wire beyond the limit is what the connection holds.
    const qint64 streamed = backend->server()->streamedBytes();
    QVERIFY2(streamed < (announced ? limit : limit + 16 * MiB), qPrintable(QString::number(streamed)));
    if (peakKnown)
        QVERIFY2(peakGrowth < 4 * limit + 16 * MiB, qPrintable(QString::number(peakGrowth)));
}

// Supplies main() and the event loop the waits depend on. The generated moc code is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDeviceContract)
#include "tst_devicecontract.moc"
