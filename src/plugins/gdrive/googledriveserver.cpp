#include "googledriveserver.h"

#include "googledrivebuild.h"
#include "googlefile.h"
#include "oauthgoogle.h"

#include <QPointer>

GoogleDriveServer::GoogleDriveServer(QObject *parent)
    : ServerInterface(parent)
{
}

GoogleDriveServer::~GoogleDriveServer()
{
    delete m_oauth;
}

QString GoogleDriveServer::providerScheme() const
{
    return QLatin1String(GoogleDriveBuild::scheme);
}

QString GoogleDriveServer::providerName() const
{
    return QObject::tr(GoogleDriveBuild::displayName);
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
    // The sign-in waits in a nested event loop: a call from there must not
    // start a second flow, nor a second sign-in.
    if (m_signingIn)
        return nullptr;
    m_signingIn = true;
    const QPointer<GoogleDriveServer> self(this);
    if (!m_oauth) {
        auto *oauth = new OAuthGoogle(providerScheme());
        if (!self) {
            delete oauth;
            return nullptr;
        }
        m_oauth = oauth;
    }
    const bool signedIn = m_oauth->isAuthenticated();
    if (!self)
        return nullptr;
    m_signingIn = false;
    if (!signedIn)
        return nullptr;
    return new GoogleFile(providerScheme(), m_oauth, url, nullptr);
}
