// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef MEMORYFILE_H
#define MEMORYFILE_H

#include "cloudfile.h"

class MemoryStore;

// A back-end device over a MemoryStore, with the scheme "mem".
class MemoryFile : public CloudFile
{
    Q_OBJECT
public:
    MemoryFile(MemoryStore *store, const QUrl &url, QObject *parent = nullptr);

    using CloudFile::copy;
    // Declaring one overload hides the base class's others, which the using-declaration brings
    // back; the same goes for remove().
    bool copy(const QUrl &source, const QUrl &target) override;
    using CloudFile::remove;
    bool remove(const QUrl &url) override;
    bool remove(const CloudObject *object) override;
    bool listObjects(const CloudObject *folder) override;
    CloudObject *getObjectFromPath(const QUrl &url, int &status) override;
    CloudObject *getCloudObject() override;
    bool mkdir(CloudObject *folder, const QString &name) override;
    bool getFile() override;
    bool putFile() override;

    // Reads the device's local content directly, without moving the position.
    QByteArray buffer() const;
    void setBuffer(const QByteArray &content);

private:
    bool fail(bool failing);
    static QString holderOf(const QString &path);
    static QString childPath(const QString &folder, const QString &name);

    MemoryStore *m_store;
};

#endif // MEMORYFILE_H
