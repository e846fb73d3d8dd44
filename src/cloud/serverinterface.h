// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SERVERINTERFACE_H
#define SERVERINTERFACE_H

#include <QIcon>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtPlugin>

class CloudFile;

// What the host asks of a storage provider plug-in. The virtual operations
// below are called through the host's own copy of this declaration: their
// order is fixed.
class ServerInterface : public QObject
{
public:
    explicit ServerInterface(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ~ServerInterface() override = default;

    virtual QString providerScheme() const = 0;
    virtual QString providerName() const = 0;
    virtual QIcon providerIcon() const = 0;
    virtual bool isRemote() const = 0;
    virtual QString homePath() const = 0;
    // A new device for the URL, owned by the caller; null when the provider
    // cannot serve it (not signed in).
    virtual CloudFile *cloudFile(const QUrl &url) = 0;
};

#define ServerInterface_iid "com.tmervak.QKorvanel.FileInterface/1.0"
Q_DECLARE_INTERFACE(ServerInterface, ServerInterface_iid)

#endif // SERVERINTERFACE_H
