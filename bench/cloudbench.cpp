// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Opens and saves documents through the storage plug-ins, loaded as a host
// loads them, each beside the plain Qt calls on the same bytes in the same
// run: a QFile read and a QSaveFile write for localstore; for gdriveapp and
// hubicstore a bare QNetworkAccessManager GET, and PATCH or PUT with the
// same headers, sent to the same fake service. The fakes run in a child
// process of this program, so that the memory figures are the host's alone.
//
//   cloudbench [runs] [plug-in...]
//
// runs: of each operation, at least 5 (default 5); plug-ins: some of
// localstore, gdriveapp and hubicstore (default: all three).
//
// Times are medians; memory is the median peak of the resident set during
// the operation above what it was before, less the host's own copy of the
// document (the array that readAll() returns).

#include "cloudfile.h"
#include "fakegoogle.h"
#include "fakehubicservice.h"
#include "fakeobjectstore.h"
#include "fixedports.h"
#include "peakmemory.h"
#include "refreshsandbox.h"
#include "serverinterface.h"
#include "testhost.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <malloc.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 MB = 1024 * 1024;
const QList<int> localSizes{1, 20, 200};
const QList<int> remoteSizes{1, 20, 50};
// The Drive build whose documents live in the application's data folder.
const char driveScheme[] = "gdapp";
const char driveRoot[] = "appDataFolder";
// The access token that the fake Google hands out and accepts.
const char driveToken[] = "access-1";

QByteArray document(int megabytes)
{
    QByteArray bytes(megabytes * MB, Qt::Uninitialized);
    QRandomGenerator generator{quint32(megabytes)};
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / sizeof(quint32));
    return bytes;
}

QString documentName(int megabytes)
{
    return QStringLiteral("doc%1.cla").arg(megabytes);
}

// The child: the fake services, holding a document of each size, until the
// parent closes its standard input.
int serve(const QList<int> &sizes)
{
    FakeGoogle google;
    FakeObjectStore store;
    FakeHubicService hubic(&store);
    if (!google.listen() || !store.listen() || !hubic.listen())
        qFatal("the fakes cannot listen");
    // Nothing is kept of the requests: the bench sends hundreds of megabytes.
    QObject::connect(&google.oauth().http(), &FakeHttpServer::requestReceived, &google, &FakeGoogle::clearRecords);
    QObject::connect(&store.http(), &FakeHttpServer::requestReceived, &store, &FakeObjectStore::clearRequests);

    std::printf("google %s\nhubic %s\nstore %s %s\n", qPrintable(google.baseUrl().toString()),
                qPrintable(hubic.apiUrl().toString()), qPrintable(store.endpoint()), store.token().constData());
    for (int size : sizes) {
        const QByteArray bytes = document(size);
        const QString id = google.addDocument(QLatin1String(driveRoot), documentName(size), bytes);
        store.putObject(documentName(size), bytes);
        std::printf("drive %d %s\n", size, qPrintable(id));
    }
    std::printf("ready\n");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

struct Services
{
    QUrl google;
    QUrl hubicApi;
    QString storeEndpoint;
    QByteArray storeToken;
    QHash<int, QString> driveIds;
};

bool startServices(QProcess *child, Services *services)
{
    QStringList arguments{QStringLiteral("--serve")};
    for (int size : remoteSizes)
        arguments.append(QString::number(size));
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(), arguments);
    for (;;) {
        while (!child->canReadLine()) {
            if (!child->waitForReadyRead(60000))
                return false;
        }
        const QList<QByteArray> words = child->readLine().trimmed().split(' ');
        const QByteArray &key = words.at(0);
        if (key == "ready")
            return true;
        if (key == "google")
            services->google = QUrl(QString::fromLatin1(words.value(1)));
        else if (key == "hubic")
            services->hubicApi = QUrl(QString::fromLatin1(words.value(1)));
        else if (key == "store") {
            services->storeEndpoint = QString::fromLatin1(words.value(1));
            services->storeToken = words.value(2);
        } else if (key == "drive")
            services->driveIds.insert(words.value(1).toInt(), QString::fromLatin1(words.value(2)));
    }
}

