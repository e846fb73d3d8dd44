// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef QUOTEDOWNLOADINTERFACE_H
#define QUOTEDOWNLOADINTERFACE_H

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class Security;

// What the host asks of a quote provider: who it is, and the download of the
// latest prices of its securities and currency rates. The provider reports
// each price with its own signal updatePrice(QString, double, QDate).
class QuoteDownloadInterface : public QObject
{
public:
    explicit QuoteDownloadInterface(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ~QuoteDownloadInterface() override = default;

    virtual QString providerScheme() const = 0;
    virtual QString providerName() const = 0;
    virtual QIcon providerIcon() const = 0;
    // Fetches the prices of the listed securities; the handled ones are
    // removed from the list. manager is borrowed for the call.
    virtual bool download(QList<Security> &securities, const QString &currency, QNetworkAccessManager *manager) = 0;
};

#define QuoteDownloadInterface_iid "com.tmervak.QKorvanel.QuoteDownloadInterface/1.0"
Q_DECLARE_INTERFACE(QuoteDownloadInterface, QuoteDownloadInterface_iid)

#endif // QUOTEDOWNLOADINTERFACE_H
