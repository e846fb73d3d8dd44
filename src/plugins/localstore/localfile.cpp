// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "localfile.h"

#include "locallogging.h"
#include "localobject.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// True when both paths name one existing file.
bool isSameFile(const QString &first, const QString &second)
{
    const QString canonical = QFileInfo(first).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(second).canonicalFilePath();
}

// Writes the whole content of source into a file beside target and renames
// it over target, which stays untouched unless every byte was copied.
bool copyThroughSaveFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // An uncommitted save file is discarded when it goes.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(64 * 1024);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return false;
    }
    if (in.error() != QFileDevice::NoError || !out.commit())
        return false;
    QFile::setPermissions(target, in.permissions());
    return true;
}

void notImplemented(const char *operation)
{
    qCDebug(lcLocal) << operation << "not implemented";
}

} // namespace

LocalFile::LocalFile(const QString &scheme, const QUrl &url, QObject *parent)
    : CloudFile(scheme, url, parent)
{
}

bool LocalFile::copy(const QUrl &source, const QUrl &target)
{
    const QString from = localPath(source);
    const QString to = localPath(target);
    if (!isUsable(from))
        return false;
    if (isSameFile(from, to))
        return true;
    return copyThroughSaveFile(from, to);
}

bool LocalFile::remove(const QUrl &url)
{
    return QFile::remove(localPath(url));
}

bool LocalFile::remove(const CloudObject *)
{
    notImplemented("virtual bool LocalFile::remove(const CloudObject*)");
    return false;
}

bool LocalFile::rename(const QUrl &source, const QUrl &target)
{
    // Copying then removing a file onto itself would lose it.
    if (isSameFile(localPath(source), localPath(target)))
        return true;
    return CloudFile::rename(source, target);
}

bool LocalFile::listObjects(const CloudObject *)
{
    notImplemented("virtual bool LocalFile::listObjects(const CloudObject*)");
    return false;
}

CloudObject *LocalFile::getObjectFromPath(const QUrl &url, int &status)
{
    status = PathNotFound;
    auto *object = new LocalObject;
    const QString path = localPath(url);
    if (QFileInfo::exists(path) && isUsable(path)) {
        object->from(url);
        status = PathPartial;
    }
    return object;
}

CloudObject *LocalFile::getCloudObject()
{
    return new LocalObject;
}

bool LocalFile::mkdir(CloudObject *, const QString &)
{
    notImplemented("virtual bool LocalFile::mkdir(CloudObject*, const QString&)");
    return false;
}

QUrl LocalFile::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    const QString path = QFileDialog::getOpenFileName(parent, caption, dir, filter);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QUrl LocalFile::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    const QString path = QFileDialog::getSaveFileName(parent, caption, dir, filter);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

bool LocalFile::getFile()
{
    const QString path = localPath(m_url);
    if (!isUsable(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    m_buffer = content;
    return true;
}

bool LocalFile::putFile()
{
    // The previous file stays whole unless the new content was stored in full.
    QSaveFile file(localPath(m_url));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(m_buffer) != m_buffer.size())
        return false;
    return file.commit();
}

void LocalFile::setApiData(const QString &, const QString &) {}

QString LocalFile::localPath(const QUrl &url)
{
    return QDir::toNativeSeparators(url.toLocalFile());
}

// Opening a FIFO waits for a writer, reading a device may never end: both
// would hold the host's thread. Only the file's type is looked at, from
// its metadata; nothing is opened.
bool LocalFile::isUsable(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isFile() || info.isDir())
        return true;
    setErrorString(tr("« %1 » n'est ni un fichier ni un dossier : il ne peut pas être ouvert.")
                       .arg(QDir::toNativeSeparators(path)));
    return false;
}
