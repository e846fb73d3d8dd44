// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FAKEBROWSER_H
#define FAKEBROWSER_H

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

// Stands in for the system web browser: while it lives, QDesktopServices
// hands it every http, https and file URL to open. A local page that
// forwards with a "refresh" meta element is read as a browser reads it, and
// the page it forwards to is opened. Depending on its behaviour it
// loads the page as a browser would (following redirects, so an OAuth
// consent page reaches the loopback receiver), only records the URL, or is
// missing: QDesktopServices::openUrl() then fails. As a browser tab, it
// sends one request for each page it reaches, and loads loopback pages only.
class FakeBrowser : public QObject
{
    Q_OBJECT
public:
    enum Behaviour {
        Follow,
        Ignore,
        Missing
    };

    // A local page the browser was opened on, as it found it.
    struct LocalPage
    {
        QString path;
        unsigned mode = 0;       // the file's permission bits
        unsigned folderMode = 0; // those of its folder
        QUrl forwardsTo;         // empty when it forwards nowhere
    };

    explicit FakeBrowser(QObject *parent = nullptr);
    ~FakeBrowser() override;

    void setBehaviour(Behaviour behaviour);
    // The web pages opened, a local page's target in its place.
    QList<QUrl> openedUrls() const { return m_opened; }
    QList<LocalPage> localPages() const { return m_localPages; }
    // Status code of the last page reached after the redirects.
    int lastStatus() const { return m_lastStatus; }
    void clear();

Q_SIGNALS:
    void opened(const QUrl &url);
    void pageLoaded(const QUrl &url, int status);

public Q_SLOTS:
    void openUrl(const QUrl &url);

private:
    void registerAs(const char *method);
    void openLocalPage(const QUrl &url);
    void load(const QUrl &url, int redirectsLeft);

    Behaviour m_behaviour = Follow;
    QList<QUrl> m_opened;
    QList<LocalPage> m_localPages;
    int m_lastStatus = 0;
    QNetworkAccessManager m_manager;
};

#endif // FAKEBROWSER_H
