#include "hubicserver.h"

#include "hubicfile.h"
#include "oauthhubic.h"

#include <QPointer>

HubicServer::HubicServer(QObject *parent)
    : ServerInterface(parent)
{
}

HubicServer::~HubicServer()
{
    delete oauthFlow;
}

QString HubicServer::providerScheme() const
{
    return QStringLiteral("hubic");
}

QString HubicServer::providerName() const
{
    return tr("Cloud HubiC");
}

QIcon HubicServer::providerIcon() const
{
    return QIcon(QStringLiteral(":/icons/hubic_32px.png"));
}

bool HubicServer::isRemote() const
{
    return true;
}

QString HubicServer::homePath() const
{
    return QString();
}

CloudFile *HubicServer::cloudFile(const QUrl &url)
{
    bool signedIn = false;
    if (!oauthFlow) {
        // Asked again from an event handled while the first sign-in runs:
        // that sign-in is not over, and one flow is enough.
        if (m_creatingFlow)
            return nullptr;
        m_creatingFlow = true;
        QPointer<HubicServer> alive(this);
        auto *flow = new OAuthHubic(providerScheme());
        if (!alive) {
            delete flow;
            return nullptr;
        }
        m_creatingFlow = false;
        oauthFlow = flow;
        // The flow has just signed in: no second sign-in right after a
        // failed one.
        signedIn = flow->isSignedIn();
    } else {
        signedIn = oauthFlow->isAuthenticated();
    }
    if (!signedIn)
        return nullptr;
    return new HubicFile(providerScheme(), oauthFlow, url);
}
