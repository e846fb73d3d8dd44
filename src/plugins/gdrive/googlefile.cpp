// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "googlefile.h"

#include "concatenatedbuffer.h"
#include "gdrivelogging.h"
#include "googledrivebuild.h"
#include "googlefileobject.h"
#include "browsersignin.h"
#include "oauthsettings.h"
#include "settingskeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>

#include <memory>

namespace {

// Implements a cloud file over Drive's REST interface, which addresses files by id and not by
// path. getObjectFromPath() turns a path into an id with one listing per component, and the
// methods that take a path or use m_url act on the status and object it returns. Requests are
// built by driveRequest(), which adds the token, and go through the base class's send(), whose
// false reply ends the operation. m_fileId keeps the id of the file worked on, and m_buffer holds
// the document for download and upload alike.
const char ListFields[] = "files(id, name, parents, mimeType, size, modifiedTime, md5Checksum)";
const char UserAgent[] = "QKorvanel";
const char BoundaryPrefix[] = "qkorvanel_boundary_";

const char GetFileSignature[] = "virtual bool GoogleFile::getFile()";
const char PutFileSignature[] = "virtual bool GoogleFile::putFile()";
const char MkdirSignature[] = "virtual bool GoogleFile::mkdir(CloudObject*, const QString&)";
const char CopySignature[] = "virtual bool GoogleFile::copy(const QUrl&, const QUrl&)";
const char RemoveSignature[] = "virtual bool GoogleFile::remove(const CloudObject*)";
const char RenameSignature[] = "virtual bool GoogleFile::rename(const QUrl&, const QUrl&)";
const char ListObjectsSignature[] = "bool GoogleFile::listObjects(const QString&, QList<CloudObject*>&)";

using ObjectPtr = std::unique_ptr<CloudObject>;

// A boundary that the document does not contain, different for each upload.
QByteArray boundaryFor(const QByteArray &document)
{
    QByteArray boundary;
    do {
        QByteArray random(16, Qt::Uninitialized);
        // The 16 bytes are filled as four 32-bit values and become 32 hexadecimal digits after the
        // prefix.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()),
                                              random.size() / sizeof(quint32));
        boundary = BoundaryPrefix + random.toHex();
    } while (document.contains(boundary));
    return boundary;
}

// The multipart body of a new file: the document between what comes
// before it and after it, read in place.
QIODevice *multipartBody(const QByteArray &boundary, const QJsonObject &metadata, const QByteArray &document)
{
    // The metadata part precedes the document, as Drive expects of a multipart upload. Each part
    // starts with a boundary line and has an empty line between its header and its content, and
    // the last boundary ends with two more dashes.
    QByteArray head = "--" + boundary + '\n';
    head += "Content-Type: application/json; charset=UTF-8\n\n";
    head += QJsonDocument(metadata).toJson(QJsonDocument::Indented);
    head += "--" + boundary + '\n';
    head += QByteArray("Content-Type: ") + GoogleDriveBuild::DocumentMimeType + "\n\n";
    auto *body = new ConcatenatedBuffer({head, document, "\n--" + boundary + "--\n"});
    // Opened here so that the device is ready to be read when creation() hands it on in its
    // request.
    body->open(QIODevice::ReadOnly);
    return body;
}

// Drive has always been sent this query with an empty first item, which it
// ignores: "&uploadType=...".
QString uploadQuery(const char *type)
{
    return QLatin1String("&uploadType=") + QLatin1String(type);
}

QString idPath(const QString &id, const char *suffix = "")
{
    // Id "abc" with suffix "/copy" gives "/abc/copy".
    return QLatin1Char('/') + id + QLatin1String(suffix);
}

// The metadata of a new file or folder.
QJsonObject fileResource(const QString &mimeType, const QString &name, const QString &parentId)
{
    return QJsonObject{{QStringLiteral("mimeType"), mimeType},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("parents"), QJsonArray{parentId}}};
}

