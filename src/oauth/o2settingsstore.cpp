// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "o2settingsstore.h"

#include "oauthlogging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// Part of the stored format: values written by earlier runs are read back
// with this exact derivation. The SHA-1 digest is read as decimal text, so
// for almost every key text the key is 0.
quint64 getHash(const QString &keyText)
{
    return QCryptographicHash::hash(keyText.toLatin1(), QCryptographicHash::Sha1).toULongLong();
}

constexpr QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions OthersAccess = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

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
    return m_crypt.decryptToString(m_settings->value(name).toString());
}

void O2SettingsStore::setValue(const QString &key, const QString &value)
{
    if (!m_settings)
        return;
    if (!keepFileToOwner()) {
        qCWarning(lcOAuth, "A sign-in token was not stored: the settings file %s cannot be kept to its owner.",
                  qPrintable(m_settings->fileName()));
        return;
    }
    m_settings->setValue(fullKey(key), m_crypt.encryptToString(value));
    m_settings->sync();
}

QString O2SettingsStore::fullKey(const QString &key) const
{
    return m_groupKey.isEmpty() ? key : m_groupKey + QLatin1Char('/') + key;
}

// The file holds tokens: it must be the owner's alone before they go in.
// The settings write a new copy and rename it over the file, and that copy
// takes the file's permissions, so the file is created owner-only when
// missing and narrowed when others may read it.
bool O2SettingsStore::keepFileToOwner()
{
    const QString fileName = m_settings->fileName();
    if (fileName.isEmpty() || !QFileInfo(fileName).isAbsolute())
        return true; // not kept in a file
    if (!QFileInfo::exists(fileName)) {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        QFile file(fileName);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnly))
            return true;
        if (!QFileInfo::exists(fileName))
            return false;
    }
    return !(QFile::permissions(fileName) & OthersAccess) || QFile::setPermissions(fileName, OwnerOnly);
}
