// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakehubicservice.h"

#include "fakeobjectstore.h"

#include <QJsonDocument>
#include <QJsonObject>

FakeHubicService::FakeHubicService(FakeObjectStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_storageExpiry(QDateTime::currentDateTime().addSecs(3600))
{
}

FakeHubicService::FakeHubicService(const QUrl &accountUrl, const QByteArray &token, QObject *parent)
    : QObject(parent)
    , m_accountUrl(accountUrl)
    , m_token(token)
    , m_storageExpiry(QDateTime::currentDateTime().addSecs(3600))
{
}

bool FakeHubicService::listen()
{
    m_oauth.http().on("GET", QStringLiteral("/1.0/account/credentials"),
                      [this](const FakeHttpRequest &request) { return answerCredentials(request); });
    return m_oauth.listen(QStringLiteral("/oauth/auth/"), QStringLiteral("/oauth/token/"));
}

void FakeHubicService::queueCredentialsResponse(const FakeHttpResponse &response)
{
    m_credentialsResponses.append(response);
}

FakeHttpResponse FakeHubicService::defaultCredentials() const
{
    // The service writes the expiry with its zone offset.
    const QByteArray token = m_store ? m_store->token() : m_token;
    const QUrl account = m_store ? m_store->accountUrl() : m_accountUrl;
    // The instant stays the same, only its notation changes: noon UTC goes out as 13:00:00+01:00.
    return credentials(QString::fromLatin1(token), account.toString(),
                       m_storageExpiry.toOffsetFromUtc(3600).toString(Qt::ISODate));
}

FakeHttpResponse FakeHubicService::credentials(const QString &token, const QString &endpoint, const QString &expires)
{
    QJsonObject object;
    if (!token.isNull())
        object.insert(QStringLiteral("token"), token);
    if (!endpoint.isNull())
        object.insert(QStringLiteral("endpoint"), endpoint);
    if (!expires.isNull())
        object.insert(QStringLiteral("expires"), expires);
    return FakeHttpResponse::json(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void FakeHubicService::clearRecords()
{
    m_oauth.clearRecords();
    m_credentialsRequests.clear();
}

FakeHttpResponse FakeHubicService::answerCredentials(const FakeHttpRequest &request)
{
    m_credentialsRequests.append(request);
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer ") || !m_oauth.hasIssuedAccessToken(QString::fromUtf8(authorization.mid(7))))
        return FakeHttpResponse::json("{\"error\":\"invalid_token\"}", 401);
    if (!m_credentialsResponses.isEmpty())
        return m_credentialsResponses.takeFirst();
    return defaultCredentials();
}
