// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "refreshsandbox.h"

#include "fakegoogle.h"
#include "o2settingsstore.h"

// The one scheme becomes a list of one for the next constructor. Whichever way in is taken, the
// browser is set to ignore first, then configure() runs once per scheme.
RefreshSandbox::RefreshSandbox(const FakeGoogle &google, const QString &scheme)
    : RefreshSandbox(google, QStringList{scheme})
{
}

RefreshSandbox::RefreshSandbox(const FakeGoogle &google, const QStringList &schemes)
{
    m_browser.setBehaviour(FakeBrowser::Ignore);
    for (const QString &scheme : schemes)
        configure(google.baseUrl(), scheme);
}

RefreshSandbox::RefreshSandbox(const QUrl &googleUrl, const QString &scheme)
{
    m_browser.setBehaviour(FakeBrowser::Ignore);
    configure(googleUrl, scheme);
}

// m_settings is built before a constructor's body runs, so these writes find the test's settings
// in place.
void RefreshSandbox::configure(const QUrl &googleUrl, const QString &scheme)
{
    FakeGoogle::configure(googleUrl, scheme);
    // Stored under the scheme's own group, so two schemes keep separate tokens.
    O2SettingsStore(QStringLiteral("K27R41T08W63"))
        .setValue(scheme + QLatin1String("/refreshtoken"), FakeOAuthServer::EarlierRefreshToken);
}
