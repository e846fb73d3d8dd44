// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef GOOGLEFILE_H
#define GOOGLEFILE_H

#include "remotecloudfile.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

struct GoogleDriveBuild;
class QJsonObject;
class GoogleFileObject;
class QNetworkRequest;

// The Drive back-end's file device. Drive names files by identifier, the
// device's URLs by path: every operation first resolves the paths it is
// given, one listing request per path component. The build says which
// space of the drive it works in.
class GoogleFile : public RemoteCloudFile
{
    Q_OBJECT

public:
    GoogleFile(const GoogleDriveBuild &build, BrowserSignIn *signIn, const QUrl &url, QObject *parent = nullptr);
    ~GoogleFile() override;

    // Runs a Drive search; new objects, owned by the caller, are appended.
    bool listObjects(const QString &query, QList<CloudObject *> &objects);
    bool listObjects(const CloudObject *folder) override;
    CloudObject *getObjectFromPath(const QUrl &url, int &status) override;
    CloudObject *getCloudObject() override;

    bool getFile() override;
    bool putFile() override;
    bool mkdir(CloudObject *folder, const QString &name) override;
    using CloudFile::copy;
    bool copy(const QUrl &source, const QUrl &target) override;
    using CloudFile::rename;
    bool rename(const QUrl &source, const QUrl &target) override;
    using CloudFile::remove;
    bool remove(const QUrl &url) override;
    bool remove(const CloudObject *object) override;

    // A text as a string literal of the Drive search syntax.
    static QString quoted(const QString &text);

private:
    // A request to Google's API host carrying the access token.
    QNetworkRequest driveRequest(const QUrl &url) const;
    QUrl filesUrl(const QString &path = QString()) const;
    QUrl uploadUrl(const QString &path = QString()) const;
    // The upload of the buffer as a new file in the folder, or over a file.
    Request creation(const QString &folderId) const;
    Request update(const QString &id) const;

    // A copy or a rename: the source, and where it lands (the folder named
    // by the target URL, and the file already there, if any).
    struct Move
    {
        std::unique_ptr<CloudObject> source;
        QString sourceFolder;
        QString folderId;
        QString existingId;
        QString name;
    };
    bool resolveMove(const QUrl &source, const QUrl &target, Move *move);
    bool removeId(const QString &id);
    Reply sendJson(const QByteArray &verb, QNetworkRequest request, const QJsonObject &json, const char *signature);

    GoogleFileObject *newObject() const;

    const GoogleDriveBuild &m_build;
    // Google's API host: the setting ApiUrl (settingskeys.h), for tests and
    // proxies.
    const QUrl m_apiBase;
    QString m_fileId;
};

#endif // GOOGLEFILE_H
