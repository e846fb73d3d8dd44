// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef GOOGLEDRIVESERVER_H
#define GOOGLEDRIVESERVER_H

#include "remoteserver.h"

// Storage provider for Google Drive: gdriveapp and gdrivefiles are this
// class over the two builds of the back-end, told apart by their scheme.
class GoogleDriveServer : public RemoteServer
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.korvanel.googleinterface")
    Q_INTERFACES(ServerInterface)

public:
    explicit GoogleDriveServer(QObject *parent = nullptr);

    QString providerName() const override;

protected:
    // The flow's settings group is the scheme, so both builds keep their
    // own sign-in.
    BrowserSignIn *createSignIn(const QString &scheme) override;
    CloudFile *createFile(BrowserSignIn *signIn, const QUrl &url) override;
};

#endif // GOOGLEDRIVESERVER_H
