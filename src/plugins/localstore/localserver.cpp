// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "localserver.h"

#include "localfile.h"

#include <QDir>

LocalServer::LocalServer(QObject *parent)
    : ServerInterface(parent)
{
}

QString LocalServer::providerScheme() const
{
    return QStringLiteral("file");
}

QString LocalServer::providerName() const
{
    return tr("Fichier local");
}

QIcon LocalServer::providerIcon() const
{
    return QIcon::fromTheme(QStringLiteral("drive-harddisk"));
}

bool LocalServer::isRemote() const
{
    return false;
}

QString LocalServer::homePath() const
{
    return QDir::homePath();
}

CloudFile *LocalServer::cloudFile(const QUrl &url)
{
    return new LocalFile(providerScheme(), url, nullptr);
}
