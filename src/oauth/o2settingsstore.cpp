#include "o2settingsstore.h"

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

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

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
    m_settings->setValue(fullKey(key), m_crypt.encryptToString(value));
    restrictFileToOwner();
}

QString O2SettingsStore::fullKey(const QString &key) const
{
    return m_groupKey.isEmpty() ? key : m_groupKey + QLatin1Char('/') + key;
}

// The file holds tokens: it is created owner-only before the settings write
// it, and narrowed to the owner if it existed already. Later saves keep the
// permissions of the existing file.
void O2SettingsStore::restrictFileToOwner()
{
    const QString fileName = m_settings->fileName();
    if (fileName.isEmpty() || !QFileInfo(fileName).isAbsolute())
        return;
    if (!QFile::exists(fileName)) {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        QFile file(fileName);
        file.open(QIODevice::WriteOnly, ownerOnly);
    }
    m_settings->sync();
    if (QFile::exists(fileName) && QFile::permissions(fileName) != ownerOnly)
        QFile::setPermissions(fileName, ownerOnly);
}
