// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "redirectingnetworkaccessmanager.h"

#include <QNetworkRequest>

RedirectingNetworkAccessManager::RedirectingNetworkAccessManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

void RedirectingNetworkAccessManager::redirectHost(const QString &host, quint16 port)
{
    m_hosts.insert(host.toLower(), port);
}

void RedirectingNetworkAccessManager::redirectAll(quint16 port)
{
    m_allPort = port;
}

QList<QUrl> RedirectingNetworkAccessManager::originalUrls() const
{
    return m_originalUrls;
}

void RedirectingNetworkAccessManager::clear()
{
    // Only the record is emptied; the redirections stay.
    m_originalUrls.clear();
}

QNetworkReply *RedirectingNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                              QIODevice *outgoingData)
{
    const QUrl original = request.url();
    m_originalUrls.append(original);
    // After redirectHost("Files.Test", 9000) and redirectAll(9001), files.test gets 9000 and other
    // hosts 9001. Port 0 means no redirection, even for a single host.
    const quint16 port = m_hosts.value(original.host().toLower(), m_allPort);
    if (port == 0 || original.host() == QLatin1String("127.0.0.1"))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);

    QUrl target = original;
    target.setScheme(QStringLiteral("http"));
    target.setHost(QStringLiteral("127.0.0.1"));
    target.setPort(port);
    QNetworkRequest redirected = request;
    redirected.setUrl(target);
    // Without this Qt would send the new URL's host; a Host header set by the caller wins.
    if (!redirected.hasRawHeader("Host"))
        redirected.setRawHeader("Host", original.host().toUtf8());
    return QNetworkAccessManager::createRequest(op, redirected, outgoingData);
}
