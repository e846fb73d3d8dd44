// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakebrowser.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <sys/stat.h>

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

unsigned modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? unsigned(status.st_mode & 07777) : 0;
}

QString htmlUnescaped(QString text)
{
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// The target of a page's <meta http-equiv="refresh" content="0;url=...">.
QUrl refreshTarget(const QByteArray &page)
{
    static const QRegularExpression refresh(
        QStringLiteral("<meta\\s+http-equiv=\"refresh\"\\s+content=\"\\d+\\s*;\\s*url=([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = refresh.match(QString::fromUtf8(page));
    return match.hasMatch() ? QUrl(htmlUnescaped(match.captured(1)), QUrl::StrictMode) : QUrl();
}

} // namespace

FakeBrowser::FakeBrowser(QObject *parent)
    : QObject(parent)
{
    registerAs("openUrl");
}

FakeBrowser::~FakeBrowser()
{
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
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
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), this, method);
}

void FakeBrowser::clear()
{
    m_opened.clear();
    m_localPages.clear();
    m_lastStatus = 0;
}

void FakeBrowser::openUrl(const QUrl &url)
{
    if (url.isLocalFile()) {
        openLocalPage(url);
        return;
    }
    m_opened.append(url);
    Q_EMIT opened(url);
    if (m_behaviour != Follow)
        return;
    // Only loopback pages are loaded: tests never leave the machine.
    if (url.host() != QLatin1String("127.0.0.1"))
        return;
    load(url, MaxRedirects);
}

void FakeBrowser::openLocalPage(const QUrl &url)
{
    LocalPage page;
    page.path = url.toLocalFile();
    page.mode = modeOf(page.path);
    page.folderMode = modeOf(QFileInfo(page.path).path());
    QFile file(page.path);
    if (file.open(QIODevice::ReadOnly))
        page.forwardsTo = refreshTarget(file.readAll());
    m_localPages.append(page);
    if (page.forwardsTo.isValid() && !page.forwardsTo.isLocalFile())
        openUrl(page.forwardsTo);
}

void FakeBrowser::load(const QUrl &url, int redirectsLeft)
{
    QNetworkRequest request(url);
    // Redirects are followed here, one request a page: Qt following them
    // itself (6.4 and 6.11 alike) sometimes sends the first request once
    // more when the machine is busy, and a server sees two visits of a page.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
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
