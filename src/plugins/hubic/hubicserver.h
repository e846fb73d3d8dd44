#ifndef HUBICSERVER_H
#define HUBICSERVER_H

#include "oauthhubic.h"
#include "serverinterface.h"
#include "signinholder.h"

// Storage provider for the hubiC object storage. It signs in at the first
// request for a file device; every device shares its one sign-in flow, so
// no device may outlive the provider.
class HubicServer : public ServerInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.korvanel.hubicinterface")
    Q_INTERFACES(ServerInterface)
public:
    explicit HubicServer(QObject *parent = nullptr);
    ~HubicServer() override;

    QString providerScheme() const override;
    QString providerName() const override;
    QIcon providerIcon() const override;
    bool isRemote() const override;
    QString homePath() const override;
    // Null when not signed in. Asked again while the first sign-in runs
    // (the host keeps running during it), null as well.
    CloudFile *cloudFile(const QUrl &url) override;

private:
    SignInHolder<OAuthHubic> m_oauthFlow;
};

#endif // HUBICSERVER_H
