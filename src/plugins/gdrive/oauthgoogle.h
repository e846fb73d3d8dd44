// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef OAUTHGOOGLE_H
#define OAUTHGOOGLE_H

#include "browsersignin.h"

struct GoogleDriveBuild;

// Signs the Drive back-end in to Google and keeps its tokens in the
// encrypted token store; the browser's answer comes back to 127.0.0.1:5479.
// The sign-in itself is the shared one: Google needs no step of its own.
class OAuthGoogle : public BrowserSignIn
{
    Q_OBJECT

public:
    // The build gives the scheme (the settings group of the tokens) and
    // the scope.
    explicit OAuthGoogle(const GoogleDriveBuild &build, QObject *parent = nullptr);
};

#endif // OAUTHGOOGLE_H
