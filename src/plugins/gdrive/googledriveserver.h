#ifndef GOOGLEDRIVESERVER_H
#define GOOGLEDRIVESERVER_H

#include "oauthgoogle.h"
#include "serverinterface.h"
#include "signinholder.h"

// Storage provider for Google Drive: signs in on first use and hands out
// devices only while the sign-in holds.
class GoogleDriveServer : public ServerInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.korvanel.googleinterface")
    Q_INTERFACES(ServerInterface)

public:
    explicit GoogleDriveServer(QObject *parent = nullptr);
    ~GoogleDriveServer() override;

    QString providerScheme() const override;
    QString providerName() const override;
    QIcon providerIcon() const override;
    bool isRemote() const override;
    QString homePath() const override;
    // Null when not signed in. Asked again while the first sign-in runs
    // (the host keeps running during it), null as well.
    CloudFile *cloudFile(const QUrl &url) override;

private:
    SignInHolder<OAuthGoogle> m_oauth;
};

#endif // GOOGLEDRIVESERVER_H
