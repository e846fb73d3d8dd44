// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef REMOTESERVER_H
#define REMOTESERVER_H

#include "serverinterface.h"

class BrowserSignIn;

// A storage provider reached over HTTP behind a browser sign-in. The flow is
// made at the first request for a device (its constructor signs in), then
// kept and asked again at each request; every device shares it, so no device
// may outlive the provider. A provider says what differs through the two
// factory hooks.
class RemoteServer : public ServerInterface
{
    Q_OBJECT
    Q_INTERFACES(ServerInterface)
public:
    ~RemoteServer() override;

    QString providerScheme() const override;
    QIcon providerIcon() const override;
    bool isRemote() const override;
    QString homePath() const override;
    // Null when not signed in. Asked again while the first sign-in runs
    // (the host keeps running during it), null as well.
    CloudFile *cloudFile(const QUrl &url) override;

protected:
    RemoteServer(const QString &scheme, const QString &iconPath, QObject *parent);

    // A new flow, parented to nothing; it signs in from its constructor.
    virtual BrowserSignIn *createSignIn(const QString &scheme) = 0;
    // A new device for the URL over the signed-in flow that createSignIn made.
    virtual CloudFile *createFile(BrowserSignIn *signIn, const QUrl &url) = 0;

private:
    BrowserSignIn *signedInFlow();

    const QString m_scheme;
    const QString m_iconPath;
    BrowserSignIn *m_signIn = nullptr;
    bool m_creating = false;
};

#endif // REMOTESERVER_H
