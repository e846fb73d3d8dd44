// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "o2settingsstore.h"

#include "oauthlogging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Part of the stored format: values written by earlier runs are read back
// with this exact derivation. The SHA-1 digest is read as decimal text, so
// for almost every key text the key is 0.
quint64 getHash(const QString &keyText)
{
    return QCryptographicHash::hash(keyText.toLatin1(), QCryptographicHash::Sha1).toULongLong();
}

// Makes the missing folders of the path, for the user alone.
void makeFolders(const QByteArray &path)
{
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        ::mkdir((slash < 0 ? path : path.left(slash)).constData(), 0700);
        if (slash < 0)
            return;
    }
}

// Why others could change what the folder holds, or what a folder above it
// holds; empty when they cannot.
QString foldersOpenToOthers(const QString &folder)
{
    const uid_t user = ::geteuid();
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        return QStringLiteral("the folder %1 cannot be read").arg(folder);
    for (bool first = true;; first = false) {
        struct stat status;
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return QStringLiteral("the folder %1 cannot be read").arg(path);
        if (status.st_uid != user && status.st_uid != 0)
            return QStringLiteral("the folder %1 belongs to another user").arg(path);
        // A shared folder such as /tmp is fine above: none can move ours.
        const bool othersWrite = status.st_mode & (S_IWGRP | S_IWOTH);
        if (othersWrite && (first || !(status.st_mode & S_ISVTX)))
            return QStringLiteral("others can write in the folder %1").arg(path);
        if (path == QLatin1String("/"))
            return QString();
        path = QFileInfo(path).path();
    }
}

} // namespace

O2SettingsStore::O2SettingsStore(QObject *parent)
    : QObject(parent)
{
}

O2SettingsStore::O2SettingsStore(const QString &keyText, QObject *parent)
    : O2SettingsStore(new QSettings, keyText, parent)
{
}

O2SettingsStore::O2SettingsStore(QSettings *settings, const QString &keyText, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_crypt(getHash(keyText))
{
    if (m_settings)
        m_settings->setParent(this);
}

QString O2SettingsStore::groupKey() const
{
    return m_groupKey;
}

void O2SettingsStore::setGroupKey(const QString &groupKey)
{
    if (m_groupKey == groupKey)
        return;
    m_groupKey = groupKey;
    Q_EMIT groupKeyChanged();
}

QString O2SettingsStore::value(const QString &key, const QString &defaultValue)
{
    const QString name = fullKey(key);
    if (!m_settings || !m_settings->contains(name))
        return defaultValue;
    // Tokens planted by another user would sign in to their account.
    const QString unsafe = unsafeFile(false);
    if (!unsafe.isEmpty()) {
        qCWarning(lcOAuth, "A stored sign-in token was not read: %s.", qPrintable(unsafe));
        return defaultValue;
    }
    return m_crypt.decryptToString(m_settings->value(name).toString());
}

void O2SettingsStore::setValue(const QString &key, const QString &value)
{
    if (!m_settings)
        return;
    const QString unsafe = unsafeFile(true);
    if (!unsafe.isEmpty()) {
        qCWarning(lcOAuth, "A sign-in token was not stored: %s.", qPrintable(unsafe));
        return;
    }
    m_settings->setValue(fullKey(key), m_crypt.encryptToString(value));
    m_settings->sync();
}

QString O2SettingsStore::fullKey(const QString &key) const
{
    return m_groupKey.isEmpty() ? key : m_groupKey + QLatin1Char('/') + key;
}

// The settings write a new copy and rename it over the file; that copy
// takes the file's permissions, so the file is made owner-only first. The
// file is opened without following a link, and changed through what was
// opened: a link or a file swapped in cannot be what gets narrowed.
QString O2SettingsStore::unsafeFile(bool create) const
{
    const QString fileName = m_settings->fileName();
    if (fileName.isEmpty() || !QFileInfo(fileName).isAbsolute())
        return QString(); // not kept in a file
    const QString folder = QFileInfo(fileName).absolutePath();
    if (create)
        makeFolders(QFile::encodeName(folder));
    const QString openFolders = foldersOpenToOthers(folder);
    if (!openFolders.isEmpty())
        return openFolders;

    const QByteArray path = QFile::encodeName(fileName);
    int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        if (!create)
            return QString();
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        return errno == ELOOP ? QStringLiteral("the settings file %1 is a link").arg(fileName)
                              : QStringLiteral("the settings file %1 cannot be opened").arg(fileName);
    }
    struct stat status;
    QString problem;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        problem = QStringLiteral("the settings file %1 is not a plain file").arg(fileName);
    else if (status.st_uid != ::geteuid())
        problem = QStringLiteral("the settings file %1 belongs to another user").arg(fileName);
    else if ((status.st_mode & 077) && ::fchmod(fd, 0600) != 0)
        problem = QStringLiteral("the settings file %1 cannot be kept to its owner").arg(fileName);
    ::close(fd);
    return problem;
}
