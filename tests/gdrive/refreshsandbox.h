// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef REFRESHSANDBOX_H
#define REFRESHSANDBOX_H

#include "fakebrowser.h"
#include "testsettings.h"

#include <QString>
#include <QStringList>
#include <QUrl>

class FakeGoogle;

// Settings of a test's own, with the back-end of each scheme pointed at the
// fake Google and a refresh token stored, so that signing in is a silent
// refresh; a browser that opens nothing stands by.
class RefreshSandbox
{
public:
    RefreshSandbox(const FakeGoogle &google, const QString &scheme);
    RefreshSandbox(const FakeGoogle &google, const QStringList &schemes);
    // The same for a fake Google at that address, in another process.
    RefreshSandbox(const QUrl &googleUrl, const QString &scheme);

    FakeBrowser &browser() { return m_browser; }

private:
    static void configure(const QUrl &googleUrl, const QString &scheme);

    TestSettings m_settings;
    FakeBrowser m_browser;
};

#endif // REFRESHSANDBOX_H
