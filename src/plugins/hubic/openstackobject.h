// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef OPENSTACKOBJECT_H
#define OPENSTACKOBJECT_H

#include "cloudobject.h"

class QJsonObject;
class QNetworkReply;
class QUrl;

// An object or folder of the object-storage container. The container is
// flat: a folder is a marker object of type "application/directory" and the
// "/" characters of a name place it in the folder tree. A default object is
// the root folder.
class OpenStackObject : public CloudObject
{
public:
    OpenStackObject();
    ~OpenStackObject() override;

    // Fills the object from one entry of a JSON container listing.
    void from(const QJsonObject &entry);
    // Fills the object from the URL asked for and the headers of its HEAD reply.
    void from(const QUrl &url, const QNetworkReply *reply);

    static bool isDirectoryType(const QString &contentType);
    static const QString DirectoryType;
};

#endif // OPENSTACKOBJECT_H
