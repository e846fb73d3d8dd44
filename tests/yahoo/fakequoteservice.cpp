// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakequoteservice.h"

#include "redirectingnetworkaccessmanager.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>

// Answers quote page and price requests over a local HTTP server, and gives a price only to a
// request that carries what the quote page handed out. The constructor routes the quote page to
// page() and both price paths to price(), which share the crumb set by setCrumb(). Rejected
// requests pass through refuse(), which keeps the reason, so a test can assert that refusals() is
// empty. The counting methods filter the server's own request log. listen() has to come before
// serve(), which reads the port once.
const QByteArray FakeQuoteService::PageHost("finance.yahoo.com");
const QByteArray FakeQuoteService::QueryHost("query1.finance.yahoo.com");
const QByteArray FakeQuoteService::CsvPath("/v7/finance/download/");
const QByteArray FakeQuoteService::SummaryPath("/v10/finance/quoteSummary/");
const QByteArray FakeQuoteService::SessionCookie("B=4c1fq8h3v2e&b=3&s=ak; GUCS=AVp3lE2Q");

namespace {
// Every cookie of the session, whatever their order.
bool hasSessionCookies(const FakeHttpRequest &request)
{
    // Both lists are trimmed and sorted before they are compared as a whole, so a missing, extra
    // or repeated cookie fails as well.
    QList<QByteArray> sent = request.header("Cookie").split(';');
    QList<QByteArray> session = FakeQuoteService::SessionCookie.split(';');
    for (QList<QByteArray> *cookies : {&sent, &session}) {
        for (QByteArray &cookie : *cookies)
            cookie = cookie.trimmed();
        std::sort(cookies->begin(), cookies->end());
    }
    return sent == session;
}

// toLongLong() also takes a leading sign or blank, so the first character must be a digit: "5"
// passes, "-5", "+5" and " 5" do not. The test for empty text has to stand before at(0).
bool isDecimal(const QString &text)
{
    bool ok = false;
    text.toLongLong(&ok);
    return ok && !text.isEmpty() && text.at(0).isDigit();
}
}

FakeQuoteService::FakeQuoteService(QObject *parent)
    : QObject(parent)
{
    // Tests that never call setCrumb() rely on this value; it must equal FirstCrumb in the updater
    // test, which expects it in log lines.
    setCrumb(QStringLiteral("Xk9.pQ2mZ7r"));
    m_server.on("GET", QStringLiteral("/quote/*"), [this](const FakeHttpRequest &request) { return page(request); });
    m_server.on("GET", QString::fromLatin1(CsvPath) + QLatin1Char('*'), [this](const FakeHttpRequest &request) {
        return price(request, CsvPath,
                     {QStringLiteral("period1"), QStringLiteral("period2"), QStringLiteral("interval"),
                      QStringLiteral("crumb")});
    });
    m_server.on("GET", QString::fromLatin1(SummaryPath) + QLatin1Char('*'), [this](const FakeHttpRequest &request) {
        return price(request, SummaryPath, {QStringLiteral("modules"), QStringLiteral("crumb")});
    });
    m_server.setFallback([this](const FakeHttpRequest &request) {
        return refuse(404, QStringLiteral("no such resource: %1").arg(QString::fromUtf8(request.target)));
    });
    connect(&m_server, &FakeHttpServer::requestReceived, this, &FakeQuoteService::requestReceived);
}

bool FakeQuoteService::listen()
{
    return m_server.listen();
}

void FakeQuoteService::serve(RedirectingNetworkAccessManager *manager) const
{
    manager->redirectAll(m_server.port());
}

void FakeQuoteService::setCrumb(const QString &crumb, const QByteArray &written)
{
    m_crumb = crumb;
    m_writtenCrumb = written.isEmpty() ? crumb.toUtf8() : written;
}

void FakeQuoteService::setPageBody(const QByteArray &html)
{
    m_pageBody = html;
}

void FakeQuoteService::setPage(const FakeHttpResponse &response)
{
    m_page = response;
}

void FakeQuoteService::resetPage()
{
    // Both overrides go, the whole answer and the text alone. The crumb and the quotes stay as
    // set.
    m_page.reset();
    m_pageBody.clear();
}

void FakeQuoteService::setQuote(const QString &symbol, const FakeHttpResponse &response)
{
    // The key is the decoded symbol of the request, such as USDEUR=X for a currency pair. A second
    // call for the same symbol replaces the first answer.
    m_quotes.insert(symbol, response);
}

FakeHttpResponse FakeQuoteService::csv(const QByteArray &body)
{
    return FakeHttpResponse::text(body, 200, "text/csv");
}

FakeHttpResponse FakeQuoteService::summary(const QByteArray &priceObject)
{
    // The argument is pasted in unchanged, so it has to be a complete JSON value, braces included.
    return FakeHttpResponse::json(R"({"quoteSummary":{"result":[{"price":)" + priceObject + R"(}],"error":null}})");
}

QList<FakeHttpRequest> FakeQuoteService::requests() const
{
    return m_server.requests();
}

int FakeQuoteService::pageRequests() const
{
    int count = 0;
    // Refused page requests count too, since only the path is looked at.
    for (const FakeHttpRequest &request : m_server.requests())
        count += request.rawPath().startsWith("/quote/") ? 1 : 0;
    return count;
}

QList<FakeHttpRequest> FakeQuoteService::priceRequests() const
{
    QList<FakeHttpRequest> found;
    for (const FakeHttpRequest &request : m_server.requests()) {
        if (request.rawPath().startsWith(CsvPath) || request.rawPath().startsWith(SummaryPath))
            found.append(request);
    }
    return found;
}

