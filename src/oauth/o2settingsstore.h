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
class O2SettingsStore : public QObject
{
    Q_OBJECT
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
    bool keepFileToOwner();

    QSettings *m_settings = nullptr;
    QString m_groupKey;
    SimpleCrypt m_crypt;
};

#endif // O2SETTINGSSTORE_H
