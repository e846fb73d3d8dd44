// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "yahoopriceupdater.h"

#include "quoteslogging.h"
#include "replybodyreader.h"
#include "replywait.h"
#include "security.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

namespace {
// The quote page hands out the crumb and its cookies; prices come from the
// quote query host.
const char QuotePage[] = "https://finance.yahoo.com/quote/AAPL?p=AAPL";
const char QuoteQueryHost[] = "query1.finance.yahoo.com";

// Characters that a path segment, or a query value, holds unchanged besides
// the unreserved ones. '&', '+' and '#' are encoded in a value: servers read
// them as separators or as a blank.
const QByteArray SegmentKeeps("!$&'()*+,;=:@");
const QByteArray ValueKeeps("!$'()*,;=:@/?");

// A quote page or a price reply is a few hundred kilobytes at most: a
// larger one is not taken, so that a hostile one cannot fill the memory.
constexpr qint64 ReplyLimit = 4 * 1024 * 1024;

QString requestSymbol(const Security &security, const QString &currency)
{
    if (security.kind == 0)
        return security.symbol + currency + QLatin1String("=X");
    return security.symbol;
}

// Securities are told apart by what their request is made of: a slot of the
// host may have changed the others (the rate, its date) meanwhile.
bool sameSecurity(const Security &a, const Security &b)
{
    return a.kind == b.kind && a.symbol == b.symbol && a.code == b.code;
}

// Where the security handled at position index now is, or -1 when the list
// no longer holds it.
qsizetype locate(const QList<Security> &securities, qsizetype index, const Security &security)
{
    if (index < securities.size() && sameSecurity(securities.at(index), security))
        return index;
    for (qsizetype i = 0; i < securities.size(); ++i) {
        if (sameSecurity(securities.at(i), security))
            return i;
    }
    return -1;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Replaces every \uXXXX escape by the character it stands for, in one pass:
// the text put in place is not searched again.
QString unescaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QStringView rest = QStringView(text).mid(i);
        if (rest.size() >= 6 && rest.at(0) == u'\\' && rest.at(1) == u'u'
            && std::all_of(rest.begin() + 2, rest.begin() + 6, isHexDigit)) {
            result += QChar(char16_t(rest.mid(2, 4).toUShort(nullptr, 16)));
            i += 6;
        } else {
            result += text.at(i);
            ++i;
        }
    }
    return result;
}

// Releases a reply once it has been read, unless its manager took it along.
class ReplyRelease
{
public:
    explicit ReplyRelease(QNetworkReply *reply)
        : m_reply(reply)
    {
    }
    ~ReplyRelease()
    {
        if (m_reply)
            m_reply->deleteLater();
    }
    ReplyRelease(const ReplyRelease &) = delete;
    ReplyRelease &operator=(const ReplyRelease &) = delete;

private:
    QPointer<QNetworkReply> m_reply;
};
}

// What is left of a request once its wait is over.
struct YahooPriceUpdater::Fetched
{
    ReplyWait::Outcome outcome = ReplyWait::ReplyDestroyed;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    QByteArray body;

    bool objectGone() const { return outcome == ReplyWait::GuardDestroyed; }
    bool failed() const { return outcome != ReplyWait::Finished || error != QNetworkReply::NoError; }
};

YahooPriceUpdater::YahooPriceUpdater(QObject *parent)
    : QuoteDownloadInterface(parent)
{
}

QIcon YahooPriceUpdater::providerIcon() const
{
    return QIcon(QStringLiteral(":/icons/yahoofinance.png"));
}

bool YahooPriceUpdater::download(QList<Security> &securities, const QString &currency,
                                 QNetworkAccessManager *networkManager)
{
    m_manager = networkManager;
    // Two, not one: a host has always had false, and no request, for a single security.
    if (securities.size() < 2)
        return false;

    // The host may destroy this object while a request is awaited: from then
    // on only locals are used.
    const QPointer<YahooPriceUpdater> alive(this);
    if (!getCrumb() || !alive)
        return false;

    qsizetype index = 0;
    while (index < securities.size()) {
        const Security security = securities.at(index);
        if (security.symbol.isEmpty()) {
            ++index;
            continue;
        }
        const bool handled = downloadPrices(requestSymbol(security, currency));
        if (!alive || !handled)
            return false;
        // The host's slot may have edited the list while the price was
        // reported: remove the entry where it is now. The walk goes on from
        // where it was, so that no entry is jumped over when the one found
        // lies further on (a copy of a security the slot removed).
        const qsizetype at = locate(securities, index, security);
        if (at >= 0) {
            securities.removeAt(at);
            index = qMin(index, at);
        }
    }
    return true;
}

