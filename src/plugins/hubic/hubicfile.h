// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef HUBICFILE_H
#define HUBICFILE_H

#include "remotecloudfile.h"

#include <QList>
#include <QPair>
#include <QString>

class OAuthHubic;

// A file of the hubiC object storage, in the container "default": the
// whole-file device of the storage framework, with its remote operations
// carried out as object-storage requests. Each request first asks the
// sign-in flow for the current endpoint and storage token (see
// renewCredentials()).
class HubicFile : public RemoteCloudFile
{
    Q_OBJECT

public:
    HubicFile(const QString &scheme, OAuthHubic *flow, const QUrl &url);
    ~HubicFile() override;

    using CloudFile::copy;
    bool copy(const QUrl &source, const QUrl &target) override;
    using CloudFile::remove;
    bool remove(const QUrl &url) override;
    bool remove(const CloudObject *object) override;
    using CloudFile::rename;
    bool rename(const QUrl &source, const QUrl &target) override;
    bool listObjects(const CloudObject *folder) override;
    CloudObject *getObjectFromPath(const QUrl &url, int &status) override;
    CloudObject *getCloudObject() override;
    bool mkdir(CloudObject *folder, const QString &name) override;
    bool getFile() override;
    bool putFile() override;

private:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // Signs in (which may wait), then sends the request for the object at
    // the path.
    Reply requestObject(const QByteArray &verb, const QString &path, const Headers &headers, const QByteArray &body,
                        Progress progress, const char *failurePrefix);
    StepOutcome renewCredentials();
    // The flow given to the constructor; null once it is gone.
    OAuthHubic *flow() const;
    QNetworkRequest storageRequest(const QUrl &url, const Headers &headers = Headers()) const;
    void refuseName(const QString &path);

    QString m_storageEndpoint;
    QString m_storageToken;
};

#endif // HUBICFILE_H
