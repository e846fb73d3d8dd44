// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef O2SETTINGSSTORE_H
#define O2SETTINGSSTORE_H

#include "simplecrypt.h"

#include <QObject>
#include <QString>

class QSettings;

// Key/value store of the sign-in flows: every value is kept in the
// application settings as the base64 text of its cipher text.
//
// The cipher only hides the values from a glance, so the settings file must
// be the user's alone: values are stored and read only while the file is no
// link, is the user's with no access for others (narrowed, or created so),
// and its folder and those above cannot be changed by others (a folder above
// that all may write, such as /tmp, only with its sticky bit). Otherwise a
// value is not stored, a stored one reads as the default, and a warning
// tells why.
class O2SettingsStore : public QObject
{
    Q_OBJECT
    // Kept for the host, which may set it; the plug-ins give full keys.
    Q_PROPERTY(QString groupKey READ groupKey WRITE setGroupKey NOTIFY groupKeyChanged)

public:
    explicit O2SettingsStore(QObject *parent = nullptr);
    // Uses the application's default settings.
    explicit O2SettingsStore(const QString &keyText, QObject *parent = nullptr);
    // Adopts settings: the store becomes its parent and deletes it.
    O2SettingsStore(QSettings *settings, const QString &keyText, QObject *parent = nullptr);

    QString groupKey() const;
    void setGroupKey(const QString &groupKey);

    QString value(const QString &key, const QString &defaultValue = QString());
    void setValue(const QString &key, const QString &value);

Q_SIGNALS:
    void groupKeyChanged();

private:
    QString fullKey(const QString &key) const;
    // Why the settings file cannot hold tokens; empty when it can. Makes
    // the file, owner-only, when `create` and it is missing.
    QString unsafeFile(bool create) const;

    QSettings *m_settings = nullptr;
    QString m_groupKey;
    SimpleCrypt m_crypt;
};

#endif // O2SETTINGSSTORE_H
