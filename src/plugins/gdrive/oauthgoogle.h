// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef OAUTHGOOGLE_H
#define OAUTHGOOGLE_H

#include "browsersignin.h"

#include <QString>
#include <QUrl>

// Signs the Drive back-end in to Google and keeps its tokens in the
// encrypted token store; the browser's answer comes back to 127.0.0.1:5479.
// The constructor signs in before it returns.
class OAuthGoogle : public BrowserSignIn
{
    Q_OBJECT

public:
    // group: the provider's scheme, also the settings group of its tokens.
    explicit OAuthGoogle(const QString &group, QObject *parent = nullptr);

    // A URL on Google's API host (a setting, for tests and proxies).
    QUrl apiUrl(const QString &path) const;

private:
    QUrl m_apiBase;
};

#endif // OAUTHGOOGLE_H
