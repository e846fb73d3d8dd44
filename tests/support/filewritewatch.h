// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FILEWRITEWATCH_H
#define FILEWRITEWATCH_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Sees every write() of this process, whatever the thread, into a file of a
// folder, and records the file's permissions at that very moment. Files
// written before they get a name (O_TMPFILE) are seen too, which no
// watching of the folder from outside can do.
//
// A test that links it takes over the C library's write(): the other
// calls go on unchanged.
class FileWriteWatch
{
public:
    struct Write
    {
        QString path;      // as the system names the open file
        unsigned mode = 0; // permission bits, as stat() gives them
        QByteArray data;
    };

    explicit FileWriteWatch(const QString &folder);
    ~FileWriteWatch();

    FileWriteWatch(const FileWriteWatch &) = delete;
    FileWriteWatch &operator=(const FileWriteWatch &) = delete;

    QList<Write> writes() const;
    // The writes of data holding `marker`.
    QList<Write> writesHolding(const QByteArray &marker) const;
    // Those of them into a file that others than its owner could access
    // then, as "path (mode)".
    QStringList writesOpenToOthers(const QByteArray &marker) const;

    // The permission bits of a file now; 0 when there is none.
    static unsigned modeOf(const QString &fileName);
};

#endif // FILEWRITEWATCH_H
