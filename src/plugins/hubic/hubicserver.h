// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef HUBICSERVER_H
#define HUBICSERVER_H

#include "oauthhubic.h"
#include "remoteserver.h"

// Storage provider for the hubiC object storage.
class HubicServer : public RemoteServerOf<OAuthHubic>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.korvanel.hubicinterface")
    Q_INTERFACES(ServerInterface)
public:
    explicit HubicServer(QObject *parent = nullptr);

protected:
    OAuthHubic *createFlow() override;
    // Its devices reach the object store with the endpoint and token that
    // the flow's credentials step gives.
    CloudFile *createFile(OAuthHubic *flow, const QUrl &url) override;
};

#endif // HUBICSERVER_H
