// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef GOOGLEFILEOBJECT_H
#define GOOGLEFILEOBJECT_H

#include "cloudobject.h"

#include <QList>
#include <QString>

class QJsonObject;

// A Drive file or folder: a storage object that also knows its Drive
// identifier and the identifiers of its ancestor folders.
class GoogleFileObject : public CloudObject
{
public:
    // The top folder of a build's space (GoogleDriveBuild::rootId).
    explicit GoogleFileObject(const QString &rootId);

    // The identifier of the folder that holds the object.
    QString parent() const override;
    void cdup() override;
    void cd(const CloudObject *child) override;

    // Ancestor identifiers from the root of the space down, nearest last.
    void setParents(const QList<QString> &parents);
    QList<QString> parents() const { return m_parents; }

    // Fills the object from a Drive file resource.
    void from(const QJsonObject &file);

private:
    QList<QString> m_parents;
};

#endif // GOOGLEFILEOBJECT_H
