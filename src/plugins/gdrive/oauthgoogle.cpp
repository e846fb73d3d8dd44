// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "oauthgoogle.h"

#include "googledrivebuild.h"
#include "settingskeys.h"

namespace {

const QString BuiltInClientId = QStringLiteral(
    "450318627094-q3zb8wx1nmd5ty2kh0rfj6lc9epv4ua7.apps.googleusercontent.com");
const QString BuiltInClientSecret = QStringLiteral("Tq4wLx8bNe2VhK6sRj0PcZ3u");

// Google takes PKCE and gives nothing to keep beside the tokens.
BrowserSignIn::Service googleService(const GoogleDriveBuild &build)
{
    return {QStringLiteral("Google Drive"),
            QUrl(QStringLiteral("http://127.0.0.1:5479/")),
            BuiltInClientId,
            BuiltInClientSecret,
            SettingsKeys::AccountsUrl,
            SettingsKeys::DefaultGoogleAccountsUrl,
            QStringLiteral("/o/oauth2/v2/auth"),
            QStringLiteral("/o/oauth2/token"),
            QLatin1String(build.scope),
            true,
            {}};
}

} // namespace

OAuthGoogle::OAuthGoogle(const GoogleDriveBuild &build, QObject *parent)
    : BrowserSignIn(QLatin1String(build.scheme), googleService(build), parent)
{
}