bool YahooPriceUpdater::getCrumb()
{
    const Fetched page = fetch(QUrl(QLatin1String(QuotePage)));
    if (page.objectGone())
        return false;
    if (page.failed()) {
        qCDebug(lcQuotes) << "Error on querying Yahoo: error " << page.errorString;
        return false;
    }

    static const QLatin1String marker("\"crumb\":\"");
    const QString text = QString::fromUtf8(page.body);
    const qsizetype found = text.indexOf(marker);
    if (found < 0) {
        qCDebug(lcQuotes) << "Crumb not found";
        return false;
    }
    const qsizetype start = found + marker.size();
    const qsizetype end = text.indexOf(QLatin1Char('"'), start);
    m_crumb = unescaped(text.mid(start, end < 0 ? -1 : end - start));
    return true;
}

YahooPriceUpdater::Fetched YahooPriceUpdater::fetch(const QUrl &url) const
{
    Fetched fetched;
    if (!m_manager) {
        fetched.outcome = ReplyWait::ManagerDestroyed;
        fetched.errorString = QStringLiteral("No network access manager");
        return fetched;
    }
    QNetworkReply *reply = m_manager->get(QNetworkRequest(url));
    const ReplyRelease release(reply);
    ReplyBodyReader reader(ReplyLimit);
    reader.read(reply);
    fetched.outcome = ReplyWait::wait(reply, this);
    if (fetched.outcome != ReplyWait::GuardDestroyed && reader.exceededLimit()) {
        fetched.error = QNetworkReply::OperationCanceledError;
        fetched.errorString = QStringLiteral("Reply larger than %1 bytes").arg(ReplyLimit);
        return fetched;
    }
    switch (fetched.outcome) {
    case ReplyWait::Finished:
        fetched.error = reply->error();
        fetched.errorString = reply->errorString();
        fetched.body = reader.takeBody();
        break;
    case ReplyWait::ManagerDestroyed:
        fetched.errorString = QStringLiteral("Network access manager destroyed");
        break;
    case ReplyWait::ReplyDestroyed:
        fetched.errorString = QStringLiteral("Network reply destroyed before it finished");
        break;
    case ReplyWait::Failed:
        fetched.error = reply->error();
        fetched.errorString = reply->errorString();
        break;
    case ReplyWait::GuardDestroyed:
    case ReplyWait::Stalled:
    case ReplyWait::TimedOut:
    case ReplyWait::Cancelled:
    case ReplyWait::Interrupted:
        break;
    }
    return fetched;
}

YahooPriceUpdater::PriceReply YahooPriceUpdater::requestPrice(const QString &path, const QString &symbol,
                                                              const QList<QPair<QString, QString>> &query,
                                                              QByteArray *body) const
{
    const Fetched reply = fetch(queryUrl(path, symbol, query));
    if (reply.objectGone())
        return PriceReply::Failed;
    if (reply.outcome == ReplyWait::Finished && reply.error == QNetworkReply::ContentNotFoundError) {
        qCDebug(lcQuotes) << "Unknown security: " << symbol;
        return PriceReply::Unknown;
    }
    if (reply.failed()) {
        qCDebug(lcQuotes) << "Quote download error: " << reply.errorString;
        qCDebug(lcQuotes) << "crumb=" << m_crumb;
        return PriceReply::Failed;
    }
    *body = reply.body;
    return PriceReply::Received;
}

QUrl YahooPriceUpdater::queryUrl(const QString &path, const QString &symbol,
                                 const QList<QPair<QString, QString>> &query) const
{
    QByteArray encoded = QByteArray("https://") + QuoteQueryHost + path.toUtf8()
                         + QUrl::toPercentEncoding(symbol, SegmentKeeps);
    char separator = '?';
    QList<QPair<QString, QString>> items = query;
    items.append({QStringLiteral("crumb"), m_crumb});
    for (const auto &item : std::as_const(items)) {
        encoded += separator + item.first.toUtf8() + '=' + QUrl::toPercentEncoding(item.second, ValueKeeps);
        separator = '&';
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

void YahooPriceUpdater::report(const QString &symbol, double price, const QDate &date)
{
    // A currency pair is reported under its own code.
    const bool pair = symbol.size() > 3 && symbol.endsWith(QLatin1String("=X"));
    Q_EMIT updatePrice(pair ? symbol.left(3) : symbol, price, date);
}
