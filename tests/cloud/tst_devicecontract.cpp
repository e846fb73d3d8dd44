// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cloudfile.h"
#include "contractbackends.h"
#include "fakebrowser.h"
#include "fixedports.h"
#include "hostreading.h"
#include "logrecorder.h"
#include "remotecloudfile.h"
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
#include <QTimer>

#include <map>
#include <memory>

namespace {

const QString Document = QStringLiteral("/docs/budget.cla");
const QString Cancelled = QStringLiteral("L'opération a été interrompue.");

enum Operation { Open, Save, Rename };

QString md5Hex(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

void addBackendRows(const QStringList &names)
{
    QTest::addColumn<QString>("backend");
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

// Peak resident memory of the process in KiB, since the last reset; -1
// where the system does not tell.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Runs the operation on the device; open and save use the document's path,
// a rename moves it in its folder.
bool run(CloudFile *file, Operation operation, ContractBackend *backend)
{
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
    void failureLineCategory_data();
    void failureLineCategory();

    void quitDuringStalledSave_data();
    void quitDuringStalledSave();
    void abortEndsTheOperation_data();
    void abortEndsTheOperation();
    void abortDuringSignIn_data();
    void abortDuringSignIn();
    void deletedDuringOperation_data();
    void deletedDuringOperation();
    void stalledTransferFails_data();
    void stalledTransferFails();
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
    void answerTransfer(ContractBackend *backend, Operation operation,
                        const std::function<FakeHttpResponse()> &answer);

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
    if (ContractBackend *backend = this->backend())
        backend->reset();
}

void TestDeviceContract::cleanup()
{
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
    const auto found = m_backends.find(QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(','), 0, 0));
    return found == m_backends.end() ? nullptr : found->second.get();
}

std::unique_ptr<CloudFile> TestDeviceContract::device(const QString &path)
{
    return std::unique_ptr<CloudFile>(backend()->device(path));
}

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
    const QByteArray first("premier\0\xff\r\n", 12);
    const QByteArray second("second, plus long");

    auto file = device();
    QVERIFY(file->open(QIODevice::WriteOnly));
    QCOMPARE(file->write(first), qint64(first.size()));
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

    auto reader = device();
    QVERIFY(reader->open(QIODevice::ReadOnly));
    QCOMPARE(reader->readAll(), second);
    QCOMPARE(reader->errorCode(), 0);
    QString etag;
    QVERIFY(reader->exists(etag));
    QCOMPARE(etag.toLower(), md5Hex(second));
}

void TestDeviceContract::readsWholeDocument_data()
{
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
    QVERIFY(file->open(QIODevice::ReadWrite | QIODevice::Append));
    HostReading::verifySizeFollowsWrites(file.get(), document);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(file->flush());
    QCOMPARE(backend->stored(Document), stored);

    const QString other = QStringLiteral("/docs/new.cla");
    file->setFilename(backend->url(other));
    QVERIFY(file->flush());
    QCOMPARE(backend->stored(other), stored);
    file->close();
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
        QTest::addRow("%s, missing", qPrintable(name)) << QStringLiteral("/docs/none.cla") << false
                                                       << QString();
    }
}

void TestDeviceContract::exists()
{
    QFETCH(QString, path);
    QFETCH(QString, etag);
    backend()->put(Document, "contenu");

    auto file = device(path);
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
    QVERIFY(!backend->contains(Document));

    // A failed copy keeps what is there.
    QVERIFY(!file->rename(backend->url(Document), backend->url(QStringLiteral("/docs/other.cla"))));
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
    QVERIFY(!file->isOpen());
    QVERIFY(!backend->contains(Document));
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
    backend->put(QStringLiteral("/top.cla"), "en haut");
    auto file = device();

    QList<QList<CloudObject *>> listings;
    connect(file.get(), &CloudFile::objectList, this,
            [&listings](const QList<CloudObject *> &objects) { listings.append(objects); });
    const auto namesIn = [&listings](qsizetype listing) {
        QStringList names;
        for (const CloudObject *object : listings.value(listing))
            names.append(object->fileName() + (object->isFolder() ? QStringLiteral("/") : QString()));
        names.sort();
        return names;
    };
    std::unique_ptr<CloudObject> folder(file->getCloudObject());
    if (!backend->lists()) {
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

void TestDeviceContract::failureLineCategory_data()
{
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
    if (backend->server())
        backend->setOverride([](const FakeHttpRequest &) { return FakeHttpResponse::text("en panne", 503); });
    auto file = device();
    std::unique_ptr<CloudObject> folder(file->getCloudObject());

    {
        LogRecorder log;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral(".")));
        QVERIFY(!file->listObjects(folder.get()));
        QCOMPARE(log.entries().size(), 1);
        QCOMPARE(log.entries().constFirst().type, QtDebugMsg);
        QCOMPARE(log.entries().constFirst().category, category);
    }

    QLoggingCategory::setFilterRules(category + QLatin1String(".debug=false"));
    LogRecorder silenced;
    QVERIFY(!file->listObjects(folder.get()));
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
    connect(backend->server(), &FakeHttpServer::requestReceived, &context, [backend](const FakeHttpRequest &request) {
        if (backend->isUpload(request))
            QTimer::singleShot(100, qApp, &QCoreApplication::quit);
    });
    // In the host's event loop, which quit() ends with every loop inside it.
    bool saved = true;
    QTimer::singleShot(0, &context, [&saved, &file] {
        saved = file->flush();
        QCoreApplication::quit();
    });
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
                    QTimer::singleShot(100, &context, [&] {
                        sinceAbort.start();
                        file->abort();
                    });
                }
            });
    QSignalSpy aborted(file.get(), &CloudFile::operationAborted);
    QVERIFY(!run(file.get(), operation, backend));
    QVERIFY(sinceAbort.isValid());
    QVERIFY2(sinceAbort.elapsed() < 1000, qPrintable(QString::number(sinceAbort.elapsed())));
    QCOMPARE(aborted.count(), 1);
    QCOMPARE(file->errorCode(), int(QNetworkReply::OperationCanceledError));
    QCOMPARE(file->errorString(), Cancelled);
    QCOMPARE(backend->stored(Document), QByteArray("ancien"));

    // Nothing of the abort is left for the next operation.
    backend->setOverride(nullptr);
    file->abort();
    QVERIFY(run(file.get(), operation, backend));
    QCOMPARE(backend->stored(Document), QByteArray(operation == Open ? "ancien" : "nouveau"));
}

