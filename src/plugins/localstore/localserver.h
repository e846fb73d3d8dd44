// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LOCALSERVER_H
#define LOCALSERVER_H

#include "serverinterface.h"

// Storage provider for the local file system.
class LocalServer : public ServerInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.korvanel.fileinterface")
    Q_INTERFACES(ServerInterface)
public:
    explicit LocalServer(QObject *parent = nullptr);

    QString providerScheme() const override;
    QString providerName() const override;
    QIcon providerIcon() const override;
    bool isRemote() const override;
    QString homePath() const override;
    CloudFile *cloudFile(const QUrl &url) override;
};

#endif // LOCALSERVER_H
