// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "memoryfile.h"

#include "memoryobject.h"
#include "memorystore.h"

MemoryFile::MemoryFile(MemoryStore *store, const QUrl &url, QObject *parent)
    : CloudFile(QStringLiteral("mem"), url, parent)
    , m_store(store)
{
}

// Replaces a document already at the target. A missing source gives false without setting an
// error.
bool MemoryFile::copy(const QUrl &source, const QUrl &target)
{
    const auto found = m_store->files.constFind(source.path());
    if (found == m_store->files.constEnd())
        return false;
    m_store->files.insert(target.path(), *found);
    return true;
}

bool MemoryFile::remove(const QUrl &url)
{
    return m_store->files.remove(url.path()) > 0;
}

bool MemoryFile::remove(const CloudObject *object)
{
    // The path is taken before the hook runs, so the object is not used after it.
    const QString path = object->fullPath();
    m_store->runRequestHook();
    if (fail(m_store->failRemove))
        return false;
    if (m_store->files.remove(path) > 0)
        return true;
    // Takes out the folder's own path alone; entries beneath it stay in the store.
    return m_store->folders.remove(path);
}

bool MemoryFile::listObjects(const CloudObject *folder)
{
    const QString path = folder->fullPath();
    ++m_store->listings;
    m_store->runRequestHook();
    if (fail(m_store->failList))
        return false;

    QList<CloudObject *> objects;
    const auto holds = [&path](const QString &child) { return child != path && holderOf(child) == path; };
    for (const QString &child : std::as_const(m_store->folders)) {
        if (holds(child))
            objects.append(new MemoryObject(child, true, QByteArray(), m_store->modified));
    }
    for (auto it = m_store->files.cbegin(); it != m_store->files.cend(); ++it) {
        if (holds(it.key()))
            objects.append(new MemoryObject(it.key(), false, it.value(), m_store->modified));
    }
    Q_EMIT objectList(objects);
    return true;
}

// The caller gets a new object, or null with PathNotFound. Folders are looked up before documents.
CloudObject *MemoryFile::getObjectFromPath(const QUrl &url, int &status)
{
    const QString path = url.path();
    status = PathFound;
    if (m_store->isFolder(path))
        return new MemoryObject(path, true);
    const auto found = m_store->files.constFind(path);
    if (found != m_store->files.constEnd())
        return new MemoryObject(path, false, *found);
    status = PathNotFound;
    return nullptr;
}

CloudObject *MemoryFile::getCloudObject()
{
    return new MemoryObject;
}

bool MemoryFile::mkdir(CloudObject *folder, const QString &name)
{
    const QString path = childPath(folder->fullPath(), name);
    m_store->runRequestHook();
    if (fail(m_store->failMkdir))
        return false;
    m_store->folders.insert(path);
    return true;
}

bool MemoryFile::getFile()
{
    ++m_store->fetches;
    if (fail(m_store->failFetch))
        return false;
    const auto found = m_store->files.constFind(m_url.path());
    if (found == m_store->files.constEnd()) {
        // A missing document leaves the same error as a forced failure, and the buffer keeps its
        // content.
        fail(true);
        return false;
    }
    m_buffer = *found;
    return true;
}

bool MemoryFile::putFile()
{
    ++m_store->stores;
    if (fail(m_store->failStore))
        return false;
    m_store->files.insert(m_url.path(), m_buffer);
    return true;
}

QByteArray MemoryFile::buffer() const
{
    return m_buffer;
}

void MemoryFile::setBuffer(const QByteArray &content)
{
    m_buffer = content;
}

// Leaves an error on the device, as the remote back-ends do, when failing.
bool MemoryFile::fail(bool failing)
{
    // Handing the flag back lets callers set the error and branch in one condition. When false, an
    // earlier error is left as it was.
    if (failing) {
        setErrorCode(1);
        setErrorString(m_store->errorText);
    }
    return failing;
}

QString MemoryFile::holderOf(const QString &path)
{
    const QString holder = path.section(QLatin1Char('/'), 0, -2);
    return holder.isEmpty() ? QStringLiteral("/") : holder;
}

QString MemoryFile::childPath(const QString &folder, const QString &name)
{
    // The root already ends in a slash: "/" and "a" give "/a", while "/docs" and "a" give
    // "/docs/a". holderOf() undoes this.
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}
