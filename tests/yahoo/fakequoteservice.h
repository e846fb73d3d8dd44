// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FAKEQUOTESERVICE_H
#define FAKEQUOTESERVICE_H

#include "fakehttpserver.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class RedirectingNetworkAccessManager;

// Stands in for the quote service: the quote page that hands out the crumb
// and the session cookies, the CSV download and the JSON quote summary.
// Price requests are answered only when they are exactly what the service
// expects (host, path, query items in order, crumb and cookies); anything
// else gets 400 or 401, as from a service that refuses it.
class FakeQuoteService : public QObject
{
    Q_OBJECT
public:
    static const QByteArray PageHost;
    static const QByteArray QueryHost;
    static const QByteArray CsvPath;
    static const QByteArray SummaryPath;
    static const QByteArray SessionCookie; // the cookies as sent back, "name=value; ..."

    explicit FakeQuoteService(QObject *parent = nullptr);

    bool listen();
    // Sends every request of the manager here, whatever its host.
    void serve(RedirectingNetworkAccessManager *manager) const;

    // The crumb that price requests must carry, and how the page writes it
    // (the crumb itself when empty).
    void setCrumb(const QString &crumb, const QByteArray &written = QByteArray());
    // Replaces the text of the quote page; the cookies are still set.
    void setPageBody(const QByteArray &html);
    // Replaces the whole quote page answer, until resetPage().
    void setPage(const FakeHttpResponse &response);
    void resetPage();
    // The answer to a price request for a request symbol; unknown symbols get 404.
    void setQuote(const QString &symbol, const FakeHttpResponse &response);

    static FakeHttpResponse csv(const QByteArray &body);
    static FakeHttpResponse summary(const QByteArray &priceObject);

    QList<FakeHttpRequest> requests() const;
    int pageRequests() const;
    QList<FakeHttpRequest> priceRequests() const;
    QStringList requestedSymbols() const; // decoded, in the order asked
    // Why the service refused requests, if it did.
    QStringList refusals() const;

    FakeHttpServer &server();

Q_SIGNALS:
    void requestReceived(const FakeHttpRequest &request);

private:
    FakeHttpResponse page(const FakeHttpRequest &request);
    FakeHttpResponse price(const FakeHttpRequest &request, const QByteArray &path, const QStringList &itemNames);
    QString checkQuery(const FakeHttpRequest &request, const QStringList &itemNames) const;
    FakeHttpResponse refuse(int status, const QString &why);

    FakeHttpServer m_server;
    QString m_crumb;
    QByteArray m_writtenCrumb;
    QByteArray m_pageBody;
    std::optional<FakeHttpResponse> m_page;
    QHash<QString, FakeHttpResponse> m_quotes;
    QStringList m_refusals;
};

#endif // FAKEQUOTESERVICE_H
