// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "hubicfile.h"

#include "hubiclogging.h"
#include "oauthhubic.h"
#include "openstackobject.h"
#include "signinwait.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <optional>

namespace {

const QByteArray ContainerPath = QByteArrayLiteral("/default");

// The path with every segment percent-encoded, so that each name addresses
// its own object. Null for a path that names no object (the container
// itself) and for a "." or ".." segment, which the network layer would fold
// into its neighbours, leaving the container.
QByteArray encodedPath(const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    QByteArray encoded;
    bool named = false;
    for (qsizetype i = path.startsWith(QLatin1Char('/')) ? 1 : 0; i < segments.size(); ++i) {
        const QString &segment = segments.at(i);
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return QByteArray();
        named = named || !segment.isEmpty();
        encoded += '/' + QUrl::toPercentEncoding(segment);
    }
    return named ? encoded : QByteArray();
}

QByteArray md5Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QString pathOf(const QUrl &url)
{
    return url.path(QUrl::FullyDecoded);
}

// The MD5 that a downloaded body must have: the reply's "Etag" without
// quotes. None for a manifest (a segmented object), whose tag is the MD5 of
// its segments' tags, not of the body.
std::optional<QByteArray> expectedBodyMd5(const QNetworkReply &reply)
{
    if (reply.hasRawHeader("X-Object-Manifest")
        || reply.rawHeader("X-Static-Large-Object").compare("true", Qt::CaseInsensitive) == 0)
        return std::nullopt;
    QByteArray etag = reply.rawHeader("Etag");
    if (etag.size() >= 2 && etag.startsWith('"') && etag.endsWith('"'))
        etag = etag.mid(1, etag.size() - 2);
    return etag;
}

} // namespace

HubicFile::HubicFile(const QString &scheme, OAuthHubic *flow, const QUrl &url)
    : RemoteCloudFile(scheme, flow, url, lcHubic(), nullptr)
{
}

HubicFile::~HubicFile() = default;

OAuthHubic *HubicFile::flow() const
{
    return static_cast<OAuthHubic *>(signIn());
}

CloudObject *HubicFile::getCloudObject()
{
    return new OpenStackObject;
}

bool HubicFile::getFile()
{
    Reply reply = requestObject("GET", pathOf(m_url), {}, {}, Progress::Download, "QHubicFile::getFileContent: ");
    if (!reply)
        return false;

    // Received bytes that fail the check stay in the buffer too.
    m_buffer = reply.takeBody();
    const std::optional<QByteArray> expected = expectedBodyMd5(*reply);
    if (!expected || expected->compare(reply.bodyMd5(), Qt::CaseInsensitive) == 0)
        return true;
    // The error code stays the reply's: no error.
    setErrorString(tr("Les données reçues sont corrompues"));
    qCDebug(lcHubic) << "QHubicFile::getFileContent: " << errorString();
    return false;
}

bool HubicFile::putFile()
{
    // The object store checks what it receives against the "Etag".
    return bool(requestObject("PUT", pathOf(m_url), {{"Etag", md5Hex(m_buffer)}}, m_buffer, Progress::Upload,
                              "QHubicFile::putFile: "));
}

bool HubicFile::remove(const QUrl &url)
{
    return bool(requestObject("DELETE", pathOf(url), {}, {}, Progress::None, "Could not remove file: "));
}

bool HubicFile::remove(const CloudObject *object)
{
    if (!object)
        return false;
    QUrl url;
    url.setPath(object->fullPath(), QUrl::DecodedMode);
    return remove(url);
}

bool HubicFile::copy(const QUrl &source, const QUrl &target)
{
    const QByteArray destination = encodedPath(pathOf(target));
    if (destination.isNull()) {
        refuseName(pathOf(target));
        return false;
    }
    return bool(requestObject("COPY", pathOf(source), {{"Destination", ContainerPath + destination}}, {},
                              Progress::None, "Could not copy: "));
}

bool HubicFile::rename(const QUrl &source, const QUrl &target)
{
    // Copying an object onto itself and deleting the source would lose it.
    const QByteArray from = encodedPath(pathOf(source));
    if (!from.isNull() && from == encodedPath(pathOf(target))) {
        int status = PathNotFound;
        delete getObjectFromPath(source, status);
        return status != PathNotFound;
    }
    return CloudFile::rename(source, target);
}

CloudObject *HubicFile::getObjectFromPath(const QUrl &url, int &status)
{
    status = PathPartial;
    auto *object = new OpenStackObject;
    const QString path = pathOf(url);
    const Reply reply = requestObject("HEAD", path, {}, {}, Progress::None, nullptr);
    if (reply) {
        object->from(url, reply.get());
        return object;
    }
    status = PathNotFound;
    if (!reply.deviceGone())
        qCDebug(lcHubic) << "Could not get file metadata: " << errorString()
                         << " \nrequest=" << m_storageEndpoint + path;
    return object;
}

