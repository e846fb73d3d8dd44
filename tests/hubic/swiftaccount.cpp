// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "swiftaccount.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>
#include <QTimer>

namespace {

// Sends requests to a real object store and blocks the caller until each has its answer. The
// object calls and the listing all go through send(), which adds the token, runs a local event
// loop and turns the reply into an Answer. ofRunningStore() reads address and token from a
// credentials file and gives out an account only after clear() has emptied the container. Failures
// come back as a status or an error text, which the caller must check.
constexpr int AnswerTimeLimitMs = 30000;

} // namespace

QByteArray SwiftAccount::Answer::header(const QByteArray &name) const
{
    // HTTP field names ignore case, so "etag" finds "Etag". The first match wins; a missing field
    // and an empty one look the same to the caller.
    for (const auto &field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return QByteArray();
}

bool SwiftAccount::readCredentials(const QString &fileName, QUrl *storageUrl, QByteArray *token, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    while (!file.atEnd()) {
        // Without trimmed() the line end would become part of the token. Of a key that occurs
        // twice, the last value stays.
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("OS_STORAGE_URL="))
            *storageUrl = QUrl::fromEncoded(line.mid(int(qstrlen("OS_STORAGE_URL="))));
        else if (line.startsWith("OS_AUTH_TOKEN="))
            *token = line.mid(int(qstrlen("OS_AUTH_TOKEN=")));
    }
    // Lines not found leave the arguments as they came, so the caller must pass them in empty: a
    // default QUrl is not valid and is caught here.
    if (!storageUrl->isValid() || token->isEmpty()) {
        *error = QStringLiteral("%1 lacks OS_STORAGE_URL or OS_AUTH_TOKEN").arg(fileName);
        return false;
    }
    return true;
}

std::unique_ptr<SwiftAccount> SwiftAccount::ofRunningStore(QString *reason)
{
    const QString fileName = QStringLiteral(KORVANEL_OBJECTSTORE_CREDENTIALS);
    QUrl storageUrl;
    QByteArray token;
    QString error;
    // Whichever step fails, reading the file or clearing the container, has filled error, and that
    // text goes into the reason.
    auto account = readCredentials(fileName, &storageUrl, &token, &error)
                       ? std::make_unique<SwiftAccount>(storageUrl, token)
                       : nullptr;
    if (account && account->clear(&error))
        return account;
    *reason = QStringLiteral("no object store (%1): start one with tests/hubic/objectstore.sh up "
                             "<build folder>/objectstore, as scripts/test.sh does")
                  .arg(error);
    return nullptr;
}

bool SwiftAccount::isRequired()
{
    // Exactly "1" counts; "true" or "yes" do not.
    return qEnvironmentVariable("KORVANEL_REQUIRE_OBJECTSTORE") == QLatin1String("1");
}

SwiftAccount::SwiftAccount(const QUrl &storageUrl, const QByteArray &token)
    : m_storageUrl(storageUrl)
    , m_token(token)
{
}

SwiftAccount::Answer SwiftAccount::head(const QString &name)
{
    return send("HEAD", objectUrl(name, QByteArray()), {}, QByteArray());
}

SwiftAccount::Answer SwiftAccount::get(const QString &name)
{
    return send("GET", objectUrl(name, QByteArray()), {}, QByteArray());
}

SwiftAccount::Answer SwiftAccount::put(const QString &name, const QByteArray &data, const Headers &headers,
                                       const QByteArray &query)
{
    return send("PUT", objectUrl(name, query), headers, data);
}

SwiftAccount::Answer SwiftAccount::remove(const QString &name)
{
    return send("DELETE", objectUrl(name, QByteArray()), {}, QByteArray());
}

