// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testhost.h"

#include <QDir>
#include <QJsonObject>
#include <QPluginLoader>

// Finds a plug-in in the folder fixed at compile time and checks its metadata, interface ID and
// class name, in that order, before creating the root object. Metadata is read without loading the
// library, so a mismatch is reported before the plug-in's code runs.
QString TestHost::pluginDirectory()
{
    return QStringLiteral(KORVANEL_PLUGIN_DIR);
}

QString TestHost::pluginPath(const QString &name)
{
    return QDir(pluginDirectory()).filePath(QStringLiteral("lib%1.so").arg(name));
}

QObject *TestHost::load(const QString &name, const QString &iid, const QString &className, QString *error)
{
    auto fail = [error](const QString &why) -> QObject * {
        // On success *error is left as it was.
        if (error)
            *error = why;
        return nullptr;
    };

    QPluginLoader loader(pluginPath(name));
    const QJsonObject metaData = loader.metaData();
    if (metaData.isEmpty())
        return fail(QStringLiteral("no plug-in metadata in %1: %2").arg(loader.fileName(), loader.errorString()));
    const QString foundIid = metaData.value(QLatin1String("IID")).toString();
    if (foundIid != iid)
        return fail(QStringLiteral("IID is %1, expected %2").arg(foundIid, iid));
    const QString foundClass = metaData.value(QLatin1String("className")).toString();
    if (foundClass != className)
        return fail(QStringLiteral("class is %1, expected %2").arg(foundClass, className));
    // The library stays loaded when the loader goes out of scope, so the returned object outlives
    // this call. Loading the same plug-in again yields the same object while it lives.
    QObject *root = loader.instance();
    if (!root)
        return fail(QStringLiteral("no instance: %1").arg(loader.errorString()));
    return root;
}