struct Sample
{
    double seconds = 0;
    qint64 extra = 0; // bytes above the host's copy
};

// Runs the operation once, timed, with the peak of the resident set above
// what it was before. The operation leaves the host's copy of the document,
// if it makes one, in *received.
Sample measure(const std::function<bool(QByteArray *)> &operation, const QByteArray &expected)
{
    QByteArray received;
    malloc_trim(0);
    const qint64 before = PeakMemory::kilobytes("VmRSS");
    PeakMemory::reset();
    QElapsedTimer timer;
    timer.start();
    const bool ok = operation(&received);
    Sample sample;
    sample.seconds = timer.nsecsElapsed() / 1e9;
    sample.extra = (PeakMemory::kilobytes("VmHWM") - before) * 1024 - received.size();
    if (!ok || (!received.isEmpty() && received != expected))
        qFatal("an operation failed or gave other bytes");
    return sample;
}

template<class T>
T median(QList<T> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void report(const char *backEnd, const char *operation, int size, const QList<Sample> &plain,
            const QList<Sample> &plugin)
{
    QList<double> plainTimes, pluginTimes;
    QList<qint64> plainExtra, pluginExtra;
    for (const Sample &sample : plain) {
        plainTimes.append(sample.seconds);
        plainExtra.append(sample.extra);
    }
    for (const Sample &sample : plugin) {
        pluginTimes.append(sample.seconds);
        pluginExtra.append(sample.extra);
    }
    const double bytes = double(size) * MB;
    std::printf("%-11s %-5s %4d MB %10.2f %10.2f %7.2fx %9.1f (%4.2f) %9.1f (%4.2f)\n", backEnd, operation, size,
                median(plainTimes) * 1e3, median(pluginTimes) * 1e3, median(pluginTimes) / median(plainTimes),
                median(plainExtra) / double(MB), median(plainExtra) / bytes, median(pluginExtra) / double(MB),
                median(pluginExtra) / bytes);
    std::fflush(stdout);
}

// Runs both operations in turn, after one run of each that is not counted.
void compare(const char *backEnd, const char *operation, int size, int runs, const QByteArray &bytes,
             const std::function<bool(QByteArray *)> &plain, const std::function<bool(QByteArray *)> &plugin)
{
    QList<Sample> plainSamples, pluginSamples;
    for (int run = 0; run <= runs; ++run) {
        const Sample first = measure(plain, bytes);
        const Sample second = measure(plugin, bytes);
        if (run > 0) {
            plainSamples.append(first);
            pluginSamples.append(second);
        }
    }
    report(backEnd, operation, size, plainSamples, pluginSamples);
}

ServerInterface *loadProvider(const char *name, const char *iid, const char *className)
{
    QString error;
    auto *provider = TestHost::loadAs<ServerInterface>(QLatin1String(name), QLatin1String(iid),
                                                       QLatin1String(className), &error);
    if (!provider)
        qFatal("cannot load %s: %s", name, qPrintable(error));
    return provider;
}

// The plug-in's side: a device as the host gets one, opened and read whole,
// or written whole and flushed.
bool pluginOpen(ServerInterface *provider, const QUrl &url, QByteArray *received)
{
    const std::unique_ptr<CloudFile> file(provider->cloudFile(url));
    if (!file || !file->open(QIODevice::ReadOnly))
        return false;
    *received = file->readAll();
    return true;
}

bool pluginSave(ServerInterface *provider, const QUrl &url, const QByteArray &bytes)
{
    const std::unique_ptr<CloudFile> file(provider->cloudFile(url));
    if (!file || !file->open(QIODevice::WriteOnly))
        return false;
    const bool written = file->write(bytes) == bytes.size() && file->flush();
    file->close();
    return written;
}

bool finished(QNetworkReply *reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    return reply->error() == QNetworkReply::NoError;
}

bool plainGet(QNetworkAccessManager *manager, const QNetworkRequest &request, QByteArray *received)
{
    const std::unique_ptr<QNetworkReply> reply(manager->get(request));
    if (!finished(reply.get()))
        return false;
    *received = reply->readAll();
    return true;
}

bool plainSend(QNetworkAccessManager *manager, const QByteArray &verb, const QNetworkRequest &request,
               const QByteArray &bytes)
{
    const std::unique_ptr<QNetworkReply> reply(manager->sendCustomRequest(request, verb, bytes));
    return finished(reply.get());
}

void benchLocal(int runs)
{
    ServerInterface *provider = loadProvider("localstore", "org.korvanel.fileinterface", "LocalServer");
    QTemporaryDir folder;
    for (int size : localSizes) {
        const QByteArray bytes = document(size);
        const QString path = folder.filePath(documentName(size));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(path));
        }
        const QUrl url = QUrl::fromLocalFile(path);
        compare(
            "localstore", "open", size, runs, bytes,
            [&](QByteArray *received) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                *received = file.readAll();
                return true;
            },
            [&](QByteArray *received) { return pluginOpen(provider, url, received); });
        compare(
            "localstore", "save", size, runs, bytes,
            [&](QByteArray *) {
                QSaveFile file(path);
                return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
            },
            [&](QByteArray *) { return pluginSave(provider, url, bytes); });
        QFile::remove(path);
    }
}

