// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "readonlyfolder.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Blocks new files in a folder for as long as an object lives, and finds out by trial whether that
// worked. The constructor drops the write permissions, sets the immutable flag if a probe file
// still gets in, then probes again for the final answer. The destructor undoes this.
const QFile::Permissions ReadAndEnter = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                        | QFile::ReadOther | QFile::ExeOther;

bool takesNewFiles(const QString &folder)
{
    QFile probe(QDir(folder).filePath(QStringLiteral(".probe")));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString &path)
    : m_path(path)
{
    QFile::setPermissions(m_path, ReadAndEnter);
    if (takesNewFiles(m_path))
        m_immutable = setImmutable(true);
    m_readOnly = !takesNewFiles(m_path);
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    // The flag has to go first: while it is set, Linux refuses to change the folder's permissions,
    // so the owner's write bit could not be restored.
    if (m_immutable)
        setImmutable(false);
    QFile::setPermissions(m_path, ReadAndEnter | QFile::WriteOwner);
}

bool ReadOnlyFolder::isReadOnly() const
{
    return m_readOnly;
}

bool ReadOnlyFolder::setImmutable(bool immutable)
{
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    // Reading the current flags first keeps the folder's other flags when the set is written back.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}