// Every value fully percent-encoded: a "+" must not read as a space, nor a
// "%41" in a name as "A".
QString encodedQuery(const QList<QPair<QString, QString>> &items)
{
    QByteArray query;
    for (const auto &item : items) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    // Percent-encoding leaves only ASCII, so the conversion from Latin-1 loses nothing.
    return QString::fromLatin1(query);
}

QString notTrashed()
{
    return QStringLiteral("trashed = false");
}

QString inParents(const QString &id)
{
    return GoogleFile::quoted(id) + QLatin1String(" in parents");
}

QString isFolderClause()
{
    return QLatin1String("mimeType = ") + GoogleFile::quoted(QLatin1String(GoogleDriveBuild::FolderMimeType));
}

} // namespace

GoogleFile::GoogleFile(const GoogleDriveBuild &build, BrowserSignIn *signIn, const QUrl &url, QObject *parent)
    : RemoteCloudFile(QLatin1String(build.scheme), signIn, url, lcGoogleDrive(), parent)
    , m_build(build)
    , m_apiBase(OAuthSettings(QLatin1String(build.scheme))
                    .endpoint(SettingsKeys::ApiUrl, SettingsKeys::DefaultGoogleApiUrl, QString()))
{
}

GoogleFile::~GoogleFile() = default;

QString GoogleFile::quoted(const QString &text)
{
    QString escaped = text;
    // Backslashes must be doubled before the quotes are escaped. In the other order the backslash
    // added for a quote would itself be doubled, and the quote would end the literal early. The
    // name O'Neil becomes 'O\'Neil'.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

GoogleFileObject *GoogleFile::newObject() const
{
    // The object has no owner yet: the caller must delete it or pass it on.
    return new GoogleFileObject(QLatin1String(m_build.rootId));
}

QUrl GoogleFile::filesUrl(const QString &path) const
{
    QUrl url = m_apiBase;
    // Appends to the path of the base address, so a base that has a path of its own keeps it.
    url.setPath(url.path() + QLatin1String("/drive/v3/files") + path);
    return url;
}

QUrl GoogleFile::uploadUrl(const QString &path) const
{
    QUrl url = m_apiBase;
    // Uploads of content have their own root in Drive's interface, while the ids are the same as
    // under filesUrl().
    url.setPath(url.path() + QLatin1String("/upload/drive/v3/files") + path);
    return url;
}

// The device never renews the token: the provider does when it makes a
// device (RemoteServer::cloudFile() asks the flow, which renews a token
// within a minute of its expiry), and Google's tokens last an hour. A token
// that expires while a device lives fails its requests with Drive's answer,
// and the next device gets a renewed one.
QNetworkRequest GoogleFile::driveRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    // Without a sign-in the request goes out with no Authorization header. The token is read anew
    // for each request and not kept here.
    if (signIn())
        request.setRawHeader("Authorization", "Bearer " + signIn()->token().toUtf8());
    return request;
}

bool GoogleFile::listObjects(const QString &query, QList<CloudObject *> &objects)
{
    QUrl url = filesUrl();
    // encodedQuery() has already encoded the values, and strict mode makes QUrl take the text as
    // encoded.
    url.setQuery(encodedQuery({{QStringLiteral("spaces"), QLatin1String(m_build.space)},
                               {QStringLiteral("q"), query},
                               {QStringLiteral("fields"), QLatin1String(ListFields)}}),
                 QUrl::StrictMode);

    Reply reply = send({"GET", driveRequest(url)}, ListObjectsSignature);
    if (!reply)
        return false;

    const QJsonArray files = QJsonDocument::fromJson(reply.takeBody()).object().value(QLatin1String("files")).toArray();
    for (const QJsonValue &file : files) {
        GoogleFileObject *object = newObject();
        object->from(file.toObject());
        // The list receives raw pointers, which the caller has to free or pass on.
        objects.append(object);
    }
    return true;
}

bool GoogleFile::listObjects(const CloudObject *folder)
{
    QString query = notTrashed();
    // A folder without an id adds no parent clause, so the listing then covers everything in the
    // space that is not in the trash.
    if (!folder->id().isEmpty())
        query += QLatin1String(" and ") + inParents(folder->id());
    QList<CloudObject *> objects;
    if (!listObjects(query, objects))
        return false;
    Q_EMIT objectList(objects);
    return true;
}

