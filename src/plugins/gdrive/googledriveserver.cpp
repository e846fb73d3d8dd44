#include "googledriveserver.h"

#include "googledrivebuild.h"
#include "googlefile.h"

GoogleDriveServer::GoogleDriveServer(QObject *parent)
    : ServerInterface(parent)
{
}

GoogleDriveServer::~GoogleDriveServer() = default;

QString GoogleDriveServer::providerScheme() const
{
    return QLatin1String(GoogleDriveBuild::Scheme);
}

QString GoogleDriveServer::providerName() const
{
    return QObject::tr(GoogleDriveBuild::DisplayName);
}

QIcon GoogleDriveServer::providerIcon() const
{
    return QIcon(QStringLiteral(":/icons/Google-Drive-icon.png"));
}

bool GoogleDriveServer::isRemote() const
{
    return true;
}

QString GoogleDriveServer::homePath() const
{
    return QString();
}

CloudFile *GoogleDriveServer::cloudFile(const QUrl &url)
{
    OAuthGoogle *oauth = m_oauth.signedInFlow(this, providerScheme());
    if (!oauth)
        return nullptr;
    return new GoogleFile(providerScheme(), oauth, url, nullptr);
}
