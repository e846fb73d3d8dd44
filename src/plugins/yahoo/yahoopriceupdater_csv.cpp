// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The CSV download build: the daily prices of the last seven days, of which
// the last one is kept.
#include "yahoopriceupdater.h"

#include "quoteslogging.h"

#include <QDateTime>

namespace {
// 604800 seconds, the unit of period1 and period2.
const qint64 OneWeek = 7 * 24 * 3600;
}

QString YahooPriceUpdater::providerScheme() const
{
    return QStringLiteral("Yahoov7");
}

QString YahooPriceUpdater::providerName() const
{
    return QStringLiteral("Yahoo Finance v7");
}

// True means handled, so download() drops the security from the list; false ends the whole
// download. An unknown symbol or an unreadable reply counts as handled.
bool YahooPriceUpdater::downloadPrices(const QString &symbol)
{
    // Read once, so that both ends of the period agree.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QByteArray body;
    const PriceReply reply = requestPrice(QStringLiteral("/v7/finance/download/"), symbol,
                                          {{QStringLiteral("period1"), QString::number(now - OneWeek)},
                                           {QStringLiteral("period2"), QString::number(now)},
                                           {QStringLiteral("interval"), QStringLiteral("1d")}},
                                          &body);
    if (reply != PriceReply::Received)
        return reply == PriceReply::Unknown;

    // "head\nrow1\nrow2\n" splits into four parts, the last one empty, so index 4 - 2 holds row2.
    // For "head\n" the index is 0, and decode() turns the heading down for want of a date.
    const QList<QByteArray> lines = body.split('\n');
    if (lines.size() < 2) {
        qCDebug(lcQuotes) << "Quote not available for security (" << lines.size() << "): " << symbol;
        return true;
    }
    // The last line of a reply that ends with a line feed.
    decode(symbol, QString::fromUtf8(lines.at(lines.size() - 2)));
    return true;
}

bool YahooPriceUpdater::decode(const QString &symbol, const QString &line)
{
    const QDate date = QDate::fromString(line.section(QLatin1Char(','), 0, 0), Qt::ISODate);
    bool isNumber = false;
    const double price = line.section(QLatin1Char(','), 4, 4).toDouble(&isNumber);
    if (!date.isValid() || !isNumber || !qIsFinite(price))
        return false;
    report(symbol, price, date);
    return true;
}
