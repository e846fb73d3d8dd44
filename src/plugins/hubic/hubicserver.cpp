// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "hubicserver.h"

#include "hubicfile.h"

HubicServer::HubicServer(QObject *parent)
    : RemoteServerOf(QStringLiteral("hubic"), QT_TRANSLATE_NOOP("QObject", "Cloud HubiC"),
                     QStringLiteral(":/icons/hubic_32px.png"), parent)
{
}

OAuthHubic *HubicServer::createFlow()
{
    return new OAuthHubic(providerScheme());
}

CloudFile *HubicServer::createFile(OAuthHubic *flow, const QUrl &url)
{
    return new HubicFile(providerScheme(), flow, url);
}