bool HubicFile::mkdir(CloudObject *folder, const QString &name)
{
    static const char prefix[] = "virtual bool HubicFile::mkdir(CloudObject*, const QString&)";
    // A name is one path segment.
    if (!folder || name.isEmpty() || name.contains(QLatin1Char('/'))) {
        setFailure(QNetworkReply::ContentOperationNotPermittedError, tr("Nom de dossier invalide : « %1 »").arg(name));
        qCDebug(lcHubic) << prefix << errorString();
        return false;
    }
    QString path = folder->fullPath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // The marker is an empty object: the document the device holds stays out of it.
    return bool(requestObject("PUT", path + name, {{"Content-Type", OpenStackObject::DirectoryType.toLatin1()}},
                              QByteArray(), Progress::Upload, prefix));
}

bool HubicFile::listObjects(const CloudObject *folder)
{
    if (renewCredentials() != StepOutcome::Done)
        return false;
    const QString path = folder ? folder->fullPath().mid(1) : QString();
    const QUrl url = QUrl::fromEncoded(QUrl(m_storageEndpoint).toEncoded() + "?path=" + QUrl::toPercentEncoding(path)
                                           + "&format=json",
                                       QUrl::StrictMode);
    // A manager of its own for each listing, as the object store has always
    // been asked: the listing comes on a connection apart from the others.
    QNetworkAccessManager manager;
    Request listing("GET", storageRequest(url));
    listing.manager = &manager;
    Reply reply = send(listing, "Could not listobjects: ");
    if (!reply)
        return false;

    QList<CloudObject *> objects;
    const QJsonArray entries = QJsonDocument::fromJson(reply.takeBody()).array();
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            continue;
        auto *object = new OpenStackObject;
        object->from(entry.toObject());
        objects.append(object);
    }
    Q_EMIT objectList(objects);
    return true;
}

// The storage credentials expire on their own, apart from the access token,
// and a device may outlive them: before every request the device asks the
// flow for them (OAuthHubic::authenticate()), which signs in again only when
// they expire within the renewal margin, and otherwise costs nothing.
RemoteCloudFile::StepOutcome HubicFile::renewCredentials()
{
    if (!flow()) {
        setFailure(QNetworkReply::OperationCanceledError, connectionLostText());
        return StepOutcome::Failed;
    }
    // The sign-in may wait in an event loop of its own: the device or the
    // flow may go meanwhile.
    const QPointer<OAuthHubic> signingIn = flow();
    QString endpoint = m_storageEndpoint;
    QString token = m_storageToken;
    const StepOutcome outcome = runStep([&signingIn, &endpoint, &token] { signingIn->authenticate(endpoint, token); },
                                        [&signingIn] {
                                            if (signingIn)
                                                SignInWait::cancelPending(signingIn->serviceName());
                                        });
    if (outcome != StepOutcome::Done)
        return outcome;
    if (!flow()) {
        setFailure(QNetworkReply::OperationCanceledError, connectionLostText());
        return StepOutcome::Failed;
    }
    m_storageEndpoint = endpoint;
    m_storageToken = token;
    return StepOutcome::Done;
}

RemoteCloudFile::Reply HubicFile::requestObject(const QByteArray &verb, const QString &path, const Headers &headers,
                                                const QByteArray &body, Progress progress, const char *failurePrefix)
{
    const QByteArray encoded = encodedPath(path);
    if (encoded.isNull()) {
        refuseName(path);
        return Reply::failed();
    }
    const StepOutcome signedIn = renewCredentials();
    if (signedIn != StepOutcome::Done)
        return replyOf(signedIn);
    const QUrl url = QUrl::fromEncoded(QUrl(m_storageEndpoint).toEncoded() + encoded, QUrl::StrictMode);
    Request request(verb, storageRequest(url, headers), body);
    request.progress = progress;
    return send(request, failurePrefix);
}

QNetworkRequest HubicFile::storageRequest(const QUrl &url, const Headers &headers) const
{
    QNetworkRequest request(url);
    request.setRawHeader("X-Auth-Token", m_storageToken.toLatin1());
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    return request;
}

void HubicFile::refuseName(const QString &path)
{
    setFailure(QNetworkReply::ContentOperationNotPermittedError, tr("Nom d'objet invalide : « %1 »").arg(path));
    qCDebug(lcHubic) << "HubicFile: " << errorString();
}
