// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef REDIRECTINGNETWORKACCESSMANAGER_H
#define REDIRECTINGNETWORKACCESSMANAGER_H

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QUrl>

// A network access manager, lent to the code under test like the host's, that
// carries requests for chosen hosts to fake services on 127.0.0.1. The
// request is otherwise unchanged; its Host header keeps the original host.
class RedirectingNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit RedirectingNetworkAccessManager(QObject *parent = nullptr);

    void redirectHost(const QString &host, quint16 port);
    void redirectAll(quint16 port);

    QList<QUrl> originalUrls() const;
    void clear();

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    QHash<QString, quint16> m_hosts;
    quint16 m_allPort = 0;
    QList<QUrl> m_originalUrls;
};

#endif // REDIRECTINGNETWORKACCESSMANAGER_H