QJsonArray SwiftAccount::list(const QString &path, Answer *answer)
{
    QByteArray query = "format=json";
    // Percent-encoded by hand: in a query the store takes "+" for a blank.
    if (!path.isNull())
        query += "&path=" + QUrl::toPercentEncoding(path);
    QUrl url = m_storageUrl;
    url.setPath(m_storageUrl.path() + QStringLiteral("/default"));
    // A folder "a+b" gives "format=json&path=a%2Bb".
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    const Answer listed = send("GET", url, {}, QByteArray());
    if (answer)
        *answer = listed;
    // A body that is no JSON array, such as an error page, gives an empty array. Only the Answer
    // tells a failure from an empty container.
    return QJsonDocument::fromJson(listed.body).array();
}

QStringList SwiftAccount::names(const QString &path)
{
    QStringList found;
    const QJsonArray entries = list(path);
    for (const QJsonValue &entry : entries)
        found.append(entry.toObject().value(QLatin1String("name")).toString());
    return found;
}

bool SwiftAccount::clear(QString *error)
{
    Answer listed;
    const QJsonArray entries = list(QString(), &listed);
    // Checked before the loop: after a failed listing there are no entries, and the loop would
    // report success.
    if (listed.status != 200) {
        *error = QStringLiteral("listing the container: %1 %2").arg(listed.status).arg(listed.error);
        return false;
    }
    for (const QJsonValue &entry : entries) {
        const QString name = entry.toObject().value(QLatin1String("name")).toString();
        const Answer removed = remove(name);
        // 404 is accepted too, since an object already gone is what clear() wants.
        if (removed.status != 204 && removed.status != 404) {
            *error = QStringLiteral("removing %1: %2 %3").arg(name).arg(removed.status).arg(removed.error);
            return false;
        }
    }
    return true;
}

QByteArray SwiftAccount::md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QDateTime SwiftAccount::httpDate(const QByteArray &text)
{
    // The C locale reads the English day and month names on any machine. 'GMT' is only matched as
    // text and sets no zone.
    QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(text),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!time.isValid())
        return QDateTime();
    // Relabels the parsed date and time as UTC without shifting them: 08:12:31 stays 08:12:31.
    return QDateTime(time.date(), time.time(), QTimeZone::utc());
}

QUrl SwiftAccount::objectUrl(const QString &name, const QByteArray &query) const
{
    QUrl url = m_storageUrl;
    // Decoded mode: "%" is a character of the name like any other.
    url.setPath(m_storageUrl.path() + QStringLiteral("/default/") + name, QUrl::DecodedMode);
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

SwiftAccount::Answer SwiftAccount::send(const QByteArray &verb, const QUrl &url, const Headers &headers,
                                        const QByteArray &body)
{
    QNetworkRequest request(url);
    // Set before the caller's headers, so a header of the same name given there replaces it.
    request.setRawHeader("X-Auth-Token", m_token);
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);
    QNetworkReply *reply = nullptr;
    // HEAD through its own call: the answer's length is not followed by a body.
    if (verb == "HEAD")
        reply = m_manager.head(request);
    else if (verb == "GET")
        reply = m_manager.get(request);
    else if (verb == "PUT")
        reply = m_manager.put(request, body);
    else if (verb == "DELETE")
        reply = m_manager.deleteResource(request);
    else
        reply = m_manager.sendCustomRequest(request, verb, body);

    // QNetworkAccessManager works through events, so the wait must run an event loop; blocking the
    // thread would stop the reply as well.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(AnswerTimeLimitMs);
    loop.exec();

    Answer answer;
    // Either signal ends the loop, so the reply is asked which one it was. After a timeout the
    // status stays 0.
    if (!reply->isFinished()) {
        reply->abort();
        answer.error = QStringLiteral("no answer within %1 ms").arg(AnswerTimeLimitMs);
    } else {
        // Without an HTTP answer, as on a refused connection, the attribute is missing and toInt()
        // gives 0. An answer such as 404 carries both its status and an error text.
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.headers = reply->rawHeaderPairs();
        answer.body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError)
            answer.error = reply->errorString();
    }
    delete reply;
    return answer;
}