void TestDeviceContract::abortDuringSignIn_data()
{
    addBackendRows(ContractBackend::remoteNames());
}

// The host's Cancel while the device signs in again before a request: the
// sign-in runs to its own end, and the request is not sent.
void TestDeviceContract::abortDuringSignIn()
{
    ContractBackend *backend = this->backend();
    std::unique_ptr<CloudFile> file(deviceFor(Save));
    FakeHttpServer *signIn = backend->signInAgainNext();
    if (!signIn)
        QSKIP("The device never signs in.");

    auto context = std::make_unique<QObject>();
    connect(signIn, &FakeHttpServer::requestReceived, context.get(), [&file] { file->abort(); });
    const qsizetype sent = backend->server()->requests().size();
    QVERIFY(!file->flush());
    QCOMPARE(file->errorCode(), int(QNetworkReply::OperationCanceledError));
    QCOMPARE(file->errorString(), Cancelled);
    QCOMPARE(backend->server()->requests().size(), sent);
    QCOMPARE(backend->stored(Document), QByteArray("ancien"));

    context.reset();
    QVERIFY(file->flush());
    QCOMPARE(backend->stored(Document), QByteArray("nouveau"));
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
    const qsizetype before = backend->server()->requests().size();
    QVERIFY(run(counted.get(), operation, backend));
    const qsizetype requests = backend->server()->requests().size() - before;
    QVERIFY(requests > 0);
    counted.reset();

    backend->reset();
    QPointer<CloudFile> file(deviceFor(operation));
    const qsizetype victim = atLastRequest ? requests : 1;
    qsizetype seen = 0;
    backend->setOverride([&file, &seen, victim](const FakeHttpRequest &) {
        if (++seen != victim)
            return FakeHttpResponse::empty(0);
        delete file.data();
        return FakeHttpResponse::hang();
    });
    CloudFile *raw = file.data();
    QVERIFY(!run(raw, operation, backend));
    QVERIFY(file.isNull());
    QCOMPARE(seen, victim);
    QCOMPARE(backend->stored(Document), QByteArray("ancien"));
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
    QSettings().setValue(backend->scheme() + QLatin1String("/oauth/transferTimeLimit"), 1);
    std::unique_ptr<CloudFile> file(deviceFor(operation));
    answerTransfer(backend, operation, [] { return FakeHttpResponse::hang(); });

    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!run(file.get(), operation, backend));
    QVERIFY2(elapsed.elapsed() >= 900 && elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    QCOMPARE(file->errorCode(), int(QNetworkReply::OperationCanceledError));
    QVERIFY2(file->errorString().contains(QLatin1String("1 s")), qPrintable(file->errorString()));
    QCOMPARE(backend->stored(Document), QByteArray("ancien"));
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

    const bool peakKnown = resetPeakResident();
    const qint64 peakBefore = peakResidentKiB();
    QVERIFY(!file->open(QIODevice::ReadOnly));
    const qint64 peakGrowth = (peakResidentKiB() - peakBefore) * 1024;
    QCOMPARE(file->errorCode(), int(QNetworkReply::OperationCanceledError));
    QCOMPARE(file->errorString(), QStringLiteral("Le document dépasse la taille maximale de 8388608 octets."));
    QVERIFY(!file->isOpen());

    // What went on the wire beyond the limit is what the connection holds.
    const qint64 streamed = backend->server()->streamedBytes();
    QVERIFY2(streamed < (announced ? limit : limit + 16 * MiB), qPrintable(QString::number(streamed)));
    if (peakKnown)
        QVERIFY2(peakGrowth < 4 * limit + 16 * MiB, qPrintable(QString::number(peakGrowth)));
}

QTEST_MAIN(TestDeviceContract)
#include "tst_devicecontract.moc"
