// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakeoauthserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QUrlQuery>

namespace {

QByteArray encoded(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

} // namespace

FakeOAuthServer::FakeOAuthServer(QObject *parent)
    : QObject(parent)
{
}

bool FakeOAuthServer::listen(const QString &authorizationPath, const QString &tokenPath)
{
    m_authorizationPath = authorizationPath;
    m_tokenPath = tokenPath;
    m_http.on("GET", authorizationPath,
              [this](const FakeHttpRequest &request) { return authorize(request); });
    m_http.on("POST", tokenPath, [this](const FakeHttpRequest &request) { return token(request); });
    return m_http.listen();
}

QUrl FakeOAuthServer::authorizationUrl() const
{
    return baseUrl().resolved(QUrl(m_authorizationPath));
}

QUrl FakeOAuthServer::tokenUrl() const
{
    return baseUrl().resolved(QUrl(m_tokenPath));
}

void FakeOAuthServer::queueTokenResponse(const FakeHttpResponse &response)
{
    m_tokenResponses.append(response);
}

void FakeOAuthServer::clearTokenResponses()
{
    m_tokenResponses.clear();
}

void FakeOAuthServer::clearRecords()
{
    m_authorizationRequests.clear();
    m_tokenRequests.clear();
    m_http.clear();
}

FakeHttpResponse FakeOAuthServer::goodTokens(const QString &accessToken, const QString &refreshToken,
                                             int expiresIn)
{
    QJsonObject object{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                       {QStringLiteral("expires_in"), expiresIn}};
    if (!refreshToken.isEmpty())
        object.insert(QStringLiteral("refresh_token"), refreshToken);
    return FakeHttpResponse::json(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

FakeHttpResponse FakeOAuthServer::tokenError(int status, const QByteArray &error)
{
    return FakeHttpResponse::json("{\"error\":\"" + error + "\"}", status);
}

QUrl FakeOAuthServer::refusingUrl(const QString &path)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

FakeHttpResponse FakeOAuthServer::authorize(const FakeHttpRequest &request)
{
    m_authorizationRequests.append(request);
    const QUrlQuery query = request.query();
    const QString redirectUri = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (redirectUri.isEmpty())
        return FakeHttpResponse::text("missing redirect_uri", 400);

    if (m_consent == WrongState || m_consent == RefuseWithWrongState)
        state += QStringLiteral("-other");
    QByteArray location = redirectUri.toUtf8();
    location += redirectUri.contains(QLatin1Char('?')) ? '&' : '?';
    if (m_consent == Refuse || m_consent == RefuseWithWrongState)
        location += "error=access_denied";
    else
        location += "code=" + encoded(m_code);
    location += "&state=" + encoded(state);
    return FakeHttpResponse::empty(302).withHeader("Location", location);
}

FakeHttpResponse FakeOAuthServer::token(const FakeHttpRequest &request)
{
    m_tokenRequests.append(request);
    if (m_tokenResponses.isEmpty())
        return goodTokens();
    return m_tokenResponses.takeFirst();
}
