// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "remoteserver.h"

#include "browsersignin.h"

#include <QPointer>

RemoteServer::RemoteServer(const QString &scheme, const QString &iconPath, QObject *parent)
    : ServerInterface(parent)
    , m_scheme(scheme)
    , m_iconPath(iconPath)
{
}

RemoteServer::~RemoteServer()
{
    delete m_signIn;
}

QString RemoteServer::providerScheme() const
{
    return m_scheme;
}

QIcon RemoteServer::providerIcon() const
{
    return QIcon(m_iconPath);
}

bool RemoteServer::isRemote() const
{
    return true;
}

QString RemoteServer::homePath() const
{
    return QString();
}

CloudFile *RemoteServer::cloudFile(const QUrl &url)
{
    BrowserSignIn *signIn = signedInFlow();
    return signIn ? createFile(signIn, url) : nullptr;
}

// The flow when it is signed in, else null. A sign-in under way is waited
// for, except the first one: a request made while the flow is being made
// gets null. Null as well when the provider went away meanwhile (the host
// deleted it from an event handled during the wait).
BrowserSignIn *RemoteServer::signedInFlow()
{
    const QPointer<RemoteServer> alive(this);
    if (!m_signIn) {
        if (m_creating)
            return nullptr;
        m_creating = true;
        BrowserSignIn *signIn = nullptr;
        {
            // Gone before the flow's constructor returns, it ends that
            // sign-in at once.
            const BrowserSignIn::OwnerScope owner(this);
            signIn = createSignIn(m_scheme);
        }
        if (!alive) {
            delete signIn;
            return nullptr;
        }
        m_creating = false;
        m_signIn = signIn;
        // It has just signed in: a failed first sign-in is not tried again
        // at once.
        return signIn->isSignedIn() ? signIn : nullptr;
    }
    const bool signedIn = m_signIn->isAuthenticated();
    if (!alive)
        return nullptr;
    return signedIn ? m_signIn : nullptr;
}
