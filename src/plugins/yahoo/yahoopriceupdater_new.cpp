// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The JSON quote summary build: the current price of each security.
#include "yahoopriceupdater.h"

#include "quoteslogging.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace {
// The "price" object of a quote summary, or an undefined value.
QJsonValue priceOf(const QJsonDocument &document)
{
    const QJsonArray result = document.object()
                                  .value(QLatin1String("quoteSummary"))
                                  .toObject()
                                  .value(QLatin1String("result"))
                                  .toArray();
    if (result.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    return result.first().toObject().value(QLatin1String("price"));
}

// A time is a whole number of seconds in the signed 32-bit range; any
// other number reads as 0.
qint64 marketTime(double seconds)
{
    if (seconds < std::numeric_limits<qint32>::min() || seconds > std::numeric_limits<qint32>::max()
        || seconds != std::trunc(seconds))
        return 0;
    return qint64(seconds);
}
}

QString YahooPriceUpdater::providerScheme() const
{
    return QStringLiteral("Yahoov10");
}

QString YahooPriceUpdater::providerName() const
{
    return QStringLiteral("Yahoo Finance v10");
}

// False makes download() stop at this security; true lets it go on with the next. Only a failed
// request gives false: an unknown symbol, broken JSON or missing fields count as handled.
bool YahooPriceUpdater::downloadPrices(const QString &symbol)
{
    QByteArray body;
    const PriceReply reply = requestPrice(QStringLiteral("/v10/finance/quoteSummary/"), symbol,
                                          {{QStringLiteral("modules"), QStringLiteral("price")}}, &body);
    if (reply != PriceReply::Received)
        return reply == PriceReply::Unknown;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(lcQuotes) << "Parse error at " << error.offset << ":" << error.errorString();
        return true;
    }
    decode(symbol, document);
    return true;
}

bool YahooPriceUpdater::decode(const QString &symbol, const QJsonDocument &document)
{
    // Only a quote that has both its time and its price is reported.
    const QJsonObject price = priceOf(document).toObject();
    const QJsonValue time = price.value(QLatin1String("regularMarketTime"));
    const QJsonValue value = price.value(QLatin1String("regularMarketPrice")).toObject().value(QLatin1String("raw"));
    const QDate date = time.isDouble() ? QDateTime::fromSecsSinceEpoch(marketTime(time.toDouble())).date() : QDate();
    if (!date.isValid() || !value.isDouble()) {
        qCDebug(lcQuotes) << "Field(s) not found in Yahoo server's JSON reply";
        return false;
    }
    report(symbol, value.toDouble(), date);
    return true;
}
