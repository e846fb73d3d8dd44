// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "oauthgoogle.h"

#include "googledrivebuild.h"
#include "oauthsettings.h"

namespace {

const QString AccountsBase = QStringLiteral("https://accounts.google.com");
const QString ApiBase = QStringLiteral("https://www.googleapis.com");

const QString BuiltInClientId =
        QStringLiteral("450318627094-q3zb8wx1nmd5ty2kh0rfj6lc9epv4ua7.apps.googleusercontent.com");
const QString BuiltInClientSecret = QStringLiteral("Tq4wLx8bNe2VhK6sRj0PcZ3u");

} // namespace

OAuthGoogle::OAuthGoogle(const QString &group, QObject *parent)
    : BrowserSignIn(group,
                    {QStringLiteral("Google Drive"), QUrl(QStringLiteral("http://127.0.0.1:5479/")),
                     BuiltInClientId, BuiltInClientSecret},
                    parent)
{
    const OAuthSettings settings(group);
    const QString accounts = QStringLiteral("accountsUrl");
    setEndpoints(settings.endpoint(accounts, AccountsBase, QStringLiteral("/o/oauth2/v2/auth")),
                 settings.endpoint(accounts, AccountsBase, QStringLiteral("/o/oauth2/token")));
    m_apiBase = settings.endpoint(QStringLiteral("apiUrl"), ApiBase, QString());
    setScopeToken(QLatin1String(GoogleDriveBuild::Scope));

    grant();
}

QUrl OAuthGoogle::apiUrl(const QString &path) const
{
    QUrl url = m_apiBase;
    url.setPath(url.path() + path);
    return url;
}
