// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef OAUTHSETTINGS_H
#define OAUTHSETTINGS_H

#include <QString>
#include <QUrl>

// Reads the plain settings of a provider, "<scheme>/oauth/<name>", whose
// defaults are the built-in values; settingskeys.h lists them. They are only
// read, never written back, and never logged.
class OAuthSettings
{
public:
    explicit OAuthSettings(const QString &scheme);

    QString key(const QString &name) const;

    // The entry's text; the built-in value when it is absent or empty.
    QString text(const QString &name, const QString &builtIn) const;
    int number(const QString &name, int builtIn) const;
    // A duration entry given in seconds, as milliseconds that fit in an int.
    int milliseconds(const QString &name, int builtInSecs) const;

    // A service's base URL with `path` appended. The entry must be an https
    // URL, or an http one on a loopback host; otherwise the built-in base is
    // used.
    QUrl endpoint(const QString &name, const QString &builtInBase, const QString &path) const;

    static bool isAcceptableBase(const QUrl &url);

private:
    QString m_scheme;
};

#endif // OAUTHSETTINGS_H