QStringList FakeQuoteService::requestedSymbols() const
{
    QStringList symbols;
    // The path is cut at its last slash before decoding, so an encoded slash stays in the symbol:
    // A%20B%2FC%3FD gives "A B/C?D".
    for (const FakeHttpRequest &request : priceRequests())
        symbols.append(QUrl::fromPercentEncoding(request.rawPath().mid(request.rawPath().lastIndexOf('/') + 1)));
    return symbols;
}

QStringList FakeQuoteService::refusals() const
{
    return m_refusals;
}

FakeHttpServer &FakeQuoteService::server()
{
    return m_server;
}

FakeHttpResponse FakeQuoteService::page(const FakeHttpRequest &request)
{
    if (request.header("Host") != PageHost)
        return refuse(400,
                      QStringLiteral("quote page asked of host %1").arg(QString::fromUtf8(request.header("Host"))));
    if (request.target != "/quote/AAPL?p=AAPL")
        return refuse(404, QStringLiteral("no quote page %1").arg(QString::fromUtf8(request.target)));
    // Host and target are checked first, so an override cannot hide a wrong request. This answer
    // goes out without the session cookies added below.
    if (m_page)
        return *m_page;
    QByteArray html = m_pageBody;
    if (html.isEmpty())
        html = "<!DOCTYPE html><html><head><title>AAPL</title></head><body>"
               "<script>root.App.main = {\"context\":{\"dispatcher\":{\"stores\":"
               "{\"CrumbStore\":{\"crumb\":\""
               + m_writtenCrumb
               + "\"},"
                 "\"StreamStore\":{\"symbol\":\"AAPL\"}}}}};</script></body></html>\n";
    FakeHttpResponse response = FakeHttpResponse::text(html, 200, "text/html; charset=utf-8");
    // Each cookie needs a Set-Cookie header of its own, and withHeader() hands back the extended
    // response, hence the assignment.
    for (const QByteArray &cookie : SessionCookie.split(';'))
        response = response.withHeader("Set-Cookie", cookie.trimmed() + "; Path=/; Max-Age=31536000");
    return response;
}

FakeHttpResponse FakeQuoteService::price(const FakeHttpRequest &request, const QByteArray &path,
                                         const QStringList &itemNames)
{
    // The first failed check decides the status: host, path and query come before cookies and
    // crumb, so a request wrong in both ways gets 400 rather than 401.
    if (request.header("Host") != QueryHost)
        return refuse(400, QStringLiteral("price asked of host %1").arg(QString::fromUtf8(request.header("Host"))));
    const QByteArray segment = request.rawPath().mid(path.size());
    if (segment.isEmpty() || segment.contains('/'))
        return refuse(404, QStringLiteral("no such resource: %1").arg(QString::fromUtf8(request.target)));
    const QString wrongQuery = checkQuery(request, itemNames);
    if (!wrongQuery.isEmpty())
        return refuse(400, wrongQuery);
    if (!hasSessionCookies(request))
        return refuse(401, QStringLiteral("session cookies are %1").arg(QString::fromUtf8(request.header("Cookie"))));
    // Full decoding turns %2B into + and %26 into &, which lets a crumb with separators compare
    // equal to the plain text.
    const QString crumb = request.query().queryItemValue(QStringLiteral("crumb"), QUrl::FullyDecoded);
    if (crumb != m_crumb)
        return refuse(401, QStringLiteral("crumb %1 instead of %2").arg(crumb, m_crumb));
    // A symbol without a quote is an ordinary answer, not a refusal, and leaves no entry in
    // refusals().
    return m_quotes.value(QUrl::fromPercentEncoding(segment),
                          FakeHttpResponse::text("No data found, symbol may be delisted\n", 404));
}

// Returns what is wrong, or an empty string when the query is accepted.
QString FakeQuoteService::checkQuery(const FakeHttpRequest &request, const QStringList &itemNames) const
{
    const QList<QPair<QString, QString>> items = request.query().queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto &item : items)
        names.append(item.first);
    // Comparing the lists checks order, missing, extra and repeated items in one go.
    if (names != itemNames)
        return QStringLiteral("query items %1").arg(names.join(QLatin1Char(',')));

    const QUrlQuery query = request.query();
    if (query.hasQueryItem(QStringLiteral("modules"))
        && query.queryItemValue(QStringLiteral("modules")) != QLatin1String("price"))
        return QStringLiteral("modules %1").arg(query.queryItemValue(QStringLiteral("modules")));
    if (query.hasQueryItem(QStringLiteral("interval"))) {
        const QString from = query.queryItemValue(QStringLiteral("period1"));
        const QString to = query.queryItemValue(QStringLiteral("period2"));
        // isDecimal() comes before the arithmetic, so both values are real numbers there. The end
        // must lie exactly 604800 after the start and at most 60 seconds from now, on either side.
        if (query.queryItemValue(QStringLiteral("interval")) != QLatin1String("1d") || !isDecimal(from)
            || !isDecimal(to) || to.toLongLong() - from.toLongLong() != 604800
            || qAbs(to.toLongLong() - QDateTime::currentSecsSinceEpoch()) > 60)
            return QStringLiteral("period %1 to %2, interval %3")
                .arg(from, to, query.queryItemValue(QStringLiteral("interval")));
    }
    return QString();
}

FakeHttpResponse FakeQuoteService::refuse(int status, const QString &why)
{
    m_refusals.append(why);
    return FakeHttpResponse::text(why.toUtf8() + '\n', status);
}
