// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakebrowser.h"

#include <QDesktopServices>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// As many redirects in a row as a browser follows.
constexpr int MaxRedirects = 20;

// The redirect receiver is reached as "localhost" too.
bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    return (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost")
                || host == QLatin1String("::1"));
}

} // namespace

FakeBrowser::FakeBrowser(QObject *parent)
    : QObject(parent)
{
    registerAs("openUrl");
}

FakeBrowser::~FakeBrowser()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void FakeBrowser::setBehaviour(Behaviour behaviour)
{
    m_behaviour = behaviour;
    // A handler that cannot be called makes openUrl() fail, as on a system
    // without a browser, and never reaches a real one.
    registerAs(behaviour == Missing ? "noSuchMethod" : "openUrl");
}

void FakeBrowser::registerAs(const char *method)
{
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, method);
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, method);
}

void FakeBrowser::clear()
{
    m_opened.clear();
    m_lastStatus = 0;
}

void FakeBrowser::openUrl(const QUrl &url)
{
    m_opened.append(url);
    Q_EMIT opened(url);
    if (m_behaviour != Follow)
        return;
    // Only loopback pages are loaded: tests never leave the machine.
    if (url.host() != QLatin1String("127.0.0.1"))
        return;
    load(url, MaxRedirects);
}

void FakeBrowser::load(const QUrl &url, int redirectsLeft)
{
    QNetworkRequest request(url);
    // Redirects are followed here, one request a page: Qt following them
    // itself (6.4 and 6.11 alike) sometimes sends the first request once
    // more when the machine is busy, and a server sees two visits of a page.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_manager.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, redirectsLeft] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl target = reply->url().resolved(
                reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        if (status >= 300 && status < 400 && redirectsLeft > 0 && isLoopback(target)) {
            load(target, redirectsLeft - 1);
            return;
        }
        m_lastStatus = status;
        Q_EMIT pageLoaded(reply->url(), m_lastStatus);
    });
}
