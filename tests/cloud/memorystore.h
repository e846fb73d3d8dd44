// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef MEMORYSTORE_H
#define MEMORYSTORE_H

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

// The storage space of MemoryFile: files and folders by full path, with
// counts of what the devices asked of it and switches that make the next
// operations fail.
class MemoryStore
{
public:
    QMap<QString, QByteArray> files;
    // Full paths of the folders; the root "/" always exists.
    QSet<QString> folders;

    // The modification time that listings give every entry.
    QDateTime modified;

    int fetches = 0;
    int stores = 0;
    int listings = 0;

    bool failFetch = false;
    bool failStore = false;
    bool failList = false;
    bool failMkdir = false;
    bool failRemove = false;
    QString errorText = QStringLiteral("simulated failure");

    // Runs inside every listing, creation and removal, where a remote
    // back-end waits for its reply and events are handled; not again from
    // inside itself.
    std::function<void()> duringRequest;

    bool isFolder(const QString &path) const;
    void runRequestHook();

private:
    bool m_inRequestHook = false;
};

#endif // MEMORYSTORE_H
