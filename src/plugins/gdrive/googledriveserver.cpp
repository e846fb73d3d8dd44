// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "googledriveserver.h"

#include "googledrivebuild.h"
#include "googlefile.h"
#include "oauthgoogle.h"

GoogleDriveServer::GoogleDriveServer(QObject *parent)
    : RemoteServer(QLatin1String(GoogleDriveBuild::Scheme),
                   QStringLiteral(":/icons/Google-Drive-icon.png"), parent)
{
}

QString GoogleDriveServer::providerName() const
{
    return QObject::tr(GoogleDriveBuild::DisplayName);
}

BrowserSignIn *GoogleDriveServer::createSignIn(const QString &scheme)
{
    return new OAuthGoogle(scheme);
}

CloudFile *GoogleDriveServer::createFile(BrowserSignIn *signIn, const QUrl &url)
{
    return new GoogleFile(providerScheme(), static_cast<OAuthGoogle *>(signIn), url, nullptr);
}
