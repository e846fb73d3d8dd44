// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LOCALFILE_H
#define LOCALFILE_H

#include "cloudfile.h"

// Whole-file device over a file of the local file system.
class LocalFile : public CloudFile
{
    Q_OBJECT
public:
    LocalFile(const QString &scheme, const QUrl &url, QObject *parent);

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
    QUrl getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QUrl getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    bool getFile() override;
    bool putFile() override;

    // Does nothing: kept for the host, which may call it.
    void setApiData(const QString &, const QString &);

    // The local path, with native separators, of a file URL.
    static QString localPath(const QUrl &url);

private:
    // False, with the error on the device, for what exists but is neither a
    // regular file nor a folder.
    bool isUsable(const QString &path);
};

#endif // LOCALFILE_H
