// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "remoteserver.h"

#include "browsersignin.h"

#include <QCoreApplication>
#include <QPointer>

RemoteServer::RemoteServer(const QString &scheme, const char *displayName, const QString &iconPath, QObject *parent)
    : ServerInterface(parent)
    , m_scheme(scheme)
    , m_displayName(displayName)
    , m_iconPath(iconPath)
{
}

RemoteServer::~RemoteServer()
{
    delete m_signIn;
}

QString RemoteServer::providerName() const
{
    return QCoreApplication::translate("QObject", m_displayName);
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
    return signedInFlow() ? createFile(url) : nullptr;
}

// The flow when it is signed in, else null. A sign-in under way is waited
// for, except the first one: a request made while it runs gets null. Null
// as well when the provider went away meanwhile (the host deleted it from an
// event handled during the wait).
BrowserSignIn *RemoteServer::signedInFlow()
{
    if (m_inFirstSignIn)
        return nullptr;
    if (!m_signIn)
        return firstSignIn();
    const QPointer<RemoteServer> alive(this);
    const bool signedIn = m_signIn->isAuthenticated();
    if (!alive)
        return nullptr;
    return signedIn ? m_signIn : nullptr;
}

// The one place where a flow signs in for the first time, once it is made,
// so that what a subclass overrides takes part. Deleting the provider
// during that sign-in deletes the flow, which ends it at once.
BrowserSignIn *RemoteServer::firstSignIn()
{
    const QPointer<RemoteServer> alive(this);
    m_inFirstSignIn = true;
    m_signIn = createSignIn();
    m_signIn->grant();
    if (!alive)
        return nullptr;
    m_inFirstSignIn = false;
    // A failed first sign-in is not tried again at once.
    return m_signIn->isSignedIn() ? m_signIn : nullptr;
}