// A document on a remote back-end: the plug-in's URL of it, and the plain
// requests that fetch and store the same bytes.
struct RemoteDocument
{
    QUrl url;
    QNetworkRequest get;
    QByteArray saveVerb;
    QNetworkRequest save;
};

QUrl documentUrl(const QString &scheme, int size)
{
    QUrl url;
    url.setScheme(scheme);
    url.setPath(QLatin1Char('/') + documentName(size));
    return url;
}

ServerInterface *signedIn(ServerInterface *provider, const QString &scheme)
{
    // Once, before the runs.
    if (!std::unique_ptr<CloudFile>(provider->cloudFile(documentUrl(scheme, 0))))
        qFatal("the sign-in to %s failed", qPrintable(scheme));
    return provider;
}

void benchRemote(const char *backEnd, ServerInterface *provider, int size, int runs, const QByteArray &bytes,
                 const RemoteDocument &remote, QNetworkAccessManager *manager)
{
    compare(
        backEnd, "open", size, runs, bytes,
        [&](QByteArray *received) { return plainGet(manager, remote.get, received); },
        [&](QByteArray *received) { return pluginOpen(provider, remote.url, received); });
    compare(
        backEnd, "save", size, runs, bytes,
        [&](QByteArray *) { return plainSend(manager, remote.saveVerb, remote.save, bytes); },
        [&](QByteArray *) { return pluginSave(provider, remote.url, bytes); });
}

void benchDrive(int runs, const Services &services, QNetworkAccessManager *manager)
{
    const QString scheme = QLatin1String(driveScheme);
    ServerInterface *provider = signedIn(loadProvider("gdriveapp", "org.korvanel.googleinterface", "GoogleDriveServer"),
                                         scheme);
    for (int size : remoteSizes) {
        const QString id = services.driveIds.value(size);
        const QUrl download = services.google.resolved(
            QUrl(QLatin1String("/drive/v3/files/") + id + QLatin1String("?alt=media")));
        const QUrl upload = services.google.resolved(
            QUrl(QLatin1String("/upload/drive/v3/files/") + id + QLatin1String("?&uploadType=media")));
        RemoteDocument remote{documentUrl(scheme, size), QNetworkRequest(download), "PATCH", QNetworkRequest(upload)};
        remote.get.setRawHeader("Authorization", QByteArray("Bearer ") + driveToken);
        remote.save.setRawHeader("Authorization", QByteArray("Bearer ") + driveToken);
        remote.save.setRawHeader("User-Agent", "QKorvanel");
        benchRemote("gdriveapp", provider, size, runs, document(size), remote, manager);
    }
}

