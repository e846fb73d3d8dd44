// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "hubicserver.h"

#include "hubicfile.h"
#include "oauthhubic.h"

HubicServer::HubicServer(QObject *parent)
    : RemoteServer(QStringLiteral("hubic"), QStringLiteral(":/icons/hubic_32px.png"), parent)
{
}

QString HubicServer::providerName() const
{
    return tr("Cloud HubiC");
}

BrowserSignIn *HubicServer::createSignIn(const QString &scheme)
{
    return new OAuthHubic(scheme);
}

CloudFile *HubicServer::createFile(BrowserSignIn *signIn, const QUrl &url)
{
    return new HubicFile(providerScheme(), static_cast<OAuthHubic *>(signIn), url);
}
