#include "fakebrowser.h"

#include <QDesktopServices>
#include <QNetworkReply>
#include <QNetworkRequest>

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
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_manager.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        m_lastStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        Q_EMIT pageLoaded(reply->url(), m_lastStatus);
        reply->deleteLater();
    });
}
