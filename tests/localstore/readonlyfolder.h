// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef READONLYFOLDER_H
#define READONLYFOLDER_H

#include <QString>

// Makes a folder refuse new files while the object lives: its permissions are
// taken away and, where they do not bind (the superuser), it is marked
// immutable as well.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path);
    ~ReadOnlyFolder();

    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // False when the folder still takes new files.
    bool isReadOnly() const;

private:
    bool setImmutable(bool immutable);

    QString m_path;
    bool m_immutable = false;
    bool m_readOnly = false;
};

#endif // READONLYFOLDER_H