CloudObject *GoogleFile::getCloudObject()
{
    return newObject();
}

// Walks the path down from the root, one listing for each name. PathFound comes with the object
// itself, PathPartial with the object reached when only the last name is missing, and PathNotFound
// means that a folder is missing or a listing failed. For "/Docs/2024/a", a missing "a" is partial
// and a missing "Docs" is not found. The caller owns the returned object in every case.
CloudObject *GoogleFile::getObjectFromPath(const QUrl &url, int &status)
{
    status = PathNotFound;
    CloudObject *result = newObject();
    QString parentId = QLatin1String(m_build.rootId);
    QList<QString> ancestors{parentId};

    // The first character, the leading slash, is dropped before the split, so "/Docs/a" gives
    // "Docs" and "a". The names are decoded here because quoted() and encodedQuery() do their own
    // escaping later.
    const QStringList components = url.path(QUrl::FullyDecoded).mid(1).split(QLatin1Char('/'));
    for (qsizetype i = 0; i < components.size(); ++i) {
        const bool last = i == components.size() - 1;
        QString query = inParents(parentId) + QLatin1String(" and name = ") + quoted(components.at(i))
                        + QLatin1String(" and ") + notTrashed();
        // Only a folder can lead further down, so a file that shares a folder's name must not be
        // picked on the way. The last name may be either.
        if (!last)
            query += QLatin1String(" and ") + isFolderClause();

        QList<CloudObject *> found;
        if (!listObjects(query, found)) {
            // A failed request says nothing about the path: never partial,
            // or a later save would create a second file of that name. The
            // reply's error code stays.
            return result;
        }
        if (found.isEmpty()) {
            setErrorCode(MissingPathError);
            // The containing folder was resolved, so a caller can still create the missing entry
            // in it.
            if (last)
                status = PathPartial;
            return result;
        }
        delete result;
        // Drive allows several entries of one name in a folder. The first one listed is taken and
        // the others are freed.
        result = found.takeFirst();
        qDeleteAll(found);
        parentId = result->id();
        ancestors.append(parentId);
    }

    // The list ends with the object's own id, which is not one of its ancestors. For "/Docs/a" the
    // root and "Docs" remain.
    ancestors.removeLast();
    static_cast<GoogleFileObject *>(result)->setParents(ancestors);
    status = PathFound;
    return result;
}

