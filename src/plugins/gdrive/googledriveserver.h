// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef GOOGLEDRIVESERVER_H
#define GOOGLEDRIVESERVER_H

#include "oauthgoogle.h"
#include "remoteserver.h"

struct GoogleDriveBuild;

// Storage provider for Google Drive: gdriveapp and gdrivefiles are this
// class over the one back-end, each plug-in giving its build
// (googledrivebuild.h).
class GoogleDriveServer : public RemoteServerOf<OAuthGoogle>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.korvanel.googleinterface")
    Q_INTERFACES(ServerInterface)

public:
    explicit GoogleDriveServer(QObject *parent = nullptr);

protected:
    // The flow's settings group is the scheme, so both builds keep their
    // own sign-in.
    OAuthGoogle *createFlow() override;
    CloudFile *createFile(OAuthGoogle *flow, const QUrl &url) override;

private:
    const GoogleDriveBuild &m_build;
};

#endif // GOOGLEDRIVESERVER_H
