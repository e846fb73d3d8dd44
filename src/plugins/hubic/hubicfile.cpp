#include "hubicfile.h"

#include "oauthhubic.h"
#include "openstackobject.h"
#include "replywait.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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

void HubicFile::LaterDeleter::operator()(QNetworkReply *reply) const
{
    reply->deleteLater();
}

HubicFile::HubicFile(const QString &scheme, OAuthHubic *flow, const QUrl &url)
    : CloudFile(url, nullptr)
    , schemeName(scheme)
    , oauthFlow(flow)
{
}

HubicFile::~HubicFile() = default;

QUrl HubicFile::filename(bool schemeOnly) const
{
    return schemeOnly ? QUrl(schemeName) : m_url;
}

QString HubicFile::scheme() const
{
    return schemeName;
}

void HubicFile::setFilename(const QUrl &url)
{
    m_url = url;
}

CloudObject *HubicFile::getCloudObject()
{
    return new OpenStackObject;
}

bool HubicFile::getFile()
{
    const Reply reply = requestObject("GET", pathOf(m_url), {}, {}, Progress::Download,
                                      "QHubicFile::getFileContent: ");
    if (!succeeded(reply))
        return false;

    m_buffer = reply->readAll();
    const std::optional<QByteArray> expected = expectedBodyMd5(*reply);
    if (!expected || expected->compare(md5Hex(m_buffer), Qt::CaseInsensitive) == 0)
        return true;
    // The error code stays the reply's: no error.
    setErrorString(tr("Les données reçues sont corrompues"));
    qDebug() << "QHubicFile::getFileContent: " << errorString();
    return false;
}

bool HubicFile::putFile()
{
    // The object store checks what it receives against the "Etag".
    return succeeded(requestObject("PUT", pathOf(m_url), {{"Etag", md5Hex(m_buffer)}}, m_buffer,
                                   Progress::Upload, "QHubicFile::putFile: "));
}

bool HubicFile::remove(const QUrl &url)
{
    return succeeded(requestObject("DELETE", pathOf(url), {}, {}, Progress::None, "Could not remove file: "));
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
    return succeeded(requestObject("COPY", pathOf(source), {{"Destination", ContainerPath + destination}},
                                   {}, Progress::None, "Could not copy: "));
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
    if (!reply) {
        status = PathNotFound;
        return object;
    }
    if (reply->error() != QNetworkReply::NoError) {
        status = PathNotFound;
        qDebug() << "Could not get file metadata: " << errorString() << " \nrequest="
                 << storageEndpoint + path;
        return object;
    }
    object->from(url, reply.get());
    return object;
}

bool HubicFile::mkdir(CloudObject *folder, const QString &name)
{
    static const char prefix[] = "virtual bool HubicFile::mkdir(CloudObject*, const QString&)";
    // A name is one path segment.
    if (!folder || name.isEmpty() || name.contains(QLatin1Char('/'))) {
        setFailure(QNetworkReply::ContentOperationNotPermittedError,
                   tr("Nom de dossier invalide : « %1 »").arg(name));
        qDebug() << prefix << errorString();
        return false;
    }
    QString path = folder->fullPath();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // The marker is an empty object: the document the device holds stays out of it.
    return succeeded(requestObject("PUT", path + name,
                                   {{"Content-Type", OpenStackObject::DirectoryType.toLatin1()}},
                                   QByteArray(), Progress::Upload, prefix));
}

