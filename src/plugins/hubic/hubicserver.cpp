#include "hubicserver.h"

#include "hubicfile.h"

HubicServer::HubicServer(QObject *parent)
    : ServerInterface(parent)
{
}

HubicServer::~HubicServer() = default;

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
    OAuthHubic *flow = m_oauthFlow.signedInFlow(this, providerScheme());
    if (!flow)
        return nullptr;
    return new HubicFile(providerScheme(), flow, url);
}
