#include "fakegoogle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

// Splits a search expression at " and " outside string literals.
QStringList clausesOf(const QString &search)
{
    QStringList clauses;
    QString current;
    bool inLiteral = false;
    for (qsizetype i = 0; i < search.size(); ++i) {
        const QChar c = search.at(i);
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
    if (text.size() < 2 || !text.startsWith(QLatin1Char('\'')) || !text.endsWith(QLatin1Char('\'')))
        return QString();
    QString value = QLatin1String("");
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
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

} // namespace

FakeGoogle::FakeGoogle(QObject *parent)
    : QObject(parent)
{
}

bool FakeGoogle::listen()
{
    m_oauth.http().on("GET", QStringLiteral("/drive/v3/files"),
                      [this](const FakeHttpRequest &request) { return list(request); });
    return m_oauth.listen(QStringLiteral("/o/oauth2/v2/auth"), QStringLiteral("/o/oauth2/token"));
}

void FakeGoogle::configure(const QString &scheme) const
{
    QSettings settings;
    const QString base = m_oauth.baseUrl().toString();
    settings.setValue(scheme + QLatin1String("/oauth/accountsUrl"), base);
    settings.setValue(scheme + QLatin1String("/oauth/apiUrl"), base);
}

QString FakeGoogle::addFolder(const QString &parent, const QString &name)
{
    Entry entry;
    entry.id = QStringLiteral("folder-%1").arg(m_nextId++);
    entry.name = name;
    entry.mimeType = QLatin1String(folderType);
    entry.parent = parent;
    m_entries.append(entry);
    return entry.id;
}

QString FakeGoogle::addFile(const QString &parent, const QString &name, qint64 size, const QString &md5)
{
    Entry entry;
    entry.id = QStringLiteral("file-%1").arg(m_nextId++);
    entry.name = name;
    entry.mimeType = QStringLiteral("application/qkorvanel");
    entry.parent = parent;
    entry.size = size;
    entry.md5 = md5;
    entry.modifiedTime = QStringLiteral("2026-03-04T05:06:07.890Z");
    m_entries.append(entry);
    return entry.id;
}

void FakeGoogle::addEntry(const Entry &entry)
{
    m_entries.append(entry);
}

void FakeGoogle::clearFiles()
{
    m_entries.clear();
    m_nextId = 1;
}

void FakeGoogle::clearRecords()
{
    m_listings.clear();
    m_oauth.clearRecords();
}

QString FakeGoogle::formValue(const QByteArray &encoded)
{
    QByteArray bytes = encoded;
    bytes.replace('+', ' ');
    return QUrl::fromPercentEncoding(bytes);
}

QString FakeGoogle::searchOf(const FakeHttpRequest &request)
{
    const QList<QByteArray> items = request.rawQuery().split('&');
    for (const QByteArray &item : items) {
        if (item.startsWith("q="))
            return formValue(item.mid(2));
    }
    return QString();
}

bool FakeGoogle::matches(const Entry &entry, const QStringList &clauses, bool *understood) const
{
    bool result = true;
    for (const QString &clause : clauses) {
        if (clause == QLatin1String("trashed = false")) {
            result = result && !entry.trashed;
        } else if (clause.endsWith(QLatin1String(" in parents"))) {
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

FakeHttpResponse FakeGoogle::list(const FakeHttpRequest &request)
{
    m_listings.append(request);
    if (request.header("Authorization") != "Bearer " + m_acceptedToken.toUtf8())
        return FakeHttpResponse::json("{\"error\":{\"code\":401}}", 401);
    if (!m_redirect.isEmpty())
        return FakeHttpResponse::empty(302).withHeader("Location", m_redirect.toEncoded());
    if (m_listingFailure && m_listings.size() > m_failAfter)
        return FakeHttpResponse::json("{\"error\":{\"code\":500}}", m_listingFailure);

    const QStringList clauses = clausesOf(searchOf(request));
    QJsonArray files;
    for (const Entry &entry : std::as_const(m_entries)) {
        bool understood = true;
        const bool match = matches(entry, clauses, &understood);
        if (!understood)
            return FakeHttpResponse::json("{\"error\":{\"code\":400,\"message\":\"Invalid Value\"}}", 400);
        if (!match)
            continue;
        QJsonObject file{{QStringLiteral("id"), entry.id},
                         {QStringLiteral("name"), entry.name},
                         {QStringLiteral("mimeType"), entry.mimeType},
                         {QStringLiteral("parents"), QJsonArray{entry.parent}}};
        if (!entry.modifiedTime.isEmpty())
            file.insert(QStringLiteral("modifiedTime"), entry.modifiedTime);
        if (entry.mimeType != QLatin1String(folderType)) {
            file.insert(QStringLiteral("size"), QString::number(entry.size));
            if (!entry.md5.isEmpty())
                file.insert(QStringLiteral("md5Checksum"), entry.md5);
        }
        files.append(file);
    }
    return FakeHttpResponse::json(
            QJsonDocument(QJsonObject{{QStringLiteral("files"), files}}).toJson(QJsonDocument::Compact));
}
