// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "oauthhubic.h"

#include "hubiclogging.h"
#include "o2settingsstore.h"
#include "oauthsettings.h"
#include "settingskeys.h"
#include "tokentext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// The client's redirect URI as hubiC has it registered, which it takes only
// as written: localhost, where the receiver answers on both loopback addresses.
const QString RedirectUri = QStringLiteral("http://localhost:8080/");
const QString AuthorizationPath = QStringLiteral("/oauth/auth/");
const QString TokenPath = QStringLiteral("/oauth/token/");
const QString CredentialsPath = QStringLiteral("/1.0/account/credentials");
const QString Scope = QStringLiteral("usage.r,account.r,getAllLinks.r,credentials.r,activate.w,links.drw");
const QString ContainerSuffix = QStringLiteral("/default");

const QString DefaultClientId = QStringLiteral("api_hubic_Wd7pQe2LrX9tYb4MzK1sHc6VnJ8fGa3U");
const QString DefaultClientSecret = QStringLiteral("Rk3vN8qW2xLp7bTz5mHd9sYc4fJg6aQe1uVn0wKr8tBy3hXo5jDl7iFs2eMa9cPz");

// hubiC takes no PKCE; its token reply's type is kept beside the tokens.
BrowserSignIn::Service hubicService()
{
    return {QStringLiteral("hubiC"),
            QUrl(RedirectUri),
            DefaultClientId,
            DefaultClientSecret,
            SettingsKeys::ApiUrl,
            SettingsKeys::DefaultHubicApiUrl,
            AuthorizationPath,
            TokenPath,
            Scope,
            false,
            {SettingsKeys::TokenType}};
}

} // namespace

OAuthHubic::OAuthHubic(const QString &scheme, QObject *parent)
    : BrowserSignIn(scheme, hubicService(), parent)
    , m_credentialsUrl(serviceUrl(CredentialsPath))
{
}

void OAuthHubic::authenticate(QString &endpoint, QString &token)
{
    // grant() may wait in an event loop where this object gets deleted. The members are then gone,
    // and the caller's endpoint and token stay as they were.
    const QPointer<OAuthHubic> alive(this);
    if (!isFresh(m_storageExpires))
        grant();
    if (!alive)
        return;
    endpoint = m_storageEndpoint;
    token = m_storageToken;
}

void OAuthHubic::continueAfterTokens()
{
    // The access token does not open the object store, so the sign-in goes on instead of ending
    // here.
    onAuthenticated();
}

void OAuthHubic::tokenRequestFailed(QNetworkReply::NetworkError error, const QString &errorText)
{
    qCDebug(lcHubic) << "Error:" << error << ", ErrStr:" << errorText;
    BrowserSignIn::tokenRequestFailed(error, errorText);
}

void OAuthHubic::onAuthenticated()
{
    QNetworkRequest request(m_credentialsUrl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    prepareRequest(&request, "GET");
    QNetworkReply *reply = networkAccessManager()->get(request);
    m_credentialsReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onCredentialsReply(reply); });
}

void OAuthHubic::onCredentialsReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_credentialsReply)
        return;
    m_credentialsReply.clear();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcHubic).noquote() << QStringLiteral("Error on account credential getting: ") + reply->errorString();
        failSignIn();
        return;
    }

    const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
    const QString token = object.value(QLatin1String("token")).toString();
    const QString account = object.value(QLatin1String("endpoint")).toString();
    // Every file request sends the storage token to the endpoint, in a
    // header of its own.
    if (!OAuthSettings::isAcceptableBase(QUrl(account, QUrl::StrictMode)) || hasControlCharacter(account)
        || token.isEmpty() || hasControlCharacter(token)) {
        qCWarning(lcHubic) << "Error on account credential getting: unusable credentials for" << account;
        failSignIn();
        return;
    }
    m_storageToken = token;
    m_storageEndpoint = account + ContainerSuffix;
    m_storageExpires = QDateTime::fromString(object.value(QLatin1String("expires")).toString(), Qt::ISODate);
    qCDebug(lcHubic) << "Connection succeeded, access token and endpoint available";
    Q_EMIT connected();
    succeedSignIn();
}

// The credentials request of a sign-in that ended goes with it.
void OAuthHubic::signInEnded()
{
    if (!m_credentialsReply)
        return;
    QNetworkReply *reply = m_credentialsReply;
    // Cleared before abort(), which emits finished() at once: onCredentialsReply() then no longer
    // sees the current reply and returns without reporting a failure.
    m_credentialsReply.clear();
    reply->abort();
}
