// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "filewritewatch.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

#include <atomic>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards watchedFolder and recorded. Both belong to the whole process, so only one FileWriteWatch
// may exist at a time.
QMutex watchMutex;
std::atomic<bool> watching{false};
QByteArray watchedFolder; // with a trailing slash
QList<FileWriteWatch::Write> recorded;

// Nothing in here may write(): it runs inside it.
void record(int fd, const void *buffer, size_t count)
{
    // Asks the descriptor, not a path, so the mode is that of the file being written even if it
    // has no name yet.
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = readlink(link, path, sizeof path);
    if (length <= 0)
        return;
    // readlink() adds no terminating NUL, so the length has to be passed.
    const QByteArray name(path, length);
    const QMutexLocker locker(&watchMutex);
    // Checked again under the lock, as the watch may have ended since write() looked.
    if (!watching.load() || !name.startsWith(watchedFolder))
        return;
    recorded.append({QString::fromLocal8Bit(name), unsigned(status.st_mode & 07777),
                     QByteArray(static_cast<const char *>(buffer), qsizetype(count))});
}

} // namespace

extern "C" ssize_t write(int fd, const void *buffer, size_t count)
{
    using WriteFunction = ssize_t (*)(int, const void *, size_t);
    // Finds the definition after this one, the C library's; calling write() by name would recurse
    // without end.
    static const auto next = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    if (watching.load(std::memory_order_relaxed))
        record(fd, buffer, count);
    return next(fd, buffer, count);
}

FileWriteWatch::FileWriteWatch(const QString &folder)
{
    const QMutexLocker locker(&watchMutex);
    watchedFolder = folder.toLocal8Bit();
    // Without the slash, a watch on "/tmp/a" would also take in "/tmp/ab/file".
    if (!watchedFolder.endsWith('/'))
        watchedFolder += '/';
    recorded.clear();
    watching = true;
}

FileWriteWatch::~FileWriteWatch()
{
    const QMutexLocker locker(&watchMutex);
    watching = false;
    recorded.clear();
}

QList<FileWriteWatch::Write> FileWriteWatch::writes() const
{
    const QMutexLocker locker(&watchMutex);
    return recorded;
}

QList<FileWriteWatch::Write> FileWriteWatch::writesHolding(const QByteArray &marker) const
{
    QList<Write> found;
    // writes() takes the lock itself; holding it here would deadlock. Each write is searched
    // alone, so a marker split over two is not found.
    const auto all = writes();
    for (const Write &write : all) {
        if (write.data.contains(marker))
            found.append(write);
    }
    return found;
}

QStringList FileWriteWatch::writesOpenToOthers(const QByteArray &marker) const
{
    QStringList open;
    const auto found = writesHolding(marker);
    for (const Write &write : found) {
        // 0600 & 077 is 0 and passes; 0640 leaves 040 and is listed as "(640)".
        if (write.mode & 077)
            open.append(QStringLiteral("%1 (%2)").arg(write.path).arg(write.mode, 0, 8));
    }
    return open;
}

unsigned FileWriteWatch::modeOf(const QString &fileName)
{
    struct stat status;
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}