RemoteCloudFile::Reply GoogleFile::sendJson(const QByteArray &verb, QNetworkRequest request, const QJsonObject &json,
                                            const char *signature)
{
    // The request is a copy, so the default type can be added without touching the caller's. A
    // type set beforehand, as rename() does, is kept.
    if (!request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    return send({verb, request, QJsonDocument(json).toJson(QJsonDocument::Indented)}, signature);
}

bool GoogleFile::getFile()
{
    int status = PathNotFound;
    const ObjectPtr object(getObjectFromPath(m_url, status));
    // A partial result is a failure here as well, since there is no file to download.
    if (status != PathFound)
        return false;
    m_fileId = object->id();

    QUrl url = filesUrl(idPath(m_fileId));
    url.setQuery(QStringLiteral("alt=media"));
    Request download("GET", driveRequest(url));
    download.progress = Progress::Download;
    Reply reply = send(download, GetFileSignature);
    if (!reply)
        return false;

    // Received bytes that fail the check stay in the buffer too.
    m_buffer = reply.takeBody();
    // Compares the digest of the received body with the one that came with the listing, ignoring
    // the case of the hexadecimal digits. A file replaced on Drive between the two requests fails
    // this check too.
    if (QString::fromLatin1(reply.bodyMd5()).compare(object->etag(), Qt::CaseInsensitive) != 0) {
        setErrorCode(CorruptDataError);
        setErrorString(tr("Les données reçues sont corrompues"));
        qCDebug(lcGoogleDrive) << GetFileSignature << errorString();
        return false;
    }
    return true;
}

// Saves the buffer under the device's path. An existing file is updated by its id, which it keeps,
// and a name missing from an existing folder is created there. With PathNotFound nothing is sent,
// because it is not known where the file belongs or whether it already exists.
bool GoogleFile::putFile()
{
    int status = PathNotFound;
    const ObjectPtr object(getObjectFromPath(m_url, status));
    if (status == PathNotFound)
        return false;

    if (status == PathFound)
        m_fileId = object->id();
    // A new file goes in the folder that the resolution stopped at.
    Request upload = status == PathPartial ? creation(object->id()) : update(m_fileId);
    upload.progress = Progress::Upload;
    Reply reply = send(upload, PutFileSignature, FailureLine::ErrorCodeAndText);
    if (!reply)
        return false;
    if (status == PathPartial) {
        // Drive chooses the id of a new file, so it is known only from the reply. An update
        // already has it.
        GoogleFileObject created{QString()};
        created.from(QJsonDocument::fromJson(reply.takeBody()).object());
        m_fileId = created.id();
    }
    return true;
}

// Both uploads send the buffer itself, not a copy of it.
RemoteCloudFile::Request GoogleFile::creation(const QString &folderId) const
{
    QUrl url = uploadUrl();
    url.setQuery(uploadQuery("multipart"));
    const QJsonObject metadata = fileResource(QLatin1String(GoogleDriveBuild::DocumentMimeType),
                                              m_url.fileName(QUrl::FullyDecoded), folderId);
    // Chosen from the document before the body is built, because the same boundary must appear in
    // the body and in the Content-Type header.
    const QByteArray boundary = boundaryFor(m_buffer);
    QIODevice *body = multipartBody(boundary, metadata, m_buffer);
    QNetworkRequest request = driveRequest(url);
    request.setRawHeader("User-Agent", UserAgent);
    request.setRawHeader("Content-Type", "multipart/related; boundary=" + boundary);
    // The length covers the whole multipart body, with the metadata and boundaries, and not just
    // the document.
    request.setRawHeader("Content-Length", QByteArray::number(body->size()));
    return {"POST", request, body};
}

RemoteCloudFile::Request GoogleFile::update(const QString &id) const
{
    QUrl url = uploadUrl(idPath(id));
    // A media upload carries the content alone, so the file's name and folder stay as they are.
    url.setQuery(uploadQuery("media"));
    QNetworkRequest request = driveRequest(url);
    request.setRawHeader("User-Agent", UserAgent);
    return {"PATCH", request, m_buffer};
}

bool GoogleFile::mkdir(CloudObject *folder, const QString &name)
{
    if (!folder)
        return false;
    // Drive would accept a second entry of the same name, so the name is looked up before the
    // folder is created. The query has no folder clause: a file of that name blocks the new folder
    // too.
    QList<CloudObject *> taken;
    const QString query = notTrashed() + QLatin1String(" and ") + inParents(folder->id())
                          + QLatin1String(" and name = ") + quoted(name);
    if (!listObjects(query, taken))
        return false;
    if (!taken.isEmpty()) {
        qDeleteAll(taken);
        setErrorString(tr("Le répertoire existe déjà"));
        return false;
    }

    const QJsonObject json = fileResource(QLatin1String(GoogleDriveBuild::FolderMimeType), name, folder->id());
    Reply reply = sendJson("POST", driveRequest(filesUrl()), json, MkdirSignature);
    if (!reply)
        return false;
    GoogleFileObject created{QString()};
    created.from(QJsonDocument::fromJson(reply.takeBody()).object());
    folder->cd(&created);
    return true;
}

// Prepares copy() and rename(): finds the source, the target's folder and name, and the id of a
// file that the target would replace. It sends only listings, so a refusal here leaves the drive
// unchanged. m_fileId stays the source's id, which both callers compare with existingId.
bool GoogleFile::resolveMove(const QUrl &source, const QUrl &target, Move *move)
{
    // The source first: a missing source must not cost the target anything.
    int status = PathNotFound;
    move->source.reset(getObjectFromPath(source, status));
    if (status != PathFound)
        return false;
    m_fileId = move->source->id();
    move->sourceFolder = static_cast<GoogleFileObject *>(move->source.get())->parent();

    const ObjectPtr object(getObjectFromPath(target, status));
    move->name = target.fileName(QUrl::FullyDecoded);
    if (status == PathNotFound)
        return false; // the folder is missing, or a listing failed
    // Tested before the partial case: a target such as "/Docs/" ends in an empty name, which could
    // otherwise go on as the name of the result.
    if (move->name.isEmpty()) {
        setErrorCode(MissingPathError);
        setErrorString(tr("Le chemin ne nomme aucun fichier"));
        return false;
    }
    // Nothing has the target's name yet, so existingId stays empty and the callers have nothing to
    // remove afterwards.
    if (status == PathPartial) {
        move->folderId = object->id();
        return true;
    }
    if (object->isFolder()) {
        // Replacing it would delete everything the folder holds.
        setErrorCode(QNetworkReply::ContentOperationNotPermittedError);
        setErrorString(tr("Un répertoire porte déjà ce nom"));
        return false;
    }
    move->folderId = static_cast<GoogleFileObject *>(object.get())->parent();
    move->existingId = object->id();
    return true;
}

bool GoogleFile::copy(const QUrl &source, const QUrl &target)
{
    Move move;
    if (!resolveMove(source, target, &move))
        return false;
    // Without this test the removal at the end would delete the source itself, as it is also the
    // file to be replaced.
    if (move.existingId == m_fileId)
        return true; // a copy onto itself

    const QJsonObject json = fileResource(move.source->contentType(), move.name, move.folderId);
    // A false result after this request succeeded means that the copy exists but the file it
    // replaces could not be removed.
    if (!sendJson("POST", driveRequest(filesUrl(idPath(m_fileId, "/copy"))), json, CopySignature))
        return false;
    // The file it replaces goes only once the copy exists.
    return move.existingId.isEmpty() || removeId(move.existingId);
}

bool GoogleFile::rename(const QUrl &source, const QUrl &target)
{
    Move move;
    if (!resolveMove(source, target, &move))
        return false;
    // Going on would delete the renamed file at the end, since its id is also the one to be
    // replaced.
    if (move.existingId == m_fileId)
        return true; // renamed onto itself: nothing to do

    QUrl url = filesUrl(idPath(m_fileId));
    // A move between folders changes the parents in the same request as the name: from "/A/x" to
    // "/B/y" it adds B's id, removes A's id and sends the name "y".
    if (move.folderId == move.sourceFolder) {
        url.setQuery(QLatin1String("")); // present and empty: the URL ends with "?"
    } else {
        url.setQuery(QLatin1String("addParents=") + QString::fromLatin1(QUrl::toPercentEncoding(move.folderId))
                         + QLatin1String("&removeParents=")
                         + QString::fromLatin1(QUrl::toPercentEncoding(move.sourceFolder)),
                     QUrl::StrictMode);
    }
    QNetworkRequest request = driveRequest(url);
    request.setRawHeader("User-Agent", UserAgent);
    request.setRawHeader("Content-Type", "application/json");
    // As in copy(), false can also mean that this step succeeded and the removal after it failed.
    if (!sendJson("PATCH", request, QJsonObject{{QStringLiteral("name"), move.name}}, RenameSignature))
        return false;
    // The file it replaces goes only once the rename happened.
    return move.existingId.isEmpty() || removeId(move.existingId);
}

bool GoogleFile::remove(const QUrl &url)
{
    int status = PathNotFound;
    const ObjectPtr object(getObjectFromPath(url, status));
    // Anything but a full match stops here, so a partial result never deletes the folder that the
    // path stopped at.
    if (status != PathFound)
        return false;
    return remove(object.get());
}

bool GoogleFile::remove(const CloudObject *object)
{
    // A null object gives false without a request.
    return object && removeId(object->id());
}

// Drive's DELETE does not go through the trash, and a folder takes its contents with it. That is
// why copy() and rename() call this last, after the new file is in place.
bool GoogleFile::removeId(const QString &id)
{
    return bool(send({"DELETE", driveRequest(filesUrl(idPath(id)))}, RemoveSignature));
}
