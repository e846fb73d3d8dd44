// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "googledriveserver.h"

#include "googledrivebuild.h"
#include "googlefile.h"

// Each plug-in compiles this file with the name of its build.
GoogleDriveServer::GoogleDriveServer(QObject *parent)
    : RemoteServerOf(QLatin1String(KORVANEL_GDRIVE_BUILD.scheme), KORVANEL_GDRIVE_BUILD.displayName,
                     QStringLiteral(":/icons/Google-Drive-icon.png"), parent)
    , m_build(KORVANEL_GDRIVE_BUILD)
{
}

OAuthGoogle *GoogleDriveServer::createFlow()
{
    return new OAuthGoogle(m_build);
}

CloudFile *GoogleDriveServer::createFile(OAuthGoogle *flow, const QUrl &url)
{
    return new GoogleFile(m_build, flow, url, nullptr);
}
