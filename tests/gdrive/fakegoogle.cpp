// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakegoogle.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUrlQuery>

namespace {

// Splits a search expression at " and " outside string literals.
QStringList clausesOf(const QString &search)
{
    // A search such as name = 'a and b' and trashed = false gives two clauses, since the first "
    // and " lies inside quotes. The clauses keep their quotes and escapes, which literal() takes
    // off later.
    QStringList clauses;
    QString current;
    bool inLiteral = false;
    for (qsizetype i = 0; i < search.size(); ++i) {
        const QChar c = search.at(i);
        // A backslash and the character after it are copied as a pair, so an escaped quote does
        // not end the literal.
        if (inLiteral && c == QLatin1Char('\\') && i + 1 < search.size()) {
            current += c;
            current += search.at(++i);
            continue;
        }
        if (c == QLatin1Char('\''))
            inLiteral = !inLiteral;
        if (!inLiteral && search.mid(i, 5) == QLatin1String(" and ")) {
            clauses.append(current);
            current.clear();
            // The separator is five characters long: four are skipped here and the fifth by the
            // loop's own increment.
            i += 4;
            continue;
        }
        current += c;
    }
    clauses.append(current);
    return clauses;
}

// The text of a literal 'like \'this\'', or a null string.
QString literal(const QString &text)
{
    // The size test refuses a lone quote, which would otherwise pass as both the opening and the
    // closing one.
    if (text.size() < 2 || !text.startsWith(QLatin1Char('\'')) || !text.endsWith(QLatin1Char('\'')))
        return QString();
    // The value starts out empty but not null, because matches() takes a null result to mean a
    // malformed literal.
    QString value = QLatin1String("");
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            // A backslash just before the last quote would escape that quote, which leaves the
            // literal without an end.
            if (i + 1 >= text.size() - 1)
                return QString();
            c = text.at(++i);
        } else if (c == QLatin1Char('\'')) {
            return QString();
        }
        value += c;
    }
    return value;
}

const QString FilesPath = QStringLiteral("/drive/v3/files");
const QString UploadPath = QStringLiteral("/upload/drive/v3/files");

// The identifier that follows the prefix in the request's path.
QString idAfter(const FakeHttpRequest &request, const QString &prefix)
{
    // With FilesPath as the prefix, /drive/v3/files/file-3/copy gives file-3: the prefix and its
    // slash are cut off, then everything from the next slash on.
    return request.path().mid(prefix.size() + 1).section(QLatin1Char('/'), 0, 0);
}

// A body that is not a JSON object gives an empty object, so callers see its fields as absent
// rather than a parse error.
QJsonObject jsonOf(const FakeHttpRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// The reason goes into the JSON text unescaped, so it must hold no quotes or backslashes.
FakeHttpResponse badRequest(const QByteArray &why)
{
    return FakeHttpResponse::json("{\"error\":{\"code\":400,\"message\":\"" + why + "\"}}", 400);
}

// The metadata and the content of a multipart body in the uploader's
// framing (line feeds only). The first occurrence of a delimiter ends a
// part, as with any multipart reader.
bool splitMultipart(const QByteArray &body, const QByteArray &boundary, QByteArray *metadata, QByteArray *contentType,
                    QByteArray *content)
{
    const QByteArray open = "--" + boundary + '\n';
    const QByteArray between = "\n--" + boundary + '\n';
    const QByteArray close = "\n--" + boundary + "--\n";
    if (boundary.isEmpty() || !body.startsWith(open) || !body.endsWith(close))
        return false;
    const qsizetype second = body.indexOf(between, open.size());
    if (second < 0)
        return false;
    // A part is one Content-Type line, a blank line and the data. The header name with its colon
    // and space is 14 characters, so "Content-Type: text/plain", a blank line and "abc" give the
    // type text/plain and the data abc.
    const auto partOf = [](const QByteArray &part, QByteArray *type, QByteArray *data) {
        const qsizetype blank = part.indexOf("\n\n");
        if (blank < 0 || !part.startsWith("Content-Type: "))
            return false;
        *type = part.mid(14, blank - 14);
        *data = part.mid(blank + 2);
        return true;
    };
    QByteArray metadataType;
    const QByteArray first = body.mid(open.size(), second - open.size());
    const qsizetype contentStart = second + between.size();
    // The search is for the delimiter without its ending, so it stops at a further part as well as
    // at the close. Content that itself contains the delimiter is cut short there, and create()
    // then stores the shortened content with a size and checksum to match.
    const qsizetype contentEnd = body.indexOf("\n--" + boundary, contentStart);
    if (!partOf(first, &metadataType, metadata) || metadataType != "application/json; charset=UTF-8"
        || !partOf(body.mid(contentStart, contentEnd - contentStart), contentType, content))
        return false;
    return true;
}

} // namespace

