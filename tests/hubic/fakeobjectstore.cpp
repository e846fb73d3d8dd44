// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakeobjectstore.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

namespace {

const QString AccountPath = QStringLiteral("/v1/AUTH_test");
const QString ContainerName = QStringLiteral("default");
// Built from the two constants above, so it must stay below them: initialisation in a file runs
// from top to bottom.
const QString ContainerPath = AccountPath + QLatin1Char('/') + ContainerName;
// The longest object name, in UTF-8 bytes.
constexpr qsizetype MaximumNameLength = 1024;

FakeHttpResponse notFound()
{
    return FakeHttpResponse::text("<html><h1>Not Found</h1><p>The resource could not be found.</p></html>", 404,
                                  "text/html; charset=UTF-8");
}

QByteArray unquoted(const QByteArray &etag)
{
    // The size test keeps a lone quote as it is, since that one character both starts and ends the
    // tag.
    if (etag.size() >= 2 && etag.startsWith('"') && etag.endsWith('"'))
        return etag.mid(1, etag.size() - 2);
    return etag;
}

// Query values decoded the way the object store's web layer does: "+" is a
// blank.
QMap<QString, QString> decodedQuery(const QByteArray &query)
{
    QMap<QString, QString> items;
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        // A pair without "=" becomes a key with an empty value, so a bare "path" still counts as
        // given in list().
        const qsizetype equal = pair.indexOf('=');
        QByteArray key = equal < 0 ? pair : pair.left(equal);
        QByteArray value = equal < 0 ? QByteArray() : pair.mid(equal + 1);
        // Has to come before the percent-decoding: "a%2Bb+c" gives "a+b c", while the other order
        // would turn the encoded plus into a blank too.
        key.replace('+', ' ');
        value.replace('+', ' ');
        // When a key is repeated, the last value wins.
        items.insert(QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value));
    }
    return items;
}

QJsonObject listingEntry(const QString &name, const FakeObjectStore::Object &object)
{
    // Size and hash are those of the object's own data, so a manifest is listed with 0 bytes and
    // the MD5 of empty data, whatever its segments hold. The time has milliseconds padded to six
    // digits: .250 is written as .250000.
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

void FakeObjectStore::putObject(const QString &name, const QByteArray &data, const QByteArray &contentType)
{
    m_objects.insert(name, {data, contentType, QDateTime::currentDateTimeUtc()});
}

void FakeObjectStore::putFolder(const QString &name)
{
    // A folder is an empty object marked by its content type; the name is stored as given, with no
    // "/" added.
    putObject(name, QByteArray(), "application/directory");
}

void FakeObjectStore::putDynamicManifest(const QString &name, const QString &segmentPrefix)
{
    Object manifest{QByteArray(), guessedContentType(name), QDateTime::currentDateTimeUtc()};
    manifest.manifest = DynamicManifest;
    // The prefix is the list's single entry. segmentsOf() matches it anew on each use, so objects
    // put later count as well.
    manifest.segments = QStringList({segmentPrefix});
    m_objects.insert(name, manifest);
}

void FakeObjectStore::putStaticManifest(const QString &name, const QStringList &segments)
{
    Object manifest{QByteArray(), guessedContentType(name), QDateTime::currentDateTimeUtc()};
    manifest.manifest = StaticManifest;
    // The order given here is the order in which the content is joined. The names need not exist
    // yet.
    manifest.segments = segments;
    m_objects.insert(name, manifest);
}

QByteArray FakeObjectStore::contentOf(const Object &object) const
{
    if (object.manifest == NoManifest)
        return object.data;
    QByteArray content;
    // A name without an object yields a default Object and adds nothing. Only a segment's own data
    // is taken, so a manifest listed as a segment adds nothing either.
    for (const QString &segment : segmentsOf(object))
        content += m_objects.value(segment).data;
    return content;
}

QStringList FakeObjectStore::segmentsOf(const Object &object) const
{
    if (object.manifest == StaticManifest)
        return object.segments;
    QStringList names;
    const QString prefix = object.segments.value(0);
    // Going through the map gives the segments in name order, compared as text: "seg/10" comes
    // before "seg/2", so numbers need leading zeros.
    for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
        // Leaving manifests out keeps one whose own name starts with the prefix from being its own
        // segment.
        if (it.key().startsWith(prefix) && it.value().manifest == NoManifest)
            names.append(it.key());
    }
    return names;
}

