#include "googlefile.h"

#include "googledrivebuild.h"
#include "googlefileobject.h"
#include "oauthgoogle.h"
#include "replywait.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const char listFields[] = "files(id, name, parents, mimeType, size, modifiedTime, md5Checksum)";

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
    return QLatin1String("mimeType = ") + GoogleFile::quoted(QLatin1String(GoogleDriveBuild::folderMimeType));
}

} // namespace

GoogleFile::GoogleFile(const QString &scheme, OAuthGoogle *oauth, const QUrl &url, QObject *parent)
    : CloudFile(url, parent)
    , m_scheme(scheme)
    , m_oauth(oauth)
{
}

GoogleFile::~GoogleFile() = default;

QUrl GoogleFile::filename(bool schemeOnly) const
{
    return schemeOnly ? QUrl(m_scheme) : m_url;
}

QString GoogleFile::scheme() const
{
    return m_scheme;
}

void GoogleFile::setFilename(const QUrl &url)
{
    m_url = url;
}

QString GoogleFile::quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QUrl GoogleFile::filesUrl(const QString &path) const
{
    return m_oauth ? m_oauth->apiUrl(QLatin1String("/drive/v3/files") + path) : QUrl();
}

QNetworkRequest GoogleFile::driveRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    if (m_oauth)
        request.setRawHeader("Authorization", "Bearer " + m_oauth->token().toUtf8());
    // The token must never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

bool GoogleFile::finishRequest(QNetworkReply *reply, const char *signature, QByteArray *body)
{
    const ReplyWait::Outcome outcome = ReplyWait::wait(reply, this);
    if (outcome == ReplyWait::GuardDestroyed)
        return false;
    if (outcome != ReplyWait::Finished) {
        if (outcome != ReplyWait::ReplyDestroyed && outcome != ReplyWait::ManagerDestroyed)
            reply->deleteLater();
        setErrorCode(QNetworkReply::OperationCanceledError);
        setErrorString(tr("La requête a été interrompue."));
        qDebug() << signature << errorString();
        return false;
    }
    setErrorCode(reply->error());
    setErrorString(reply->errorString());
    const bool ok = reply->error() == QNetworkReply::NoError;
    if (!ok)
        qDebug() << signature << reply->errorString();
    else if (body)
        *body = reply->readAll();
    reply->deleteLater();
    return ok;
}

bool GoogleFile::listObjects(const QString &query, QList<CloudObject *> &objects)
{
    const char signature[] = "bool GoogleFile::listObjects(const QString&, QList<CloudObject*>&)";
    if (!m_oauth || !m_oauth->networkAccessManager()) {
        setErrorCode(QNetworkReply::OperationCanceledError);
        setErrorString(tr("La connexion à Google Drive n'existe plus."));
        qDebug() << signature << errorString();
        return false;
    }
    QUrl url = filesUrl();
    url.setQuery(encodedQuery({{QStringLiteral("spaces"), QLatin1String(GoogleDriveBuild::space)},
                               {QStringLiteral("q"), query},
                               {QStringLiteral("fields"), QLatin1String(listFields)}}),
                 QUrl::StrictMode);

    QByteArray body;
    QNetworkReply *reply = m_oauth->networkAccessManager()->get(driveRequest(url));
    if (!finishRequest(reply, signature, &body))
        return false;

    const QJsonArray files = QJsonDocument::fromJson(body).object().value(QLatin1String("files")).toArray();
    for (const QJsonValue &file : files) {
        auto *object = new GoogleFileObject;
        object->from(file.toObject());
        objects.append(object);
    }
    return true;
}

bool GoogleFile::listObjects(const CloudObject *folder)
{
    QString query = notTrashed();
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
    return new GoogleFileObject;
}

CloudObject *GoogleFile::getObjectFromPath(const QUrl &url, int &status)
{
    status = PathNotFound;
    CloudObject *result = new GoogleFileObject;
    QString parentId = QLatin1String(GoogleDriveBuild::rootId);
    QList<QString> ancestors{parentId};

    const QStringList components = url.path(QUrl::FullyDecoded).mid(1).split(QLatin1Char('/'));
    for (qsizetype i = 0; i < components.size(); ++i) {
        const bool last = i == components.size() - 1;
        QString query = inParents(parentId) + QLatin1String(" and name = ") + quoted(components.at(i))
                + QLatin1String(" and ") + notTrashed();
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
            if (last)
                status = PathPartial;
            return result;
        }
        delete result;
        result = found.takeFirst();
        qDeleteAll(found);
        parentId = result->id();
        ancestors.append(parentId);
    }

    ancestors.removeLast();
    static_cast<GoogleFileObject *>(result)->setParents(ancestors);
    status = PathFound;
    return result;
}
