#include "memorystore.h"

bool MemoryStore::isFolder(const QString &path) const
{
    return path == QLatin1String("/") || folders.contains(path);
}

void MemoryStore::runRequestHook() const
{
    if (duringRequest)
        duringRequest();
}
