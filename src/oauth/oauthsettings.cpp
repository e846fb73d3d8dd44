// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "oauthsettings.h"

#include "oauthlogging.h"
#include "settingskeys.h"
#include "tokentext.h"

#include <QHostAddress>
#include <QSettings>

#include <limits>

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl withPath(QUrl base, const QString &path)
{
    // Trailing slashes go first: a base path "/v1/" with the path "/token" gives "/v1/token", not
    // "/v1//token". `path` has to bring its own leading slash.
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    base.setPath(basePath + path);
    return base;
}

} // namespace

OAuthSettings::OAuthSettings(const QString &scheme)
    : m_scheme(scheme)
{
}

QString OAuthSettings::key(const QString &name) const
{
    return m_scheme + QLatin1Char('/') + SettingsKeys::Group + QLatin1Char('/') + name;
}

QString OAuthSettings::text(const QString &name, const QString &builtIn) const
{
    const QString value = QSettings().value(key(name)).toString();
    return value.isEmpty() ? builtIn : value;
}

int OAuthSettings::number(const QString &name, int builtIn) const
{
    bool ok = false;
    const int value = QSettings().value(key(name)).toInt(&ok);
    // Text that is no int, zero and negative numbers all give the built-in value.
    return ok && value > 0 ? value : builtIn;
}

int OAuthSettings::milliseconds(const QString &name, int builtInSecs) const
{
    // The cap comes before the multiplication: INT_MAX / 1000 is 2147483, whose product with 1000
    // still fits, while 2147484 * 1000 would overflow.
    constexpr int LongestSecs = std::numeric_limits<int>::max() / 1000;
    return qMin(number(name, builtInSecs), LongestSecs) * 1000;
}

QUrl OAuthSettings::endpoint(const QString &name, const QString &builtInBase, const QString &path) const
{
    const QString configured = QSettings().value(key(name)).toString();
    QUrl base(builtInBase);
    if (!configured.isEmpty()) {
        const QUrl url(configured, QUrl::StrictMode);
        // A refused entry leaves the built-in base in place, and the warning names the key but not
        // the value.
        if (isAcceptableBase(url) && !hasControlCharacter(configured))
            base = url;
        else
            qCWarning(lcOAuth, "Ignored the setting %s: an https URL, or http on a loopback host, is needed.",
                      qPrintable(key(name)));
    }
    return withPath(base, path);
}

bool OAuthSettings::isAcceptableBase(const QUrl &url)
{
    // withPath() changes the path alone, so a query or fragment in the base would end up behind
    // the appended path.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}
