#include "fakeobjectstore.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

namespace {

const QString AccountPath = QStringLiteral("/v1/AUTH_test");
const QString ContainerPath = AccountPath + QStringLiteral("/default");

// Query values decoded the way the object store's web layer does: "+" is a
// blank.
QMap<QString, QString> decodedQuery(const QByteArray &query)
{
    QMap<QString, QString> items;
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equal = pair.indexOf('=');
        QByteArray key = equal < 0 ? pair : pair.left(equal);
        QByteArray value = equal < 0 ? QByteArray() : pair.mid(equal + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        items.insert(QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value));
    }
    return items;
}

QJsonObject listingEntry(const QString &name, const FakeObjectStore::Object &object)
{
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("bytes"), double(object.data.size())},
        {QStringLiteral("hash"), QString::fromLatin1(FakeObjectStore::md5(object.data))},
        {QStringLiteral("content_type"), QString::fromUtf8(object.contentType)},
        {QStringLiteral("last_modified"),
         object.modified.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000"))},
    };
}

} // namespace

FakeObjectStore::FakeObjectStore(QObject *parent)
    : QObject(parent)
{
}

bool FakeObjectStore::listen()
{
    m_http.setFallback([this](const FakeHttpRequest &request) { return handle(request); });
    return m_http.listen();
}

QUrl FakeObjectStore::accountUrl() const
{
    QUrl url = m_http.baseUrl();
    url.setPath(AccountPath);
    return url;
}

QString FakeObjectStore::endpoint() const
{
    return accountUrl().toString() + QStringLiteral("/default");
}

void FakeObjectStore::putObject(const QString &name, const QByteArray &data,
                                const QByteArray &contentType)
{
    m_objects.insert(name, {data, contentType, QDateTime::currentDateTimeUtc()});
}

void FakeObjectStore::putFolder(const QString &name)
{
    putObject(name, QByteArray(), "application/directory");
}

QByteArray FakeObjectStore::md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray FakeObjectStore::httpDate(const QDateTime &time)
{
    return QLocale::c()
            .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
            .toLatin1();
}

FakeHttpResponse FakeObjectStore::handle(const FakeHttpRequest &request)
{
    if (m_override) {
        const FakeHttpResponse response = m_override(request);
        if (response.status != 0)
            return response;
    }
    if (m_token.isEmpty() || request.header("X-Auth-Token") != m_token)
        return FakeHttpResponse::text("<html><h1>Unauthorized</h1></html>", 401, "text/html");

    const QString path = request.path();
    if (path == ContainerPath || path == ContainerPath + QLatin1Char('/')) {
        if (request.method == "GET")
            return list(request);
        return FakeHttpResponse::empty(405);
    }
    if (!path.startsWith(ContainerPath + QLatin1Char('/')))
        return FakeHttpResponse::text("no such container", 404);

    const QString name = path.mid(ContainerPath.size() + 1);
    if (request.method == "GET" || request.method == "HEAD")
        return get(name, request.method == "HEAD");
    if (request.method == "PUT")
        return put(name, request);
    if (request.method == "COPY")
        return copy(name, request);
    if (request.method == "DELETE")
        return remove(name);
    return FakeHttpResponse::empty(405);
}

FakeHttpResponse FakeObjectStore::list(const FakeHttpRequest &request) const
{
    const QMap<QString, QString> query = decodedQuery(request.rawQuery());
    QJsonArray entries;
    if (query.contains(QStringLiteral("path"))) {
        // The objects right below the pseudo-folder, without subfolders.
        QString prefix = query.value(QStringLiteral("path"));
        if (!prefix.isEmpty() && !prefix.endsWith(QLatin1Char('/')))
            prefix += QLatin1Char('/');
        for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
            if (it.key().startsWith(prefix) && !it.key().mid(prefix.size()).contains(QLatin1Char('/')))
                entries.append(listingEntry(it.key(), it.value()));
        }
    } else {
        const QString prefix = query.value(QStringLiteral("prefix"));
        const QString delimiter = query.value(QStringLiteral("delimiter"));
        QString lastSubdir;
        for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
            if (!it.key().startsWith(prefix))
                continue;
            const qsizetype cut = delimiter.isEmpty() ? -1 : it.key().indexOf(delimiter, prefix.size());
            if (cut < 0) {
                entries.append(listingEntry(it.key(), it.value()));
                continue;
            }
            const QString subdir = it.key().left(cut + delimiter.size());
            if (subdir != lastSubdir)
                entries.append(QJsonObject{{QStringLiteral("subdir"), subdir}});
            lastSubdir = subdir;
        }
    }
    return FakeHttpResponse::json(QJsonDocument(entries).toJson(QJsonDocument::Compact));
}

FakeHttpResponse FakeObjectStore::get(const QString &name, bool headOnly) const
{
    if (!m_objects.contains(name))
        return FakeHttpResponse::text("<html><h1>Not Found</h1></html>", 404, "text/html");
    const Object object = m_objects.value(name);
    FakeHttpResponse response;
    response.body = object.data;
    response = response.withHeader("Content-Type", object.contentType)
                       .withHeader("Last-Modified", httpDate(object.modified));
    switch (m_etagMode) {
    case TrueEtag:
        response = response.withHeader("Etag", md5(object.data));
        break;
    case UpperCaseEtag:
        response = response.withHeader("Etag", md5(object.data).toUpper());
        break;
    case WrongEtag:
        response = response.withHeader("Etag", md5(object.data + "x"));
        break;
    case NoEtag:
        break;
    }
    Q_UNUSED(headOnly) // the server leaves the body out of HEAD answers
    return response;
}

FakeHttpResponse FakeObjectStore::put(const QString &name, const FakeHttpRequest &request)
{
    const QByteArray sentEtag = request.header("Etag");
    if (!sentEtag.isEmpty() && sentEtag.toLower() != md5(request.body))
        return FakeHttpResponse::text("Unprocessable Entity", 422);
    QByteArray contentType = request.header("Content-Type");
    if (contentType.isEmpty())
        contentType = "application/octet-stream";
    m_objects.insert(name, {request.body, contentType, QDateTime::currentDateTimeUtc()});
    return FakeHttpResponse::empty(201).withHeader("Etag", md5(request.body));
}

FakeHttpResponse FakeObjectStore::copy(const QString &name, const FakeHttpRequest &request)
{
    const QString destination = QUrl::fromPercentEncoding(request.header("Destination"));
    const QString containerPrefix = QStringLiteral("/default/");
    if (!destination.startsWith(containerPrefix) || destination.size() == containerPrefix.size())
        return FakeHttpResponse::text("Destination header must be of the form <container>/<object>", 412);
    if (!m_objects.contains(name))
        return FakeHttpResponse::text("<html><h1>Not Found</h1></html>", 404, "text/html");
    Object copied = m_objects.value(name);
    copied.modified = QDateTime::currentDateTimeUtc();
    m_objects.insert(destination.mid(containerPrefix.size()), copied);
    return FakeHttpResponse::empty(201).withHeader("Etag", md5(copied.data));
}

FakeHttpResponse FakeObjectStore::remove(const QString &name)
{
    if (!m_objects.remove(name))
        return FakeHttpResponse::text("<html><h1>Not Found</h1></html>", 404, "text/html");
    return FakeHttpResponse::empty(204);
}