FakeGoogle::FakeGoogle(QObject *parent)
    : QObject(parent)
{
}

bool FakeGoogle::listen()
{
    // The listing does not go through route(): it is recorded in m_listings instead of
    // m_operations, and failures set with failOperations("GET", ...) affect downloads but not
    // listings.
    m_oauth.http().on("GET", FilesPath, [this](const FakeHttpRequest &request) { return list(request); });
    route("GET", FilesPath + QLatin1String("/*"), &FakeGoogle::download);
    route("POST", UploadPath, &FakeGoogle::create);
    route("PATCH", UploadPath + QLatin1String("/*"), &FakeGoogle::replaceContent);
    route("POST", FilesPath, &FakeGoogle::createFolder);
    route("POST", FilesPath + QLatin1String("/*"), &FakeGoogle::copy);
    route("PATCH", FilesPath + QLatin1String("/*"), &FakeGoogle::update);
    route("DELETE", FilesPath + QLatin1String("/*"), &FakeGoogle::remove);
    return m_oauth.listen(QStringLiteral("/o/oauth2/v2/auth"), QStringLiteral("/o/oauth2/token"));
}

void FakeGoogle::configure(const QString &scheme) const
{
    configure(baseUrl(), scheme);
}

// A default QSettings belongs to the organization and application names of the running process, so
// the back-end finds these values only if it reads the same store. Both keys get the same address
// because one server plays both hosts. For the scheme gdrive the first key is
// gdrive/oauth/accountsUrl.
void FakeGoogle::configure(const QUrl &baseUrl, const QString &scheme)
{
    QSettings settings;
    const QString base = baseUrl.toString();
    settings.setValue(scheme + QLatin1String("/oauth/accountsUrl"), base);
    settings.setValue(scheme + QLatin1String("/oauth/apiUrl"), base);
}

// The parent is stored unchecked, so a root such as "root" can be used without an entry of its
// own. A folder gets no modification time, and resource() then leaves that field out.
QString FakeGoogle::addFolder(const QString &parent, const QString &name)
{
    Entry entry;
    entry.id = newId("folder");
    entry.name = name;
    entry.mimeType = QLatin1String(FolderType);
    entry.parent = parent;
    m_entries.append(entry);
    return entry.id;
}

// Size and checksum are only what the metadata claims: the content stays empty, so a download of
// such a file gives no bytes whatever size was passed. Tests that read the content back need
// addDocument().
QString FakeGoogle::addFile(const QString &parent, const QString &name, qint64 size, const QString &md5)
{
    Entry entry;
    entry.id = newId("file");
    entry.name = name;
    entry.mimeType = QStringLiteral("application/qkorvanel");
    entry.parent = parent;
    entry.size = size;
    entry.md5 = md5;
    entry.modifiedTime = QStringLiteral("2026-03-04T05:06:07.890Z");
    m_entries.append(entry);
    return entry.id;
}

QString FakeGoogle::addDocument(const QString &parent, const QString &name, const QByteArray &content)
{
    const QString id = addFile(parent, name, content.size(), md5Of(content));
    // This relies on addFile() appending its entry at the end of the list.
    m_entries.last().content = content;
    return id;
}

// The entry is taken as it is, which allows trashed files and several of the same name in a
// folder. Its id is not compared with those present, and lookups by id find the first match.
void FakeGoogle::addEntry(const Entry &entry)
{
    m_entries.append(entry);
}

void FakeGoogle::setChecksum(const QString &id, const QString &md5)
{
    const int index = indexOf(id);
    if (index >= 0)
        m_entries[index].md5 = md5;
}

QList<FakeGoogle::Entry> FakeGoogle::entriesNamed(const QString &parent, const QString &name) const
{
    QList<Entry> found;
    for (const Entry &entry : m_entries) {
        if (entry.parent == parent && entry.name == name)
            found.append(entry);
    }
    return found;
}

FakeGoogle::Entry FakeGoogle::entry(const QString &id) const
{
    const int index = indexOf(id);
    return index >= 0 ? m_entries.at(index) : Entry();
}

