// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FAKEBROWSER_H
#define FAKEBROWSER_H

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

// Stands in for the system web browser: while it lives, QDesktopServices
// hands it every http and https URL to open. Depending on its behaviour it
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

    explicit FakeBrowser(QObject *parent = nullptr);
    ~FakeBrowser() override;

    void setBehaviour(Behaviour behaviour);
    QList<QUrl> openedUrls() const { return m_opened; }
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
    void load(const QUrl &url, int redirectsLeft);

    Behaviour m_behaviour = Follow;
    QList<QUrl> m_opened;
    int m_lastStatus = 0;
    QNetworkAccessManager m_manager;
};

#endif // FAKEBROWSER_H