QByteArray FakeObjectStore::md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray FakeObjectStore::httpDate(const QDateTime &time)
{
    QDateTime utc = time.toUTC();
    // 12:00:00.250 gets 750 ms more and becomes 12:00:01; a whole second stays as it is.
    if (utc.time().msec() != 0)
        utc = utc.addMSecs(1000 - utc.time().msec());
    // The C locale keeps the day and month names English on any system.
    return QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

QByteArray FakeObjectStore::guessedContentType(const QString &name)
{
    // The entries of /etc/mime.types that the tests meet.
    static const QMap<QString, QByteArray> types{
        {QStringLiteral("cla"), "application/vnd.claymore"},
        {QStringLiteral("txt"), "text/plain"},
        {QStringLiteral("json"), "application/json"},
    };
    // Looking at the last path part alone keeps a folder's dot out of it: "a.txt/b" has no
    // extension.
    const QString last = name.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return "application/octet-stream";
    return types.value(last.mid(dot + 1).toLower(), "application/octet-stream");
}

FakeHttpResponse FakeObjectStore::handle(const FakeHttpRequest &request)
{
    if (m_override) {
        const FakeHttpResponse response = m_override(request);
        if (response.status != 0)
            return response;
    }
    if (m_token.isEmpty() || request.header("X-Auth-Token") != m_token)
        return FakeHttpResponse::empty(401).withHeader("Www-Authenticate", "Swift realm=\"AUTH_test\"");

    const QString path = request.path();
    if (path == ContainerPath || path == ContainerPath + QLatin1Char('/')) {
        if (request.method == "GET")
            return list(request);
        return FakeHttpResponse::empty(405);
    }
    if (!path.startsWith(ContainerPath + QLatin1Char('/')))
        return FakeHttpResponse::text("no such container", 404);

    const QString name = path.mid(ContainerPath.size() + 1);
    const qsizetype length = name.toUtf8().size();
    if (length > MaximumNameLength)
        return FakeHttpResponse::text("Object name length of " + QByteArray::number(length) + " longer than "
                                          + QByteArray::number(MaximumNameLength),
                                      400);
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
    // "path" takes precedence: when it is there, "prefix" and "delimiter" are ignored.
    if (query.contains(QStringLiteral("path"))) {
        // The objects right below the pseudo-folder, those whose names end
        // in "/" there included, without what lies deeper.
        QString prefix = query.value(QStringLiteral("path"));
        // With "docs" turned into "docs/", "docs2/a" stays out, and so does an object named just
        // "docs". An empty path stays empty and lists the top level.
        if (!prefix.isEmpty() && !prefix.endsWith(QLatin1Char('/')))
            prefix += QLatin1Char('/');
        for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
            if (!it.key().startsWith(prefix) || it.key().size() == prefix.size())
                continue;
            // For "docs/", "docs/a.txt" has no further slash and "docs/sub/" has it at the end, so
            // both are listed; "docs/sub/b.txt" is left out.
            const qsizetype slash = it.key().indexOf(QLatin1Char('/'), prefix.size());
            if (slash < 0 || slash == it.key().size() - 1)
                entries.append(listingEntry(it.key(), it.value()));
        }
    } else {
        const QString prefix = query.value(QStringLiteral("prefix"));
        const QString delimiter = query.value(QStringLiteral("delimiter"));
        QString lastSubdir;
        for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
            if (!it.key().startsWith(prefix))
                continue;
            // The search starts behind the prefix, whose own delimiters don't count. Without a
            // delimiter the listing is flat.
            const qsizetype cut = delimiter.isEmpty() ? -1 : it.key().indexOf(delimiter, prefix.size());
            if (cut < 0) {
                entries.append(listingEntry(it.key(), it.value()));
                continue;
            }
            const QString subdir = it.key().left(cut + delimiter.size());
            // Comparing with the previous one is enough, because sorted names with a common
            // beginning are neighbours: "docs/sub/a" and "docs/sub/b" give one "docs/sub/".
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
        return headOnly ? FakeHttpResponse::empty(404) : notFound();
    const Object object = m_objects.value(name);
    FakeHttpResponse response;
    response.body = object.data;
    response = response.withHeader("Content-Type", object.contentType)
                   .withHeader("Last-Modified", httpDate(object.modified));
    if (object.manifest != NoManifest) {
        QByteArray etags;
        for (const QString &segment : segmentsOf(object))
            etags += md5(m_objects.value(segment).data);
        response.body = contentOf(object);
        response = response.withHeader("Etag", '"' + md5(etags) + '"');
        if (object.manifest == DynamicManifest)
            return response.withHeader("X-Object-Manifest",
                                       (ContainerName + QLatin1Char('/') + object.segments.value(0)).toUtf8());
        return response.withHeader("X-Static-Large-Object", "True");
    }
    switch (m_etagMode) {
    case TrueEtag:
        response = response.withHeader("Etag", md5(object.data));
        break;
    case UpperCaseEtag:
        response = response.withHeader("Etag", md5(object.data).toUpper());
        break;
    case QuotedEtag:
        response = response.withHeader("Etag", '"' + md5(object.data) + '"');
        break;
    case WrongEtag:
        response = response.withHeader("Etag", md5(object.data + "x"));
        break;
    case NoEtag:
        break;
    }
    return response;
}

FakeHttpResponse FakeObjectStore::put(const QString &name, const FakeHttpRequest &request)
{
    // A quoted tag is taken, an upper-case one is not.
    const QByteArray sentEtag = unquoted(request.header("Etag"));
    // Without a tag nothing is compared. A mismatch returns before the insert, so an object
    // already there is kept.
    if (!sentEtag.isEmpty() && sentEtag != md5(request.body))
        return FakeHttpResponse::text("<html><h1>Unprocessable Entity</h1><p>Unable to process the contained "
                                      "instructions</p></html>",
                                      422, "text/html; charset=UTF-8");
    QByteArray contentType = request.header("Content-Type");
    if (contentType.isEmpty())
        contentType = guessedContentType(name);
    m_objects.insert(name, {request.body, contentType, QDateTime::currentDateTimeUtc()});
    return FakeHttpResponse::empty(201).withHeader("Etag", md5(request.body));
}

FakeHttpResponse FakeObjectStore::copy(const QString &name, const FakeHttpRequest &request)
{
    // "<container>/<object>", with or without a leading "/", decoded once.
    QString destination = QUrl::fromPercentEncoding(request.header("Destination"));
    if (destination.startsWith(QLatin1Char('/')))
        destination.remove(0, 1);
    // "/default/a/b.txt" gives the container "default" and the target "a/b.txt"; later slashes
    // stay in the target. "default" alone has no target and gets 412.
    const QString container = destination.section(QLatin1Char('/'), 0, 0);
    const QString target = destination.section(QLatin1Char('/'), 1);
    if (container.isEmpty() || target.isEmpty())
        return FakeHttpResponse::text("Destination header must be of the form <container name>/<object name>", 412);
    // A destination in another container and a missing source give the same 404.
    if (container != ContainerName || !m_objects.contains(name))
        return notFound();
    // A manifest's copy is a plain object of the segments' content.
    const Object source = m_objects.value(name);
    // The content is complete before the insert, so copying an object onto its own name works; a
    // manifest then becomes plain.
    const Object copied{contentOf(source), source.contentType, QDateTime::currentDateTimeUtc()};
    m_objects.insert(target, copied);
    return FakeHttpResponse::empty(201).withHeader("Etag", md5(copied.data));
}

FakeHttpResponse FakeObjectStore::remove(const QString &name)
{
    // The map returns the number of entries removed, so a second DELETE gets 404. Deleting a
    // manifest leaves its segments in place.
    if (!m_objects.remove(name))
        return notFound();
    return FakeHttpResponse::empty(204);
}
