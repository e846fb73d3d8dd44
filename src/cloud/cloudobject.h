// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CLOUDOBJECT_H
#define CLOUDOBJECT_H

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// One file or folder of a storage service. A default-constructed object is
// the root folder. Back-ends derive from it and fill the fields directly.
class CloudObject
{
public:
    CloudObject();
    virtual ~CloudObject();

    // Last section of the path; empty for the root.
    virtual QString fileName() const;
    // "/"-separated path of the holding folder, "/" at the top level.
    virtual QString filePath() const;
    virtual QString fullPath() const;
    // Holding folder without its last section, "/" when nothing is left.
    virtual QString parent() const;
    virtual QString contentType() const;
    virtual quint64 bytes() const;
    virtual QDateTime lastModified() const;
    virtual bool isFolder() const;
    virtual QString etag() const;
    virtual QString id() const;
    // Makes the object denote the folder that holds it.
    virtual void cdup();
    // Makes the object denote the given child of the folder it denotes.
    virtual void cd(const CloudObject *child);

    void setFromStdPath(const QString &path);

protected:
    QString m_fileName;
    QString m_filePath;
    QString m_contentType;
    bool m_isFolder = true;
    quint64 m_bytes = 0;
    QDateTime m_lastModified;
    QString m_etag;
    QString m_id;
};

// Status reported by CloudFile::getObjectFromPath().
enum PathStatus {
    PathNotFound = 0,
    PathPartial = 1,
    PathFound = 2
};

Q_DECLARE_METATYPE(CloudObject *)
Q_DECLARE_METATYPE(QList<CloudObject *>)

#endif // CLOUDOBJECT_H
