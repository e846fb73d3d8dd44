// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SETTINGSKEYS_H
#define SETTINGSKEYS_H

#include <QLatin1String>

// Every entry that the storage plug-ins read or write in the host
// application's default settings (QSettings()), with its default, unit and
// meaning. <scheme> is the provider's scheme: "gdapp" (gdriveapp), "gdrive"
// (gdrivefiles) or "hubic" (hubicstore).
//
// Plain entries, "<scheme>/oauth/<name>", read through OAuthSettings: they
// are only read, never written, and never logged. An absent or empty entry
// gives the default, and so does one that is unusable as it stands (a number
// that is not a whole number above 0, a base URL other than https or http
// on a loopback host). Durations are whole seconds, capped at what an int
// holds in milliseconds (about 24 days).
//
// Token-store entries, "<scheme><suffix>": the sign-ins write and read them
// encrypted through O2SettingsStore, so that earlier runs' tokens read back.
namespace SettingsKeys {

// The group of the plain entries under the scheme.
inline constexpr QLatin1String Group("oauth");

// The OAuth client's identifier and secret. Default: the built-in client of
// the service (oauthgoogle.cpp, oauthhubic.cpp).
inline constexpr QLatin1String ClientId("clientId");
inline constexpr QLatin1String ClientSecret("clientSecret");

// The text from which the token store derives its cipher key. Default: the
// built-in text, which keeps the tokens of earlier runs readable.
inline constexpr QLatin1String KeyText("keyText");
inline constexpr QLatin1String DefaultKeyText("K27R41T08W63");

// Seconds after which a sign-in that has not ended fails. Default 300.
inline constexpr QLatin1String SignInTimeLimit("signInTimeLimit");
inline constexpr int DefaultSignInTimeLimitSecs = 300;

// Seconds after which a request to the storage service that has neither
// sent nor received a byte fails; also the span over which a request must
// move RemoteCloudFile::DefaultMinimumTransferRate bytes a second on average, sent
// and received together, or fail the same way. Default 120.
inline constexpr QLatin1String TransferTimeLimit("transferTimeLimit");
inline constexpr int DefaultTransferTimeLimitSecs = 120;

// Base URL of Google's accounts host, where the Drive sign-in goes.
inline constexpr QLatin1String AccountsUrl("accountsUrl");
inline constexpr QLatin1String DefaultGoogleAccountsUrl("https://accounts.google.com");

// Base URL of the service's API host: Drive's file requests, or hubiC's
// sign-in and storage credentials.
inline constexpr QLatin1String ApiUrl("apiUrl");
inline constexpr QLatin1String DefaultGoogleApiUrl("https://www.googleapis.com");
inline constexpr QLatin1String DefaultHubicApiUrl("https://api.hubic.com");

// Token-store suffixes. The access token and the refresh token, as the last
// sign-in left them; the access token's expiry in decimal seconds since the
// epoch, empty when unknown (written, never read: every run signs in again).
inline constexpr QLatin1String AccessToken("/token");
inline constexpr QLatin1String RefreshToken("/refreshtoken");
inline constexpr QLatin1String Expires("/expires");
// hubiC's token type, as its token reply names it: "hubictoken_type", with
// no slash, as earlier runs stored it. Written, never read.
inline constexpr QLatin1String TokenType("token_type");

} // namespace SettingsKeys

#endif // SETTINGSKEYS_H