void benchHubic(int runs, const Services &services, QNetworkAccessManager *manager)
{
    const QString scheme = QStringLiteral("hubic");
    QSettings().setValue(QStringLiteral("hubic/oauth/apiUrl"), services.hubicApi.toString());
    ServerInterface *provider = signedIn(loadProvider("hubicstore", "org.korvanel.hubicinterface", "HubicServer"),
                                         scheme);
    for (int size : remoteSizes) {
        const QUrl object(services.storeEndpoint + QLatin1Char('/') + documentName(size));
        RemoteDocument remote{documentUrl(scheme, size), QNetworkRequest(object), "PUT", QNetworkRequest(object)};
        remote.get.setRawHeader("X-Auth-Token", services.storeToken);
        remote.save.setRawHeader("X-Auth-Token", services.storeToken);
        // The same checked upload as the plug-in's; its digest is not timed.
        const QByteArray bytes = document(size);
        remote.save.setRawHeader("Etag", QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        benchRemote("hubicstore", provider, size, runs, bytes, remote, manager);
    }
}

} // namespace

// A network namespace made for the bench (unshare -n) starts with its
// loopback down: brought up here, so that no other tool is needed.
bool bringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq request = {};
    qstrncpy(request.ifr_name, "lo", IFNAMSIZ);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up && !(request.ifr_flags & IFF_UP)) {
        request.ifr_flags |= IFF_UP;
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return up;
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        QList<int> sizes;
        for (int i = 2; i < argc; ++i)
            sizes.append(QByteArray(argv[i]).toInt());
        return serve(sizes);
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!bringLoopbackUp()) {
        std::fprintf(stderr, "cloudbench: the loopback interface cannot be brought up\n");
        return 1;
    }
    // The hubiC sign-in's receiver needs its fixed port.
    if (const QString taken = FixedPorts::taken(FixedPorts::Hubic); !taken.isEmpty()) {
        std::fprintf(stderr, "cloudbench: %s\n", qPrintable(taken));
        return 1;
    }
    // The plug-ins' debug lines would break up the table.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\nkorvanel.*.debug=false"));
    QStringList arguments = app.arguments().mid(1);
    const int runs = qMax(5, arguments.isEmpty() ? 5 : arguments.takeFirst().toInt());
    if (arguments.isEmpty())
        arguments = QStringList{QStringLiteral("localstore"), QStringLiteral("gdriveapp"),
                                QStringLiteral("hubicstore")};

    QProcess child;
    Services services;
    if (!startServices(&child, &services))
        qFatal("the fake services did not start");
    // Settings of the bench's own; a browser that follows the hubiC sign-in.
    RefreshSandbox sandbox(services.google, QLatin1String(driveScheme));
    sandbox.browser().setBehaviour(FakeBrowser::Follow);
    QNetworkAccessManager manager;

    std::printf("medians of %d runs; memory: peak above the host's copy, MB (and in documents)\n", runs);
    std::printf("%-11s %-5s %7s %10s %10s %8s %16s %16s\n", "back-end", "", "size", "Qt ms", "plug-in ms", "ratio",
                "Qt memory", "plug-in memory");
    if (arguments.contains(QLatin1String("localstore")))
        benchLocal(runs);
    if (arguments.contains(QLatin1String("gdriveapp")))
        benchDrive(runs, services, &manager);
    if (arguments.contains(QLatin1String("hubicstore")))
        benchHubic(runs, services, &manager);

    child.closeWriteChannel();
    if (!child.waitForFinished(10000))
        child.kill();
    return 0;
}
