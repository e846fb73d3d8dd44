// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef YAHOOPRICEUPDATER_H
#define YAHOOPRICEUPDATER_H

#include "quotedownloadinterface.h"

#include <QDate>
#include <QPointer>
#include <QString>

class QJsonDocument;
class QUrl;

// Quote provider for Yahoo Finance. Both builds share this class: the CSV
// download build (quotesv7) and, with KORVANEL_QUOTES_JSON defined, the JSON
// quote summary build (quotesv10). Only the price request and the reading of
// its reply differ.
class YahooPriceUpdater : public QuoteDownloadInterface
{
    Q_OBJECT
#ifdef KORVANEL_QUOTES_JSON
    Q_PLUGIN_METADATA(IID "org.korvanel.yahoodownload_new")
#else
    Q_PLUGIN_METADATA(IID "org.korvanel.yahoodownload")
#endif
    Q_INTERFACES(QuoteDownloadInterface)

public:
    explicit YahooPriceUpdater(QObject *parent = nullptr);

    QString providerScheme() const override;
    QString providerName() const override;
    QIcon providerIcon() const override;
    bool download(QList<Security> &securities, const QString &currency, QNetworkAccessManager *networkManager) override;

Q_SIGNALS:
    void updatePrice(const QString &security, double price, const QDate &date);

private:
    struct Fetched;
    enum class PriceReply {
        Received,
        Unknown,
        Failed
    };

    bool getCrumb();
    bool downloadPrices(const QString &symbol);
#ifdef KORVANEL_QUOTES_JSON
    bool decode(const QString &symbol, const QJsonDocument &document);
#else
    bool decode(const QString &symbol, const QString &line);
#endif

    // Shared by both builds. After a wait, nothing of the object is touched
    // unless it is still alive.
    Fetched fetch(const QUrl &url) const;
    PriceReply requestPrice(const QString &path, const QString &symbol, const QList<QPair<QString, QString>> &query,
                            QByteArray *body) const;
    QUrl queryUrl(const QString &path, const QString &symbol, const QList<QPair<QString, QString>> &query) const;
    void report(const QString &symbol, double price, const QDate &date);

    QPointer<QNetworkAccessManager> m_manager;
    QString m_crumb;
};

#endif // YAHOOPRICEUPDATER_H