bool HubicFile::listObjects(const CloudObject *folder)
{
    if (!signIn())
        return false;
    const QString path = folder ? folder->fullPath().mid(1) : QString();
    const QUrl url = QUrl::fromEncoded(QUrl(storageEndpoint).toEncoded() + "?path="
                                               + QUrl::toPercentEncoding(path) + "&format=json",
                                       QUrl::StrictMode);
    // A manager of the listing's own, gone with it.
    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    const Reply reply = send(&manager, "GET", url, {}, {}, Progress::None, "Could not listobjects: ");
    if (!succeeded(reply))
        return false;

    QList<CloudObject *> objects;
    const QJsonArray entries = QJsonDocument::fromJson(reply->readAll()).array();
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

bool HubicFile::signIn()
{
    if (!oauthFlow) {
        setFailure(QNetworkReply::AuthenticationRequiredError, tr("La connexion à hubiC n'existe plus."));
        return false;
    }
    // The sign-in may run a nested event loop: the device or the flow may go.
    QPointer<HubicFile> alive(this);
    QString endpoint = storageEndpoint;
    QString token = storageToken;
    oauthFlow->authenticate(endpoint, token);
    if (!alive)
        return false;
    if (!oauthFlow) {
        setFailure(QNetworkReply::AuthenticationRequiredError, tr("La connexion à hubiC n'existe plus."));
        return false;
    }
    storageEndpoint = endpoint;
    storageToken = token;
    return true;
}

HubicFile::Reply HubicFile::requestObject(const QByteArray &verb, const QString &path,
                                          const Headers &headers, const QByteArray &body,
                                          Progress progress, const char *failurePrefix)
{
    const QByteArray encoded = encodedPath(path);
    if (encoded.isNull()) {
        refuseName(path);
        return Reply();
    }
    if (!signIn())
        return Reply();
    const QUrl url = QUrl::fromEncoded(QUrl(storageEndpoint).toEncoded() + encoded, QUrl::StrictMode);
    return send(oauthFlow->networkAccessManager(), verb, url, headers, body, progress, failurePrefix);
}

bool HubicFile::succeeded(const Reply &reply)
{
    return reply && reply->error() == QNetworkReply::NoError;
}

void HubicFile::refuseName(const QString &path)
{
    setFailure(QNetworkReply::ContentOperationNotPermittedError,
               tr("Nom d'objet invalide : « %1 »").arg(path));
    qDebug() << "HubicFile: " << errorString();
}

HubicFile::Reply HubicFile::send(QNetworkAccessManager *manager, const QByteArray &verb, const QUrl &url,
                                 const Headers &headers, const QByteArray &body, Progress progress,
                                 const char *failurePrefix)
{
    QNetworkRequest request(url);
    request.setRawHeader("X-Auth-Token", storageToken.toLatin1());
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    // The token goes to the endpoint and nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    QNetworkReply *sent = nullptr;
    if (verb == "GET")
        sent = manager->get(request);
    else if (verb == "HEAD")
        sent = manager->head(request);
    else if (verb == "PUT")
        sent = manager->put(request, body);
    else if (verb == "DELETE")
        sent = manager->deleteResource(request);
    else
        sent = manager->sendCustomRequest(request, verb, body);
    if (progress == Progress::Download)
        connect(sent, SIGNAL(downloadProgress(qint64,qint64)), this, SLOT(setProgress(qint64,qint64)));
    else if (progress == Progress::Upload)
        connect(sent, SIGNAL(uploadProgress(qint64,qint64)), this, SLOT(setProgress(qint64,qint64)));

    QPointer<QNetworkReply> replyAlive(sent);
    const ReplyWait::Outcome outcome = ReplyWait::wait(sent, this);
    if (outcome == ReplyWait::GuardDestroyed) {
        if (replyAlive) {
            replyAlive->abort();
            replyAlive->deleteLater();
        }
        return Reply();
    }
    if (outcome != ReplyWait::Finished) {
        setFailure(QNetworkReply::OperationCanceledError, tr("La requête à hubiC a été interrompue."));
        if (failurePrefix)
            qDebug() << failurePrefix << errorString();
        return Reply();
    }

    Reply reply(sent);
    setErrorCode(reply->error());
    setErrorString(reply->errorString());
    if (reply->error() != QNetworkReply::NoError && failurePrefix)
        qDebug() << failurePrefix << errorString();
    return reply;
}

void HubicFile::setFailure(int code, const QString &text)
{
    setErrorCode(code);
    setErrorString(text);
}
