#ifndef GOOGLEDRIVESERVER_H
#define GOOGLEDRIVESERVER_H

#include "serverinterface.h"

class OAuthGoogle;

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
    // Null when not signed in, and while a sign-in is under way: the host
    // keeps running during it and may ask again.
    CloudFile *cloudFile(const QUrl &url) override;

private:
    OAuthGoogle *m_oauth = nullptr;
    bool m_signingIn = false;
};

#endif // GOOGLEDRIVESERVER_H
