// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef REMOTESERVER_H
#define REMOTESERVER_H

#include "serverinterface.h"

class BrowserSignIn;

// A storage provider reached over HTTP behind a browser sign-in. The flow is
// made at the first request for a device and signed in there, then kept and
// asked again at each request; every device shares it, so no device may
// outlive the provider. A provider says what differs through the hooks of
// RemoteServerOf.
class RemoteServer : public ServerInterface
{
    Q_OBJECT
    Q_INTERFACES(ServerInterface)
public:
    ~RemoteServer() override;

    QString providerName() const override;
    QString providerScheme() const override;
    QIcon providerIcon() const override;
    bool isRemote() const override;
    QString homePath() const override;
    // Null when not signed in. Asked again while the first sign-in runs
    // (the host keeps running during it), null as well.
    CloudFile *cloudFile(const QUrl &url) override;

protected:
    // displayName: the name the user sees, marked with
    // QT_TRANSLATE_NOOP("QObject", ...) and translated when asked for.
    RemoteServer(const QString &scheme, const char *displayName, const QString &iconPath, QObject *parent);

private:
    template<typename Flow>
    friend class RemoteServerOf;

    // A new flow, parented to nothing, that has not signed in.
    virtual BrowserSignIn *createSignIn() = 0;
    // A new device for the URL over the flow, signed in.
    virtual CloudFile *createFile(const QUrl &url) = 0;

    BrowserSignIn *signedInFlow();
    BrowserSignIn *firstSignIn();

    const QString m_scheme;
    const char *const m_displayName;
    const QString m_iconPath;
    BrowserSignIn *m_signIn = nullptr;
    bool m_inFirstSignIn = false;
};

// The provider of a service whose flow is a Flow: its hooks get the flow
// with its own type.
template<typename Flow>
class RemoteServerOf : public RemoteServer
{
protected:
    using RemoteServer::RemoteServer;

    // A new flow, parented to nothing; the provider signs it in.
    virtual Flow *createFlow() = 0;
    // A new device for the URL over the signed-in flow.
    virtual CloudFile *createFile(Flow *flow, const QUrl &url) = 0;

private:
    BrowserSignIn *createSignIn() final { return m_flow = createFlow(); }
    CloudFile *createFile(const QUrl &url) final { return createFile(m_flow, url); }

    Flow *m_flow = nullptr; // the flow that the base owns
};

#endif // REMOTESERVER_H