QString FakeGoogle::md5Of(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

int FakeGoogle::indexOf(const QString &id) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).id == id)
            return i;
    }
    return -1;
}

// One counter serves both kinds: a folder added first and a file after it become folder-1 and
// file-2. Entries made through requests draw on it too, so ids depend on the order of all
// creations.
QString FakeGoogle::newId(const char *kind)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(m_nextId++);
}

// The counter starts again, so a test that builds the same tree gets the same ids. Records,
// failures, redirects, the override and the accepted token stay as they were.
void FakeGoogle::clearFiles()
{
    m_entries.clear();
    m_nextId = 1;
}

// Emptying m_listings also restarts the count that failListings() compares its `after` with.
void FakeGoogle::clearRecords()
{
    m_listings.clear();
    m_operations.clear();
    m_oauth.clearRecords();
}

QString FakeGoogle::formValue(const QByteArray &encoded)
{
    QByteArray bytes = encoded;
    // Plus signs are replaced before decoding, so that an encoded plus survives: a+b%2Bc becomes
    // "a b+c".
    bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

QString FakeGoogle::searchOf(const FakeHttpRequest &request)
{
    // The query is split while still encoded, so an encoded ampersand inside the expression does
    // not cut it off.
    const QList<QByteArray> items = request.rawQuery().split('&');
    for (const QByteArray &item : items) {
        if (item.startsWith("q="))
            return formValue(item.mid(2));
    }
    return QString();
}

// The caller sets understood to true beforehand; this method only ever clears it. All clauses are
// read even after one fails to match, so that an unknown or malformed clause is noticed for an
// entry that was already ruled out.
bool FakeGoogle::matches(const Entry &entry, const QStringList &clauses, bool *understood) const
{
    bool result = true;
    for (const QString &clause : clauses) {
        if (clause == QLatin1String("trashed = false")) {
            result = result && !entry.trashed;
        } else if (clause.endsWith(QLatin1String(" in parents"))) {
            // The suffix is 11 characters long: 'root' in parents leaves 'root' with its quotes
            // for literal() to decode.
            const QString id = literal(clause.chopped(11));
            *understood = *understood && !id.isNull();
            result = result && entry.parent == id;
        } else if (clause.startsWith(QLatin1String("name = "))) {
            const QString name = literal(clause.mid(7));
            *understood = *understood && !name.isNull();
            result = result && entry.name == name;
        } else if (clause.startsWith(QLatin1String("mimeType = "))) {
            const QString type = literal(clause.mid(11));
            *understood = *understood && !type.isNull();
            result = result && entry.mimeType == type;
        } else {
            *understood = false;
        }
    }
    return result;
}

// A handler's answer with status 0 hands the request back to normal handling. The response has
// been overwritten by then, so callers use it only when the result is true.
bool FakeGoogle::overridden(const FakeHttpRequest &request, FakeHttpResponse *response) const
{
    if (!m_override)
        return false;
    *response = m_override(request);
    return response->status != 0;
}

FakeHttpResponse FakeGoogle::list(const FakeHttpRequest &request)
{
    // Recording comes first, so requests that are then overridden, refused or redirected are on
    // record and count towards m_failAfter.
    m_listings.append(request);
    FakeHttpResponse answer;
    if (overridden(request, &answer))
        return answer;
    if (!authorized(request))
        return FakeHttpResponse::json("{\"error\":{\"code\":401}}", 401);
    if (!m_redirect.isEmpty())
        return FakeHttpResponse::empty(302).withHeader("Location", m_redirect.toEncoded());
    // The current request is already counted: with an `after` of 2, listings one and two are
    // answered and the third is the first to fail.
    if (m_listingFailure && m_listings.size() > m_failAfter)
        return FakeHttpResponse::json("{\"error\":{\"code\":500}}", m_listingFailure);

    const QStringList clauses = clausesOf(searchOf(request));
    QJsonArray files;
    for (const Entry &entry : std::as_const(m_entries)) {
        bool understood = true;
        const bool match = matches(entry, clauses, &understood);
        // An expression outside the supported forms is refused, so a test notices it instead of
        // getting a wrong selection of files.
        if (!understood)
            return FakeHttpResponse::json("{\"error\":{\"code\":400,\"message\":\"Invalid Value\"}}", 400);
        if (!match)
            continue;
        // The body of resource() is parsed back, so a file looks the same in a listing as in the
        // answer to a file operation.
        files.append(QJsonDocument::fromJson(resource(entry).body).object());
    }
    return FakeHttpResponse::json(
        QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson(QJsonDocument::Compact));
}

bool FakeGoogle::authorized(const FakeHttpRequest &request) const
{
    return request.header("Authorization") == "Bearer " + m_acceptedToken.toUtf8();
}

// The checks run in a fixed order for each operation: record, override, token, set failure, and
// then the operation itself. A request stopped by one of them leaves the entries unchanged.
// Failures are looked up when the request arrives, so they can be set after listen().
void FakeGoogle::route(const QByteArray &method, const QString &path, Operation operation)
{
    m_oauth.http().on(method, path, [this, method, operation](const FakeHttpRequest &request) {
        m_operations.append(request);
        FakeHttpResponse answer;
        if (overridden(request, &answer))
            return answer;
        if (!authorized(request))
            return FakeHttpResponse::json("{\"error\":{\"code\":401}}", 401);
        if (const int status = m_failures.value(method))
            return FakeHttpResponse::json("{\"error\":{\"code\":" + QByteArray::number(status) + "}}", status);
        return (this->*operation)(request);
    });
}

FakeHttpResponse FakeGoogle::resource(const Entry &entry)
{
    QJsonObject file{{QStringLiteral("id"), entry.id},
                     {QStringLiteral("name"), entry.name},
                     {QStringLiteral("mimeType"), entry.mimeType},
                     {QStringLiteral("parents"), QJsonArray{entry.parent}}};
    if (!entry.modifiedTime.isEmpty())
        file.insert(QStringLiteral("modifiedTime"), entry.modifiedTime);
    if (entry.mimeType != QLatin1String(FolderType)) {
        // Drive sends 64-bit sizes as JSON strings, not numbers.
        file.insert(QStringLiteral("size"), QString::number(entry.size));
        // An empty checksum leaves the field out, which lets a test offer a file without one, for
        // example through setChecksum().
        if (!entry.md5.isEmpty())
            file.insert(QStringLiteral("md5Checksum"), entry.md5);
    }
    return FakeHttpResponse::json(QJsonDocument(file).toJson(QJsonDocument::Compact));
}

FakeHttpResponse FakeGoogle::notFound()
{
    return FakeHttpResponse::json("{\"error\":{\"code\":404,\"message\":\"File not found\"}}", 404);
}

FakeHttpResponse FakeGoogle::download(const FakeHttpRequest &request)
{
    // Only content is served here; a request for metadata gets status 400.
    if (request.rawQuery() != "alt=media")
        return badRequest("metadata not served");
    // The redirect comes before the lookup, so it is sent for unknown ids too.
    if (!m_downloadRedirect.isEmpty())
        return FakeHttpResponse::empty(302).withHeader("Location", m_downloadRedirect.toEncoded());
    const int index = indexOf(idAfter(request, FilesPath));
    if (index < 0)
        return notFound();
    return FakeHttpResponse::text(m_entries.at(index).content, 200, "application/octet-stream");
}

FakeHttpResponse FakeGoogle::create(const FakeHttpRequest &request)
{
    // The raw query is compared as a whole, leading ampersand included, so any added or reordered
    // parameter is refused.
    if (request.rawQuery() != "&uploadType=multipart")
        return badRequest("uploadType");
    const QByteArray type = request.header("Content-Type");
    const QByteArray prefix = "multipart/related; boundary=";
    if (!type.startsWith(prefix))
        return badRequest("not multipart");
    // A missing header counts as 0 and is therefore refused for any body that is not empty.
    if (request.header("Content-Length").toLongLong() != request.body.size())
        return badRequest("length");
    QByteArray metadata, contentType, content;
    if (!splitMultipart(request.body, type.mid(prefix.size()), &metadata, &contentType, &content))
        return badRequest("malformed multipart body");
    const QJsonObject json = QJsonDocument::fromJson(metadata).object();
    const QJsonArray parents = json.value(QLatin1String("parents")).toArray();
    // An entry holds a single parent, so a file with none or with several cannot be stored.
    if (parents.size() != 1)
        return badRequest("parents");

    // Names are not checked for duplicates: as on Drive, creating the same name twice in a folder
    // gives two files with different ids.
    Entry entry;
    entry.id = newId("file");
    entry.name = json.value(QLatin1String("name")).toString();
    entry.mimeType = json.value(QLatin1String("mimeType")).toString();
    entry.parent = parents.at(0).toString();
    entry.content = content;
    entry.size = content.size();
    entry.md5 = md5Of(content);
    entry.modifiedTime = QStringLiteral("2026-05-06T07:08:09.000Z");
    m_entries.append(entry);
    return resource(entry);
}

FakeHttpResponse FakeGoogle::replaceContent(const FakeHttpRequest &request)
{
    if (request.rawQuery() != "&uploadType=media")
        return badRequest("uploadType");
    const int index = indexOf(idAfter(request, UploadPath));
    if (index < 0)
        return notFound();
    // The entry is changed in place, so it keeps its id, name, type and folder. The whole request
    // body is the content, without multipart framing.
    Entry &entry = m_entries[index];
    entry.content = request.body;
    entry.size = request.body.size();
    entry.md5 = md5Of(request.body);
    return resource(entry);
}

FakeHttpResponse FakeGoogle::copy(const FakeHttpRequest &request)
{
    // The route covers any POST below a file, so the action at the end of the path is checked
    // here.
    if (!request.path().endsWith(QLatin1String("/copy")))
        return notFound();
    const int index = indexOf(idAfter(request, FilesPath));
    if (index < 0)
        return notFound();
    const QJsonObject json = jsonOf(request);
    // This is a copy by value, which carries over content, size, checksum and time. Name, type and
    // parent are replaced only if the request gives them.
    Entry entry = m_entries.at(index);
    entry.id = newId("file");
    entry.name = json.value(QLatin1String("name")).toString(entry.name);
    entry.mimeType = json.value(QLatin1String("mimeType")).toString(entry.mimeType);
    const QJsonArray parents = json.value(QLatin1String("parents")).toArray();
    if (!parents.isEmpty())
        entry.parent = parents.at(0).toString();
    m_entries.append(entry);
    return resource(entry);
}

FakeHttpResponse FakeGoogle::update(const FakeHttpRequest &request)
{
    const int index = indexOf(idAfter(request, FilesPath));
    if (index < 0)
        return notFound();
    const QUrlQuery query = request.query();
    const QString add = query.queryItemValue(QStringLiteral("addParents"), QUrl::FullyDecoded);
    const QString remove = query.queryItemValue(QStringLiteral("removeParents"), QUrl::FullyDecoded);
    Entry &entry = m_entries[index];
    // A move names both the new and the current folder. For a file in folder-1, adding folder-2
    // and removing folder-1 moves it, while adding folder-2 alone is refused. The check precedes
    // every change, so a refused request alters nothing.
    if (add.isEmpty() != remove.isEmpty() || (!remove.isEmpty() && remove != entry.parent))
        return badRequest("parents");
    if (!add.isEmpty())
        entry.parent = add;
    const QJsonObject json = jsonOf(request);
    // Without a name in the body the old one stays, so a move need not repeat it.
    if (json.contains(QLatin1String("name")))
        entry.name = json.value(QLatin1String("name")).toString();
    return resource(entry);
}

FakeHttpResponse FakeGoogle::remove(const FakeHttpRequest &request)
{
    const QString id = idAfter(request, FilesPath);
    if (indexOf(id) < 0)
        return notFound();
    // A folder goes with everything below it.
    QStringList gone{id};
    // The list grows while it is walked, which reaches every depth: for folder-1 holding folder-2
    // holding file-3, each pass adds the next one down. The index stays valid when appending moves
    // the list's storage, where an iterator might not.
    for (qsizetype i = 0; i < gone.size(); ++i) {
        for (const Entry &entry : std::as_const(m_entries)) {
            if (entry.parent == gone.at(i))
                gone.append(entry.id);
        }
    }
    m_entries.removeIf([&gone](const Entry &entry) { return gone.contains(entry.id); });
    return FakeHttpResponse::empty(204);
}

FakeHttpResponse FakeGoogle::createFolder(const FakeHttpRequest &request)
{
    const QJsonObject json = jsonOf(request);
    const QJsonArray parents = json.value(QLatin1String("parents")).toArray();
    // Only folders with exactly one parent are made here; files with content come through
    // create().
    if (json.value(QLatin1String("mimeType")).toString() != QLatin1String(FolderType) || parents.size() != 1)
        return badRequest("not a folder");
    return resource(
        m_entries.at(indexOf(addFolder(parents.at(0).toString(), json.value(QLatin1String("name")).toString()))));
}
