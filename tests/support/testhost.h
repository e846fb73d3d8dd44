// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef TESTHOST_H
#define TESTHOST_H

#include <QObject>
#include <QString>

// Stands in for the host application: loads a staged plug-in the way the host
// does, checks its metadata and hands out its root object.
class TestHost
{
public:
    static QString pluginDirectory();
    static QString pluginPath(const QString &name);

    // Root object of lib<name>.so, or null with the reason in *error.
    static QObject *load(const QString &name, const QString &iid, const QString &className, QString *error = nullptr);

    template<class Interface>
    static Interface *loadAs(const QString &name, const QString &iid, const QString &className,
                             QString *error = nullptr)
    {
        return qobject_cast<Interface *>(load(name, iid, className, error));
    }
};

#endif // TESTHOST_H
