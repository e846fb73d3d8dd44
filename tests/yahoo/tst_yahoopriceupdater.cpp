// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Both builds of the quote provider, loaded as the host loads them and driven
// against the fake quote service.
#include "cputimelimit.h"
#include "peakmemory.h"
#include "fakequoteservice.h"
#include "logrecorder.h"
#include "quotedownloadinterface.h"
#include "redirectingnetworkaccessmanager.h"
#include "security.h"
#include "testhost.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {
// Runs both plug-in builds through whole downloads against a local fake service, then compares the
// result, the securities left in the list, the requests sent and the prices signalled. A test
// programs the service, calls load(), announces the log lines with expectLogs() and only then
// downloads. Service and manager are new for each data row, while a plug-in's root object is
// shared by later loads, so load() renews its signal connection to m_host. The enumerators travel
// through the data rows as int and index the table in build(), so their order must match it.
enum BuildId {
    Csv,
    Json
};

// What tells one build from the other: tag starts the row names, plugin and iid go to
// TestHost::load(), and scheme and name are what loads() expects the provider to answer.
struct Build
{
    const char *tag;
    QString plugin;
    QString iid;
    QString scheme;
    QString name;
    QByteArray pricePath;
};

const Build &build(int id)
{
    // A static inside the function is built at the first call, when the QByteArray constants of
    // the other source file exist already; at namespace scope the order between the two files
    // would be open. Entry 0 belongs to Csv and entry 1 to Json, and the index is not checked.
    static const Build builds[] = {
        {"csv", QStringLiteral("quotesv7"), QStringLiteral("org.korvanel.yahoodownload"), QStringLiteral("Yahoov7"),
         QStringLiteral("Yahoo Finance v7"), FakeQuoteService::CsvPath},
        {"json", QStringLiteral("quotesv10"), QStringLiteral("org.korvanel.yahoodownload_new"),
         QStringLiteral("Yahoov10"), QStringLiteral("Yahoo Finance v10"), FakeQuoteService::SummaryPath},
    };
    return builds[id];
}

// The default day of quote(). The literal rows in csvReplies_data() spell the same day as text, so
// both have to change together.
const QDate QuoteDate(2026, 12, 24);
// Has to equal the crumb that the FakeQuoteService constructor sets, because tests that set no
// crumb expect this one in the "crumb=" log line.
const QString FirstCrumb = QStringLiteral("Xk9.pQ2mZ7r");

// Noon of the local day, so that the date reads the same in every time zone.
qint64 noonOf(const QDate &date)
{
    return QDateTime(date, QTime(12, 0)).toSecsSinceEpoch();
}

// A reply of the given build that holds a usable quote.
FakeHttpResponse quote(int id, double price, const QDate &date = QuoteDate)
{
    // Twelve significant digits, the same format as in priceText(), so that a price such as 131.5
    // reads the same in the reply and in the expectation.
    const QByteArray number = QByteArray::number(price, 'g', 12);
    // The day before carries only ones, so a provider that picked the wrong line would report 1
    // instead of the price. On the last line open, high and low differ from the close for most
    // prices used here.
    if (id == Csv)
        return FakeQuoteService::csv("Date,Open,High,Low,Close,Adj Close,Volume\n"
                                     + date.addDays(-1).toString(Qt::ISODate).toLatin1() + ",1,1,1,1,1,10\n"
                                     + date.toString(Qt::ISODate).toLatin1() + ",1,2,0.5," + number + "," + number
                                     + ",1200\n");
    // The "fmt" text is no number, so the price can come from "raw" alone.
    return FakeQuoteService::summary("{\"regularMarketTime\":" + QByteArray::number(noonOf(date))
                                     + ",\"regularMarketPrice\":{\"raw\":" + number + ",\"fmt\":\"x\"}}");
}

// "CODE:SYMBOL:KIND" -> a security; kind 0 is a currency.
Security security(const QString &description)
{
    // value() gives a default for a part that is not there: "NOQ:" becomes code NOQ with an empty
    // symbol and kind 1, while "USD:USD:0" becomes a currency.
    const QStringList parts = description.split(QLatin1Char(':'));
    Security record;
    record.code = parts.value(0);
    record.symbol = parts.value(1);
    record.kind = parts.value(2, QStringLiteral("1")).toInt();
    record.name = record.code + QLatin1String(" name");
    return record;
}

QList<Security> securities(const QStringList &descriptions)
{
    QList<Security> list;
    for (const QString &description : descriptions)
        list.append(security(description));
    return list;
}

QStringList codes(const QList<Security> &list)
{
    // Codes name the entries because the symbol may be empty, as in "NOQ:".
    QStringList found;
    for (const Security &record : list)
        found.append(record.code);
    return found;
}

QString priceText(const QString &name, double price, const QDate &date)
{
    return QStringLiteral("%1 %2 %3").arg(name, QString::number(price, 'g', 12), date.toString(Qt::ISODate));
}

// Stands in for the host's slot connected to updatePrice.
class HostSlot : public QObject
{
    Q_OBJECT
public:
    // One priceText() line for each signal, in the order received.
    QStringList prices;
    // Runs inside the signal and so in the middle of download(), which lets a test edit the list
    // or destroy objects at that very point.
    std::function<void(const QString &)> action;

public Q_SLOTS:
    void updatePrice(const QString &security, double price, const QDate &date)
    {
        // The price is recorded before the action runs. endsWaits() depends on this order: its
        // action compares the size of prices with the number of the price being delivered.
        prices.append(priceText(security, price, date));
        if (action)
            action(security);
    }
};

// The patterns are regular expressions that must match a whole debug message, so literal text has
// to be escaped, as quoted() does. Call this before the code that logs: QtTest lets announced
// messages pass, and fails the test function if one of them never arrives.
void expectLogs(const QStringList &patterns)
{
    for (const QString &pattern : patterns)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')));
}

// Matches a string as qDebug() prints a QString, with quotation marks around it. Escaping covers
// the marks and the text, so parentheses or dots in the text stand for themselves.
QString quoted(const QString &text)
{
    return QRegularExpression::escape(QLatin1Char('"') + text + QLatin1Char('"'));
}
}

// QtTest calls init() and cleanup() around every data row and pairs each test with the function of
// the same name ending in _data.
class TestYahooPriceUpdater : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loads_data();
    void loads();
    void crumb_data();
    void crumb();
    void crumbOfManyEscapes_data();
    void crumbOfManyEscapes();
    void oversizedReply_data();
    void oversizedReply();
    void requests_data();
    void requests();
    void walk_data();
    void walk();
    void csvReplies_data();
    void csvReplies();
    void jsonReplies_data();
    void jsonReplies();
    void hostEditsList_data();
    void hostEditsList();
    void endsWaits_data();
    void endsWaits();
    void noManager_data();
    void noManager();

private:
    QuoteDownloadInterface *load(int id);
    // The default currency decides the request symbol of a currency: USD is asked as USDEUR=X.
    // walk() and jsonReplies() build their expected symbols with EUR for that reason.
    bool download(QuoteDownloadInterface *plugin, QList<Security> &list,
                  const QString &currency = QStringLiteral("EUR"));

    std::unique_ptr<FakeQuoteService> m_service;
    // A guarded pointer, because endsWaits() deletes the manager in the middle of a download. It
    // then reads as null, which both the assertions there and cleanup() use.
    QPointer<RedirectingNetworkAccessManager> m_manager;
    // Lives as long as the test object, so what one row leaves in it must be cleared in init().
    HostSlot m_host;
};

void TestYahooPriceUpdater::init()
{
    m_service = std::make_unique<FakeQuoteService>();
    QVERIFY(m_service->listen());
    // Without a parent, the manager belongs to the test and is deleted in cleanup(), unless a row
    // destroyed it earlier.
    m_manager = new RedirectingNetworkAccessManager;
    m_service->serve(m_manager);
    m_host.prices.clear();
    m_host.action = nullptr;
}

void TestYahooPriceUpdater::cleanup()
{
    // The manager goes first, with its replies and connections, while the server they talk to
    // still exists. Deleting is harmless when the pointer has already become null.
    delete m_manager;
    m_service.reset();
}

// Returns null after a warning with the loader's message, so callers check the pointer with
// QVERIFY before they use it. Loading the same build again gives the same root object, as loads()
// asserts.
QuoteDownloadInterface *TestYahooPriceUpdater::load(int id)
{
    QString error;
    QObject *root = TestHost::load(build(id).plugin, build(id).iid, QStringLiteral("YahooPriceUpdater"), &error);
    if (!root) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    // The root object may come from an earlier row and still be connected to m_host. Without this
    // disconnect, each further load would add a connection and every price would be recorded more
    // than once.
    QObject::disconnect(root, nullptr, &m_host, nullptr);
    // The string form of connect() is needed because the signal is declared in the plug-in's
    // class, which is unknown here; it is looked up by its signature at run time.
    QObject::connect(root, SIGNAL(updatePrice(QString, double, QDate)), &m_host,
                     SLOT(updatePrice(QString, double, QDate)));
    return qobject_cast<QuoteDownloadInterface *>(root);
}

bool TestYahooPriceUpdater::download(QuoteDownloadInterface *plugin, QList<Security> &list, const QString &currency)
{
    return plugin->download(list, currency, m_manager);
}

void TestYahooPriceUpdater::loads_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("csv") << int(Csv);
    QTest::newRow("json") << int(Json);
}

void TestYahooPriceUpdater::loads()
{
    QFETCH(int, id);
    QuoteDownloadInterface *plugin = load(id);
    QVERIFY(plugin);
    QCOMPARE(plugin->metaObject()->className(), "YahooPriceUpdater");
    // indexOfSignal() wants the normalized signature, without blanks after the commas. SIGNAL() in
    // load() may have them, since connect() normalizes its text.
    QVERIFY(plugin->metaObject()->indexOfSignal("updatePrice(QString,double,QDate)") >= 0);
    QCOMPARE(plugin->providerScheme(), build(id).scheme);
    QCOMPARE(plugin->providerName(), build(id).name);
    QVERIFY(!plugin->providerIcon().isNull());
    // An icon can be non-null though its image cannot be read, so a pixmap is rendered as well.
    QVERIFY(!plugin->providerIcon().pixmap(32, 32).isNull());
    QCOMPARE(load(id), plugin); // one root object per process

    // The other build, loaded beside it, keeps its own behaviour.
    QuoteDownloadInterface *other = load(id == Csv ? Json : Csv);
    // Both builds have a root class of the same name, so the pointers and schemes are compared to
    // show that the second load did not end up at the first plug-in.
    QVERIFY(other);
    QVERIFY(other != plugin);
    QCOMPARE(other->providerScheme(), build(id == Csv ? Json : Csv).scheme);
}

void TestYahooPriceUpdater::crumb_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("written"); // the crumb as the page writes it
    QTest::addColumn<QByteArray>("page");    // else the whole text of the page
    QTest::addColumn<int>("status");         // else a page that fails: its status, or 0 for a dropped connection
    QTest::addColumn<QString>("crumb");      // what price requests carry; empty: none
    QTest::addColumn<QStringList>("logs");

    const QStringList notFound{QStringLiteral("Crumb not found")};
    // The reason inside the quotation marks is left open, because it differs between a refused
    // page, a missing page and a dropped connection.
    const QStringList failed{QStringLiteral("Error on querying Yahoo: error  \".+\"")};
    for (int id : {Csv, Json}) {
        const char *tag = build(id).tag;
        // Puts the text where the built-in page holds its crumb; the empty page column keeps that
        // page in use. The crumb column is what a correct reader makes of the text.
        auto written = [&](const char *name, const QByteArray &text, const QString &crumb) {
            QTest::addRow("%s: %s", tag, name) << id << text << QByteArray() << 200 << crumb << QStringList();
        };
        // Serves the given text as the complete page, for cases that need a damaged marker, two
        // markers or none.
        auto page = [&](const char *name, const QByteArray &text, const QString &crumb, const QStringList &logs) {
            QTest::addRow("%s: %s", tag, name) << id << QByteArray() << text << 200 << crumb << logs;
        };
        // An empty crumb column tells crumb() that no price request may follow.
        auto failing = [&](const char *name, int status) {
            QTest::addRow("%s: %s", tag, name) << id << QByteArray() << QByteArray() << status << QString() << failed;
        };
        written("plain", "Xk9.pQ2mZ7r", QStringLiteral("Xk9.pQ2mZ7r"));
        written("escaped slash", "ab\\u002Fcd.9", QStringLiteral("ab/cd.9"));
        written("escapes of both cases", "\\u00e9t\\u00C9", QStringLiteral("\u00e9t\u00c9"));
        written("unescaped text not read again", "a\\u005Cu0041", QStringLiteral("a\\u0041"));
        // Only two hex digits follow, so this is no complete escape and has to come through
        // unchanged.
        written("short escape kept", "x\\u12", QStringLiteral("x\\u12"));
        // These characters have a meaning in a query or a URL, so they must be percent-encoded
        // when sent; otherwise the service would see extra query items or a shortened crumb.
        written("separators in the crumb", "p+q&r=s#t u", QStringLiteral("p+q&r=s#t u"));
        // Without a closing quotation mark the crumb runs to the end of the page: everything after
        // the marker, tail.42, is taken.
        page("crumb up to the end", "{\"crumb\":\"tail.42", QStringLiteral("tail.42"), QStringList());
        page("first marker wins", "\"crumb\":\"one\" \"crumb\":\"two\"", QStringLiteral("one"), QStringList());
        // Near misses: one name has a letter too many, the other lacks its quotation marks.
        // Neither may be taken for the marker.
        page("no marker", "<html>\"crumbs\":\"none\" crumb:\"none\"</html>", QString(), notFound);
        page("marker in other case", "{\"Crumb\":\"abc\"}", QString(), notFound);
        failing("page refused", 503);
        failing("page not found", 404);
        failing("connection dropped", 0);
    }
}

void TestYahooPriceUpdater::crumb()
{
    QFETCH(int, id);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, page);
    QFETCH(int, status);
    QFETCH(QString, crumb);
    QFETCH(QStringList, logs);

    // Sets what price() will compare with, next to the form the page shows. An empty written
    // column means that the page shows the crumb itself or has its own text.
    m_service->setCrumb(crumb, written);
    m_service->setPageBody(page);
    // A whole-page answer wins over the page text set above. Status 0 is no HTTP status; it
    // selects a connection closed without an answer.
    if (status != 200)
        m_service->setPage(status ? FakeHttpResponse::text("busy", status) : FakeHttpResponse::closeConnection());
    m_service->setQuote(QStringLiteral("AIR.PA"), quote(id, 131.5));
    m_service->setQuote(QStringLiteral("MC.PA"), quote(id, 702.25));
    QuoteDownloadInterface *plugin = load(id);
    QVERIFY(plugin);

    QList<Security> list = securities({QStringLiteral("AIR:AIR.PA"), QStringLiteral("MC:MC.PA")});
    expectLogs(logs);
    const bool found = !crumb.isEmpty();
    QCOMPARE(download(plugin, list), found);
    // More than one page request is allowed here, because the manager may repeat a request whose
    // connection was dropped. Where a crumb was found, the count must be exactly one.
    QVERIFY(m_service->pageRequests() >= 1);
    QCOMPARE(m_service->refusals(), QStringList());
    if (found) {
        // One page serves the whole list: both securities use the same crumb, and an entry leaves
        // the list once it has been dealt with.
        QCOMPARE(m_service->pageRequests(), 1);
        QCOMPARE(m_service->priceRequests().size(), 2);
        QVERIFY(list.isEmpty());
        QCOMPARE(m_host.prices, (QStringList{priceText(QStringLiteral("AIR.PA"), 131.5, QuoteDate),
                                             priceText(QStringLiteral("MC.PA"), 702.25, QuoteDate)}));
    } else {
        // Without a crumb the walk never starts, so both entries remain for a later attempt.
        QCOMPARE(m_service->priceRequests().size(), 0);
        QCOMPARE(codes(list), (QStringList{QStringLiteral("AIR"), QStringLiteral("MC")}));
        QVERIFY(m_host.prices.isEmpty());
    }
}

void TestYahooPriceUpdater::crumbOfManyEscapes_data()
{
    QTest::addColumn<int>("id");
    for (int id : {Csv, Json})
        QTest::newRow(build(id).tag) << id;
}

// A hostile page of 10^5 escapes (0.6 MB) costs a few milliseconds in the
// host's GUI thread; before, the unescaping took 22 s.
void TestYahooPriceUpdater::crumbOfManyEscapes()
{
    QFETCH(int, id);
    constexpr int Count = 100000;
    // Each escape has 6 characters, so 100000 of them make 600000 bytes on the page and a crumb of
    // 100000 letters. Both price requests then carry that long crumb, and the service still
    // compares it in full.
    m_service->setCrumb(QString(Count, QLatin1Char('A')), QByteArray("\\u0041").repeated(Count));
    m_service->setQuote(QStringLiteral("AIR.PA"), quote(id, 131.5));
    m_service->setQuote(QStringLiteral("MC.PA"), quote(id, 702.25));
    QuoteDownloadInterface *plugin = load(id);
    QVERIFY(plugin);
    QList<Security> list = securities({QStringLiteral("AIR:AIR.PA"), QStringLiteral("MC:MC.PA")});
    // Started after load(), so loading the plug-in does not count. The page, the unescaping and
    // two price requests do.
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(download(plugin, list));
    QVERIFY2(elapsed.elapsed() < cpuTimeLimitMs(1000), qPrintable(QString::number(elapsed.elapsed())));
    // No refusal means that the crumb came back complete, not merely that the download was quick.
    QCOMPARE(m_service->refusals(), QStringList());
    QCOMPARE(m_host.prices.size(), 2);
}

void TestYahooPriceUpdater::oversizedReply_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("page");      // else the first price reply
    QTest::addColumn<bool>("announced"); // a Content-Length over the limit, else a body that goes on
    // Two builds, two places and two kinds of reply give eight rows.
    for (int id : {Csv, Json}) {
        for (bool page : {true, false}) {
            for (bool announced : {true, false}) {
                QTest::addRow("%s: %s, %s", build(id).tag, page ? "page" : "price",
                              announced ? "Content-Length over the limit" : "endless body")
                    << id << page << announced;
            }
        }
    }
}

// A reply over 4 MiB is not taken: the download fails at the limit, and
// memory stays near it. Before, a 1 GiB reply cost 5 GiB.
void TestYahooPriceUpdater::oversizedReply()
{
    QFETCH(int, id);
    QFETCH(bool, page);
    QFETCH(bool, announced);
    constexpr qint64 MiB = 1024 * 1024;
    constexpr qint64 Limit = 4 * MiB;
    // The body could reach 1 GiB, 256 times the limit, so a download that read on to the end would
    // far exceed the bounds below. The last argument is the announced length, or -1 for the rows
    // with a body that just goes on.
    const FakeHttpResponse huge = FakeHttpResponse::endless(QByteArray(64 * 1024, 'x'), 1024 * MiB,
                                                            announced ? 1024 * MiB : -1);
    if (page)
        m_service->setPage(huge);
    else
        m_service->setQuote(QStringLiteral("AIR.PA"), huge);
    // This quote is good, yet MC must stay in the list: an oversized reply ends the whole
    // download, and does not merely skip one security.
    m_service->setQuote(QStringLiteral("MC.PA"), quote(id, 702.25));
    QuoteDownloadInterface *plugin = load(id);
    QVERIFY(plugin);
    QList<Security> list = securities({QStringLiteral("AIR:AIR.PA"), QStringLiteral("MC:MC.PA")});

    // The number in the message is Limit written out, 4 * 1024 * 1024 = 4194304, and has to follow
    // if the limit changes.
    const QString refused = quoted(QStringLiteral("Reply larger than 4194304 bytes"));
    // A failed page gives one line. A failed price gives two, the error and then the crumb in use,
    // here the service's default since this test sets none.
    if (page) {
        expectLogs({QStringLiteral("Error on querying Yahoo: error  ") + refused});
    } else {
        expectLogs(
            {QStringLiteral("Quote download error:  ") + refused, QStringLiteral("crumb= ") + quoted(FirstCrumb)});
    }
    // A peak only ever rises, so without the reset a higher one from an earlier row would hide the
    // growth of this download. Reset first, then take the base value. Where the reset does not
    // work, the memory check below is left out.
    const bool peakKnown = PeakMemory::reset();
    const qint64 peakBefore = PeakMemory::bytes();
    QVERIFY(!download(plugin, list));
    const qint64 peakGrowth = PeakMemory::bytes() - peakBefore;
    QCOMPARE(codes(list), (QStringList{QStringLiteral("AIR"), QStringLiteral("MC")}));
    QVERIFY(m_host.prices.isEmpty());
    // What went on the wire beyond the limit is what the connection holds.
    const qint64 streamed = m_service->server().streamedBytes();
    // With an announced length the reply can be refused at its header, so less than 4 MiB may have
    // been sent. Otherwise the limit has to be reached first, and up to 16 MiB more may already be
    // under way: 20 MiB in all.
    QVERIFY2(streamed < (announced ? Limit : Limit + 16 * MiB), qPrintable(QString::number(streamed)));
    // Allows 4 * 4 + 16 = 32 MiB, room for several copies of a reply at the limit but far from the
    // 1 GiB on offer.
    if (peakKnown)
        QVERIFY2(peakGrowth < 4 * Limit + 16 * MiB, qPrintable(QString::number(peakGrowth)));
}

void TestYahooPriceUpdater::requests_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("security");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QByteArray>("segment"); // the request symbol as sent

    for (int id : {Csv, Json}) {
        const char *tag = build(id).tag;
        QTest::addRow("%s: share", tag) << id << QStringLiteral("AIR:AIR.PA") << QStringLiteral("EUR")
                                        << QByteArray("AIR.PA");
        // Kind 0 joins the symbol, the reference currency and "=X". The next row changes the
        // reference currency to CHF, which shows that it comes from the argument.
        QTest::addRow("%s: currency pair", tag)
            << id << QStringLiteral("USD:USD:0") << QStringLiteral("EUR") << QByteArray("USDEUR=X");
        QTest::addRow("%s: other reference currency", tag)
            << id << QStringLiteral("JPY:JPY:0") << QStringLiteral("CHF") << QByteArray("JPYCHF=X");
        QTest::addRow("%s: index", tag) << id << QStringLiteral("CAC:^FCHI") << QStringLiteral("EUR")
                                        << QByteArray("%5EFCHI");
        QTest::addRow("%s: dash and digits", tag)
            << id << QStringLiteral("BRK:BRK-B2") << QStringLiteral("EUR") << QByteArray("BRK-B2");
        // Slash and question mark have to be encoded. Sent as they are, the first would start
        // another path segment and the second would start the query.
        QTest::addRow("%s: blank, slash and question mark", tag)
            << id << QStringLiteral("X:A B/C?D") << QStringLiteral("EUR") << QByteArray("A%20B%2FC%3FD");
        // The letter is encoded as its two UTF-8 bytes, C3 and 89.
        QTest::addRow("%s: accented", tag)
            << id << QStringLiteral("X:\u00c9DF") << QStringLiteral("EUR") << QByteArray("%C3%89DF");
    }
}

void TestYahooPriceUpdater::requests()
{
    QFETCH(int, id);
    QFETCH(QString, security);
    QFETCH(QString, currency);
    QFETCH(QByteArray, segment);

    // Quotes are filed under decoded symbols, so %5EFCHI is registered as ^FCHI.
    const QString symbol = QUrl::fromPercentEncoding(segment);
    // The three separators behave differently in a query: the slash may stay as it is, while + and
    // & must be sent as %2B and %26. crumbSent below spells out that result.
    m_service->setCrumb(QStringLiteral("a/b+c&d"), "a\\u002Fb+c&d");
    m_service->setQuote(symbol, quote(id, 1.25));
    QuoteDownloadInterface *plugin = load(id);
    QVERIFY(plugin);

    // A list of one entry is not downloaded at all, as walk_data() shows. The second entry has no
    // symbol, so it makes up the number without adding a request.
    QList<Security> list = securities({security, QStringLiteral("NOQ:")});
    // The two clock readings enclose the download. The end of the period, taken somewhere in
    // between, can then be checked exactly, even when a second passes.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QVERIFY(download(plugin, list, currency));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(m_service->refusals(), QStringList());
    QCOMPARE(codes(list), QStringList{QStringLiteral("NOQ")});

    const QList<FakeHttpRequest> sent = m_service->requests();
    // The page and one price; the entry without a symbol sends nothing.
    QCOMPARE(sent.size(), 2);
    const FakeHttpRequest page = sent.at(0);
    QCOMPARE(page.method, QByteArray("GET"));
    QCOMPARE(page.target, QByteArray("/quote/AAPL?p=AAPL"));
    QCOMPARE(page.header("Host"), FakeQuoteService::PageHost);
    // A new manager has no cookies yet. They can only come from the answer to this request, and
    // the price request below has to return them in the order they were set.
    QVERIFY(page.header("Cookie").isEmpty());

    const FakeHttpRequest price = sent.at(1);
    QCOMPARE(price.method, QByteArray("GET"));
    QCOMPARE(price.header("Host"), FakeQuoteService::QueryHost);
    QCOMPARE(price.header("Cookie"), FakeQuoteService::SessionCookie);
    QVERIFY(price.body.isEmpty());
    const QByteArray crumbSent = "crumb=a/b%2Bc%26d";
    if (id == Csv) {
        // Both values go into one call of arg(), which fills the places in a single pass. With two
        // chained calls, an encoded symbol such as A%20B%2FC%3FD would itself offer %2 as a place
        // for the second value.
        const QRegularExpression shape(QStringLiteral("^/v7/finance/download/%1\\?period1=(\\d+)&period2=(\\d+)"
                                                      "&interval=1d&%2$")
                                           .arg(QRegularExpression::escape(QString::fromLatin1(segment)),
                                                QRegularExpression::escape(QString::fromLatin1(crumbSent))));
        const QRegularExpressionMatch match = shape.match(QString::fromLatin1(price.target));
        // On failure the message shows the target as it was sent.
        QVERIFY2(match.hasMatch(), price.target.constData());
        const qint64 to = match.captured(2).toLongLong();
        QVERIFY(to >= before && to <= after);
        QCOMPARE(match.captured(1).toLongLong(), to - 604800);
    } else {
        QCOMPARE(price.target, "/v10/finance/quoteSummary/" + segment + "?modules=price&" + crumbSent);
    }
    // The requests really go to the local server. The manager keeps the URLs as the plug-in asked
    // for them, so scheme and host can be checked here.
    QCOMPARE(m_manager->originalUrls().value(0), QUrl(QStringLiteral("https://finance.yahoo.com/quote/AAPL?p=AAPL")));
    // Compared in encoded form, because a decoded URL would no longer show whether the symbol and
    // the crumb were escaped.
    QCOMPARE(m_manager->originalUrls().value(1).toEncoded(), "https://" + FakeQuoteService::QueryHost + price.target);

    // Every download asks for a new crumb.
    m_service->setCrumb(QStringLiteral("second"));
    // The first download took the security off the list, so it is filled anew. The service now
    // refuses the old crumb, and a remembered one would end this download with 401.
    list = securities({security, QStringLiteral("NOQ:")});
    QVERIFY(download(plugin, list, currency));
    QCOMPARE(m_service->pageRequests(), 2);
    QVERIFY(m_service->requests().constLast().target.endsWith("&crumb=second"));
    QCOMPARE(m_service->refusals(), QStringList());
}

void TestYahooPriceUpdater::walk_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("failing"); // request symbols answered 500, or dropped when ending with '!'
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("requested");
    QTest::addColumn<QStringList>("reported");
    QTest::addColumn<QStringList>("logs");

    // After a failed price the crumb in use is logged too, so rows with a failure expect two lines
    // in this order.
    const QString crumbLine = QStringLiteral("crumb= ") + quoted(FirstCrumb);
    const QString failure = QStringLiteral("Quote download error:  \".+\"");
    for (int id : {Csv, Json}) {
        const char *tag = build(id).tag;
        // With fewer than two entries the download returns false without asking for the page, and
        // a single entry stays in the list. Other tests add an entry without a symbol to get past
        // this.
        QTest::addRow("%s: no security", tag) << id << QStringList() << QStringList() << false << QStringList() << 0
                                              << QStringList() << QStringList() << QStringList();
        QTest::addRow("%s: one security", tag)
            << id << QStringList{QStringLiteral("AIR:AIR.PA")} << QStringList() << false
            << QStringList{QStringLiteral("AIR")} << 0 << QStringList() << QStringList() << QStringList();
        QTest::addRow("%s: two securities", tag)
            << id << QStringList{QStringLiteral("AIR:AIR.PA"), QStringLiteral("MC:MC.PA")} << QStringList() << true
            << QStringList() << 1 << QStringList{QStringLiteral("AIR.PA"), QStringLiteral("MC.PA")}
            << QStringList{QStringLiteral("AIR.PA"), QStringLiteral("MC.PA")} << QStringList();
        QTest::addRow("%s: empty quote symbol stays", tag)
            << id << QStringList{QStringLiteral("NOQ:"), QStringLiteral("AIR:AIR.PA")} << QStringList() << true
            << QStringList{QStringLiteral("NOQ")} << 1 << QStringList{QStringLiteral("AIR.PA")}
            << QStringList{QStringLiteral("AIR.PA")} << QStringList();
        // The page is fetched although no price will be asked, and the result is true: entries
        // without a symbol are passed over, not counted as failures.
        QTest::addRow("%s: only empty quote symbols", tag)
            << id << QStringList{QStringLiteral("N1:"), QStringLiteral("N2:")} << QStringList() << true
            << QStringList{QStringLiteral("N1"), QStringLiteral("N2")} << 1 << QStringList() << QStringList()
            << QStringList();
        // Requested as USDEUR=X but reported under USD, whereas a share is reported under its
        // request symbol.
        QTest::addRow("%s: currency pair", tag)
            << id << QStringList{QStringLiteral("USD:USD:0"), QStringLiteral("AIR:AIR.PA")} << QStringList() << true
            << QStringList() << 1 << QStringList{QStringLiteral("USDEUR=X"), QStringLiteral("AIR.PA")}
            << QStringList{QStringLiteral("USD"), QStringLiteral("AIR.PA")} << QStringList();
        // Kind 1, yet the symbol has the form of a pair. It is requested unchanged and, unlike
        // other shares, reported as GBP.
        QTest::addRow("%s: share with a pair's symbol", tag)
            << id << QStringList{QStringLiteral("GBP:GBPUSD=X"), QStringLiteral("AIR:AIR.PA")} << QStringList() << true
            << QStringList() << 1 << QStringList{QStringLiteral("GBPUSD=X"), QStringLiteral("AIR.PA")}
            << QStringList{QStringLiteral("GBP"), QStringLiteral("AIR.PA")} << QStringList();
        // A 404 concerns this one security: it is logged and taken off the list without a price,
        // and the walk goes on.
        QTest::addRow("%s: unknown security goes on", tag)
            << id << QStringList{QStringLiteral("BAD:ZZZZ"), QStringLiteral("AIR:AIR.PA")} << QStringList() << true
            << QStringList() << 1 << QStringList{QStringLiteral("ZZZZ"), QStringLiteral("AIR.PA")}
            << QStringList{QStringLiteral("AIR.PA")}
            << QStringList{QStringLiteral("Unknown security:  ") + quoted(QStringLiteral("ZZZZ"))};
        // A 500 ends the walk. AIR and BAD are finished and gone, MC stays for another attempt,
        // and OR behind it is never requested.
        QTest::addRow("%s: failure at the third", tag)
            << id
            << QStringList{QStringLiteral("AIR:AIR.PA"), QStringLiteral("BAD:ZZZZ"), QStringLiteral("MC:MC.PA"),
                           QStringLiteral("OR:OR.PA")}
            << QStringList{QStringLiteral("MC.PA")} << false << QStringList{QStringLiteral("MC"), QStringLiteral("OR")}
            << 1 << QStringList{QStringLiteral("AIR.PA"), QStringLiteral("ZZZZ"), QStringLiteral("MC.PA")}
            << QStringList{QStringLiteral("AIR.PA")}
            << QStringList{QStringLiteral("Unknown security:  ") + quoted(QStringLiteral("ZZZZ")), failure, crumbLine};
        // The entry without a symbol stays too, and a dropped connection ends the walk just as a
        // 500 does.
        QTest::addRow("%s: connection dropped at the third", tag)
            << id
            << QStringList{QStringLiteral("AIR:AIR.PA"), QStringLiteral("MC:MC.PA"), QStringLiteral("OR:OR.PA"),
                           QStringLiteral("NOQ:")}
            << QStringList{QStringLiteral("OR.PA!")} << false
            << QStringList{QStringLiteral("OR"), QStringLiteral("NOQ")} << 1
            << QStringList{QStringLiteral("AIR.PA"), QStringLiteral("MC.PA"), QStringLiteral("OR.PA")}
            << QStringList{QStringLiteral("AIR.PA"), QStringLiteral("MC.PA")} << QStringList{failure, crumbLine};
    }
}

void TestYahooPriceUpdater::walk()
{
    QFETCH(int, id);
    QFETCH(QStringList, given);
    QFETCH(QStringList, failing);
    QFETCH(bool, result);
    QFETCH(QStringList, left);
    QFETCH(int, pages);
    QFETCH(QStringList, requested);
    QFETCH(QStringList, reported);
    QFETCH(QStringList, logs);

    for (const QString &description : given) {
        const Security record = security(description);
        // ZZZZ gets no quote on purpose, so the service answers it with 404. For currencies the
        // key is the pair, USD becoming USDEUR=X.
        if (!record.symbol.isEmpty() && record.symbol != QLatin1String("ZZZZ"))
            m_service->setQuote(record.kind == 0 ? record.symbol + QLatin1String("EUR=X") : record.symbol,
                                quote(id, 10.5));
    }
    // Runs after the loop above because a later setQuote() replaces the good answer. The mark at
    // the end is cut off, so OR.PA! registers OR.PA.
    for (const QString &symbol : failing) {
        if (symbol.endsWith(QLatin1Char('!')))
            m_service->setQuote(symbol.chopped(1), FakeHttpResponse::closeConnection());
        else
            m_service->setQuote(symbol, FakeHttpResponse::text("server error", 500));
    }
    QuoteDownloadInterface *plugin = load(id);
    QVERIFY(plugin);

    QList<Security> list = securities(given);
    expectLogs(logs);
    QCOMPARE(download(plugin, list), result);
    QCOMPARE(codes(list), left);
    QCOMPARE(m_service->pageRequests(), pages);
    QStringList asked = m_service->requestedSymbols();
    // Only rows with a dropped connection may hold repeats. In all others a request sent twice has
    // to show up as a difference.
    if (failing.join(QString()).contains(QLatin1Char('!')))
        asked.removeDuplicates(); // the manager itself sends again once on a dropped kept-alive connection
    QCOMPARE(asked, requested);
    // A 404 for an unknown symbol is not recorded as a refusal, so this holds for the ZZZZ rows as
    // well.
    QCOMPARE(m_service->refusals(), QStringList());
    QStringList expectedPrices;
    for (const QString &name : reported)
        expectedPrices.append(priceText(name, 10.5, QuoteDate));
    QCOMPARE(m_host.prices, expectedPrices);
}

void TestYahooPriceUpdater::csvReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reported"); // empty: no price
    QTest::addColumn<QStringList>("logs");

    const QByteArray header = "Date,Open,High,Low,Close,Adj Close,Volume";
    const QByteArray older = "2026-12-23,130,132,129,130.75,130.75,51000";
    const QByteArray last = "2026-12-24,131,133,130.5,131.5,131.5,48000";
    const QString lastPrice = priceText(QStringLiteral("AIR.PA"), 131.5, QuoteDate);
    // The expectations fit a reader that takes the last piece but one after splitting at line
    // feeds. With header, older and last, each ended by a line feed, there are four pieces: the
    // fourth is empty and the third is the newest day.
    QTest::newRow("final line feed") << header + '\n' + older + '\n' + last + '\n' << lastPrice << QStringList();
    QTest::newRow("one data line") << header + '\n' + last + '\n' << lastPrice << QStringList();
    // The carriage return clings to the last field, the volume, and must not disturb the date or
    // the fifth field.
    QTest::newRow("carriage returns") << header + "\r\n" + older + "\r\n" + last + "\r\n" << lastPrice << QStringList();
    // Number texts with an exponent are valid: 1.315e2 is 131.5. The other fields differ, so only
    // the fifth can give this price.
    QTest::newRow("exponent") << header + "\n2026-12-24,1,2,3,1.315e2,1,7\n" << lastPrice << QStringList();
    // Here the last piece but one is the header. Its first field is no date and its fifth no
    // number, so the result is no price and no log line.
    QTest::newRow("no final line feed: the header is read") << header + '\n' + last << QString() << QStringList();
    QTest::newRow("fifth field null") << header + "\n2026-12-24,null,null,null,null,null,null\n"
                                      << QString() << QStringList();
    QTest::newRow("fifth field not a number") << header + "\n2026-12-24,1,2,3,131.5x,1,7\n"
                                              << QString() << QStringList();
    // Splitting at commas leaves just two fields, the first ending in 131 and the second beginning
    // with 5, so no fifth field exists.
    QTest::newRow("fifth field with a decimal comma") << header + "\n2026-12-24;1;2;3;131,5;1;7\n"
                                                      << QString() << QStringList();
    // Qt converts "nan" without an error, so a successful conversion alone does not make a usable
    // price.
    QTest::newRow("fifth field nan") << header + "\n2026-12-24,1,2,3,nan,1,7\n" << QString() << QStringList();
    QTest::newRow("too few fields") << header + "\n2026-12-24,1,2\n" << QString() << QStringList();
    QTest::newRow("date not ISO") << header + "\n24/12/2026,1,2,3,131.5,1,7\n" << QString() << QStringList();
    // Without a single line feed there is no line to read. Unlike an unusable line, this case is
    // logged.
    QTest::newRow("empty body") << QByteArray() << QString()
                                << QStringList{QStringLiteral("Quote not available for security \\( 1 \\):  ")
                                               + quoted(QStringLiteral("AIR.PA"))};
    QTest::newRow("header only, no line feed")
        << header << QString()
        << QStringList{QStringLiteral("Quote not available for security \\( 1 \\):  ")
                       + quoted(QStringLiteral("AIR.PA"))};
}

void TestYahooPriceUpdater::csvReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, reported);
    QFETCH(QStringList, logs);

    m_service->setQuote(QStringLiteral("AIR.PA"), FakeQuoteService::csv(body));
    QuoteDownloadInterface *plugin = load(Csv);
    QVERIFY(plugin);
    // The entry without a symbol brings the list to the two entries a download needs and sends no
    // request of its own.
    QList<Security> list = securities({QStringLiteral("AIR:AIR.PA"), QStringLiteral("NOQ:")});
    expectLogs(logs);
    // The result is true even for an unusable body: a reply that arrived counts as handled,
    // whatever it holds.
    QVERIFY(download(plugin, list));
    QCOMPARE(codes(list), QStringList{QStringLiteral("NOQ")}); // removed with or without a price
    QCOMPARE(m_host.prices, reported.isEmpty() ? QStringList() : QStringList{reported});
}

void TestYahooPriceUpdater::jsonReplies_data()
{
    QTest::addColumn<QString>("security");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reported"); // empty: no price
    QTest::addColumn<QStringList>("logs");

    const QByteArray noon = QByteArray::number(noonOf(QuoteDate));
    const QByteArray time = "\"regularMarketTime\":" + noon;
    const QByteArray price = "\"regularMarketPrice\":{\"raw\":131.5,\"fmt\":\"131.50\"}";
    // Only the body is kept, because the rows also hold texts that are no summary at all;
    // jsonReplies() wraps every one in a response again.
    auto summary = [](const QByteArray &members) { return FakeQuoteService::summary('{' + members + '}').body; };
    const QString share = QStringLiteral("AIR:AIR.PA");
    const QString reportedPrice = priceText(QStringLiteral("AIR.PA"), 131.5, QuoteDate);
    const QStringList notFound{
        QRegularExpression::escape(QStringLiteral("Field(s) not found in Yahoo server's JSON reply"))};
    // Position and reason come from the JSON parser, so the pattern leaves both open.
    const QStringList parseError{QStringLiteral("Parse error at  \\d+ : \".+\"")};
    const QDate farDate(2106, 3, 1); // past the signed and the unsigned 32-bit ranges

    QTest::newRow("complete") << share << summary(time + ',' + price) << reportedPrice << QStringList();
    QTest::newRow("other members around")
        << share << summary("\"currency\":\"EUR\"," + time + ',' + price + ",\"symbol\":\"AIR.PA\"") << reportedPrice
        << QStringList();
    QTest::newRow("currency pair") << QStringLiteral("USD:USD:0")
                                   << summary(time + ",\"regularMarketPrice\":{\"raw\":0.9531}")
                                   << priceText(QStringLiteral("USD"), 0.9531, QuoteDate) << QStringList();
    // A time is a whole number of seconds in the signed 32-bit range; any
    // other number reads as 0, the epoch's local date.
    const auto timed = [&](const char *name, const QByteArray &seconds, qint64 readAs) {
        // The expected day is worked out from the same number of seconds in local time, so the row
        // holds in every time zone, also where the epoch falls on the previous local day.
        QTest::newRow(name) << share << summary("\"regularMarketTime\":" + seconds + ',' + price)
                            << priceText(QStringLiteral("AIR.PA"), 131.5, QDateTime::fromSecsSinceEpoch(readAs).date())
                            << QStringList();
    };
    // The two ends of the range are still read as they are. One step further, 2147483648 or
    // -2147483649, counts as 0. The price is reported either way, only with the epoch's date.
    timed("time at the 32-bit top", "2147483647", 2147483647);
    timed("time at the 32-bit bottom", "-2147483648", -2147483648LL);
    timed("time past the 32-bit top", "2147483648", 0);
    timed("time past the 32-bit bottom", "-2147483649", 0);
    timed("time past the unsigned 32-bit range", QByteArray::number(noonOf(farDate)), 0);
    timed("time of 10^15", "1000000000000000", 0);
    timed("time of 10^300", "1e300", 0);
    timed("time not whole", QByteArray::number(noonOf(QuoteDate)) + ".5", 0);
    // A missing member or one of the wrong type is treated differently from a number out of range:
    // no price is reported, and the log says that a field was not found.
    QTest::newRow("no time") << share << summary(price) << QString() << notFound;
    QTest::newRow("no price") << share << summary(time) << QString() << notFound;
    QTest::newRow("neither time nor price") << share << summary(QByteArray()) << QString() << notFound;
    QTest::newRow("price without raw") << share << summary(time + ",\"regularMarketPrice\":{\"fmt\":\"131.50\"}")
                                       << QString() << notFound;
    // The digits are right but stand in quotation marks. Text is not converted, neither for the
    // time nor, further down, for the raw price.
    QTest::newRow("time as text") << share << summary("\"regularMarketTime\":\"" + noon + "\"," + price) << QString()
                                  << notFound;
    QTest::newRow("time null") << share << summary("\"regularMarketTime\":null," + price) << QString() << notFound;
    QTest::newRow("raw as text") << share << summary(time + ",\"regularMarketPrice\":{\"raw\":\"131.5\"}") << QString()
                                 << notFound;
    QTest::newRow("price a bare number") << share << summary(time + ",\"regularMarketPrice\":131.5") << QString()
                                         << notFound;
    // Written out in full, because summary() above puts braces around its argument and could not
    // produce null here.
    QTest::newRow("price null") << share
                                << QByteArray("{\"quoteSummary\":{\"result\":[{\"price\":null}],\"error\":null}}")
                                << QString() << notFound;
    QTest::newRow("empty result") << share << QByteArray("{\"quoteSummary\":{\"result\":[],\"error\":null}}")
                                  << QString() << notFound;
    QTest::newRow("result null") << share
                                 << QByteArray("{\"quoteSummary\":{\"result\":null,\"error\":{\"code\":\"x\"}}}")
                                 << QString() << notFound;
    QTest::newRow("no quote summary") << share << QByteArray("{\"chart\":{}}") << QString() << notFound;
    // Valid JSON, so no parse error. A root that is not an object counts as missing fields.
    QTest::newRow("root an array") << share << QByteArray("[1,2]") << QString() << notFound;
    QTest::newRow("not JSON") << share << QByteArray("<html>Service unavailable</html>") << QString() << parseError;
    // Forty characters end just after the opening quotation mark and the first two letters of
    // regularMarketTime, in the middle of a member name.
    QTest::newRow("cut short") << share << summary(time + ',' + price).left(40) << QString() << parseError;
    QTest::newRow("empty body") << share << QByteArray() << QString() << parseError;
}

void TestYahooPriceUpdater::jsonReplies()
{
    QFETCH(QString, security);
    QFETCH(QByteArray, body);
    QFETCH(QString, reported);
    QFETCH(QStringList, logs);

    // The fetched variable hides the function of the same name, so the function needs the leading
    // colons.
    const Security record = ::security(security);
    const QString symbol = record.kind == 0 ? record.symbol + QLatin1String("EUR=X") : record.symbol;
    m_service->setQuote(symbol, FakeHttpResponse::json(body));
    // This quote is always usable. Its price must arrive after every kind of bad reply, which
    // shows that the walk goes on.
    m_service->setQuote(QStringLiteral("MC.PA"), quote(Json, 702.25));
    QuoteDownloadInterface *plugin = load(Json);
    QVERIFY(plugin);
    QList<Security> list = securities({security, QStringLiteral("NOQ:"), QStringLiteral("MC:MC.PA")});
    expectLogs(logs);
    QVERIFY(download(plugin, list));
    QCOMPARE(codes(list), QStringList{QStringLiteral("NOQ")}); // removed with or without a price
    QCOMPARE(m_service->requestedSymbols(), (QStringList{symbol, QStringLiteral("MC.PA")}));
    QStringList prices{priceText(QStringLiteral("MC.PA"), 702.25, QuoteDate)};
    // The tested security comes before MC in the list, so its price, if there is one, is expected
    // first.
    if (!reported.isEmpty())
        prices.prepend(reported);
    QCOMPARE(m_host.prices, prices);
}

void TestYahooPriceUpdater::hostEditsList_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("requested");

    const QStringList three{QStringLiteral("AIR:AIR.PA"), QStringLiteral("MC:MC.PA"), QStringLiteral("OR:OR.PA")};
    const QStringList symbols{QStringLiteral("AIR.PA"), QStringLiteral("MC.PA"), QStringLiteral("OR.PA")};
    for (int id : {Csv, Json}) {
        const char *tag = build(id).tag;
        QTest::addRow("%s: sets the rate", tag) << id << QStringLiteral("rate") << three << QStringList() << symbols;
        // The host has already taken the entry off the list when the signal returns. The provider
        // must not then remove whatever has moved into its place, or MC would be lost.
        QTest::addRow("%s: removes the reported entry", tag)
            << id << QStringLiteral("remove") << three << QStringList() << symbols;
        // After the first price nothing is left to ask for, so the walk has to end without
        // touching the old positions.
        QTest::addRow("%s: clears the list", tag)
            << id << QStringLiteral("clear") << three << QStringList() << QStringList{QStringLiteral("AIR.PA")};
        // Removing NOQ moves the remaining entries one place forward. A provider that kept
        // counting by the old index would skip one.
        QTest::addRow("%s: removes an earlier entry", tag)
            << id << QStringLiteral("removeFirst") << QStringList{QStringLiteral("NOQ:")} + three << QStringList()
            << symbols;
        // The new entry pushes the others back by one. It has no symbol, so it stays and is never
        // requested.
        QTest::addRow("%s: inserts at the front", tag)
            << id << QStringLiteral("prepend") << three << QStringList{QStringLiteral("NEW")} << symbols;
        // An entry added during the walk is still reached by it, so the end of the list must be
        // looked up again and not remembered.
        QTest::addRow("%s: appends a security", tag) << id << QStringLiteral("append") << three << QStringList()
                                                     << symbols + QStringList{QStringLiteral("SU.PA")};
        // The equal entry further on leaves the list without a request of its own: AIR.PA is asked
        // once, and nothing remains.
        QTest::addRow("%s: removes the reported entry, a copy of it further on", tag)
            << id << QStringLiteral("remove")
            << QStringList{QStringLiteral("AIR:AIR.PA"), QStringLiteral("MC:MC.PA"), QStringLiteral("AIR:AIR.PA")}
            << QStringList() << QStringList{QStringLiteral("AIR.PA"), QStringLiteral("MC.PA")};
        // MC disappears before its turn and is not requested. OR has moved up into its place and
        // must not be missed.
        QTest::addRow("%s: removes the next entry", tag)
            << id << QStringLiteral("removeNext") << three << QStringList()
            << QStringList{QStringLiteral("AIR.PA"), QStringLiteral("OR.PA")};
    }
}

void TestYahooPriceUpdater::hostEditsList()
{
    QFETCH(int, id);
    QFETCH(QString, edit);
    QFETCH(QStringList, given);
    QFETCH(QStringList, left);
    QFETCH(QStringList, requested);

    // Only expected symbols get a quote. A request for another would be answered with 404 and
    // would show up in the comparison below.
    for (const QString &symbol : requested)
        m_service->setQuote(symbol, quote(id, 2.5));
    QuoteDownloadInterface *plugin = load(id);
    QVERIFY(plugin);
    QList<Security> list = securities(given);
    bool once = true;
    // Works on the very list that download() is walking through. The prices are signalled from
    // inside that call, so each edit takes effect between two requests.
    m_host.action = [&](const QString &name) {
        // Finds the entry by its symbol, which is the name that the shares of this test are
        // reported under.
        const auto at = std::find_if(list.begin(), list.end(), [&](const Security &s) { return s.symbol == name; });
        if (edit == QLatin1String("rate") && at != list.end()) {
            at->rate = 2.5;
            at->rateDate = QuoteDate;
        } else if (edit == QLatin1String("remove") && at != list.end()) {
            list.erase(at);
        } else if (edit == QLatin1String("clear")) {
            list.clear();
        } else if (once && edit == QLatin1String("removeFirst")) {
            list.removeFirst();
        } else if (once && edit == QLatin1String("prepend")) {
            list.prepend(security(QStringLiteral("NEW:")));
        } else if (once && edit == QLatin1String("append")) {
            list.append(security(QStringLiteral("SU:SU.PA")));
        } else if (once && edit == QLatin1String("removeNext")) {
            // Position 1 is the next entry because the reported one is still in the list, at
            // position 0, while the signal is being delivered.
            list.removeAt(1);
        }
        // Cleared after the first price whatever the edit, so that edits at a fixed position
        // happen once. The rate, remove and clear edits may repeat for each price.
        once = false;
    };

    QVERIFY(download(plugin, list));
    QCOMPARE(codes(list), left);
    QCOMPARE(m_service->requestedSymbols(), requested);
    // Each request brought exactly one price, so an edit neither repeats nor loses a report.
    QCOMPARE(m_host.prices.size(), requested.size());
}

void TestYahooPriceUpdater::endsWaits_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("at");       // the request whose wait is cut: 0 the crumb page, then the prices
    QTest::addColumn<QString>("what"); // what goes: "plugin", "plugin later", "manager", "reply"
    QTest::addColumn<QStringList>("logs");

    const QString gone = quoted(QStringLiteral("Network access manager destroyed"));
    const QString replyGone = quoted(QStringLiteral("Network reply destroyed before it finished"));
    // For a manager that goes while a price is awaited. Rows in which the plug-in goes expect no
    // log line at all.
    const QStringList priceLogs{QStringLiteral("Quote download error:  ") + gone,
                                QStringLiteral("crumb= ") + quoted(FirstCrumb)};
    for (int id : {Csv, Json}) {
        const char *tag = build(id).tag;
        QTest::addRow("%s: plug-in destroyed during the crumb wait", tag)
            << id << 0 << QStringLiteral("plugin") << QStringList();
        QTest::addRow("%s: plug-in destroyed during the first price wait", tag)
            << id << 1 << QStringLiteral("plugin") << QStringList();
        QTest::addRow("%s: plug-in destroyed during the second price wait", tag)
            << id << 2 << QStringLiteral("plugin") << QStringList();
        QTest::addRow("%s: plug-in released later during the crumb wait", tag)
            << id << 0 << QStringLiteral("plugin later") << QStringList();
        QTest::addRow("%s: plug-in released later during a price wait", tag)
            << id << 2 << QStringLiteral("plugin later") << QStringList();
        // In the rows "in slot" no wait is running when the object goes. Here the number in the
        // second column means how many prices have been reported by then.
        QTest::addRow("%s: plug-in destroyed by the host's slot", tag)
            << id << 1 << QStringLiteral("plugin in slot") << QStringList();
        QTest::addRow("%s: manager destroyed during the crumb wait", tag)
            << id << 0 << QStringLiteral("manager")
            << QStringList{QStringLiteral("Error on querying Yahoo: error  ") + gone};
        QTest::addRow("%s: manager destroyed during a price wait", tag)
            << id << 2 << QStringLiteral("manager") << priceLogs;
        // The manager is already gone when the next price is about to be requested, so the message
        // speaks of a missing manager and not of one destroyed during a wait.
        QTest::addRow("%s: manager destroyed by the host's slot", tag)
            << id << 1 << QStringLiteral("manager in slot")
            << QStringList{QStringLiteral("Quote download error:  ")
                               + quoted(QStringLiteral("No network access manager")),
                           priceLogs.at(1)};
        QTest::addRow("%s: reply destroyed during the crumb wait", tag)
            << id << 0 << QStringLiteral("reply")
            << QStringList{QStringLiteral("Error on querying Yahoo: error  ") + replyGone};
        QTest::addRow("%s: reply destroyed during a price wait", tag)
            << id << 2 << QStringLiteral("reply")
            << QStringList{QStringLiteral("Quote download error:  ") + replyGone, priceLogs.at(1)};
    }
}

void TestYahooPriceUpdater::endsWaits()
{
    QFETCH(int, id);
    QFETCH(int, at);
    QFETCH(QString, what);
    QFETCH(QStringList, logs);

    const QStringList symbols{QStringLiteral("AIR.PA"), QStringLiteral("MC.PA"), QStringLiteral("OR.PA")};
    for (const QString &symbol : symbols)
        m_service->setQuote(symbol, quote(id, 3.75));
    const bool inSlot = what.endsWith(QLatin1String(" in slot"));
    if (!inSlot) {
        // The awaited request is never answered: only the destruction ends its wait.
        if (at == 0)
            m_service->setPage(FakeHttpResponse::hang());
        else
            m_service->setQuote(symbols.at(at - 1), FakeHttpResponse::hang());
    }
    // Guarded, because the object may be deleted inside its own download() call; the test asks
    // afterwards whether it is gone.
    QPointer<QObject> plugin = load(id);
    QVERIFY(plugin);
    const bool pluginGoes = what.startsWith(QLatin1String("plugin"));
    const bool managerGoes = what.startsWith(QLatin1String("manager"));
    auto destroy = [&] {
        // The deletion is left to the event loop, and it is requested while the download is still
        // waiting. The checks below need the object to be gone by the time the call returns.
        if (what == QLatin1String("plugin later"))
            plugin->deleteLater();
        else if (pluginGoes)
            delete plugin;
        else if (managerGoes)
            delete m_manager;
        else
            qDeleteAll(m_manager->findChildren<QNetworkReply *>());
    };
    if (inSlot) {
        m_host.action = [&](const QString &) {
            // The slot has already recorded the current price, so 1 means during the delivery of
            // the first price.
            if (m_host.prices.size() == at)
                destroy();
        };
    } else {
        connect(m_service.get(), &FakeQuoteService::requestReceived, this, [&] {
            // The page is the first request and the prices follow. With 2 in the column, the third
            // request triggers the destruction: page, AIR.PA, then MC.PA, whose answer is still
            // awaited.
            if (m_service->requests().size() == at + 1)
                destroy();
        });
    }

    QList<Security> list = securities(
        {QStringLiteral("AIR:AIR.PA"), QStringLiteral("MC:MC.PA"), QStringLiteral("OR:OR.PA")});
    expectLogs(logs);
    // Has to come back with false even when the plug-in was deleted in the meantime, so after a
    // wait the code must not touch the object before it knows that it still exists.
    QVERIFY(!qobject_cast<QuoteDownloadInterface *>(plugin)->download(list, QStringLiteral("EUR"), m_manager));

    // The download ended where it was cut: no request and no price after.
    const int handled = inSlot ? at : qMax(at - 1, 0);
    QCOMPARE(plugin.isNull(), pluginGoes);
    QCOMPARE(m_manager.isNull(), managerGoes);
    // Holds for both kinds of row: a cut in the slot after the first price has also seen the page
    // and one price request.
    QCOMPARE(m_service->requests().size(), at + 1);
    QCOMPARE(m_host.prices.size(), handled);
    // A request sent after the download ended is served after anything the
    // download might still have sent.
    {
        // The probe has a manager of its own, because m_manager may be gone. Its host matches no
        // route, so the answer is a 404, which still finishes the reply.
        RedirectingNetworkAccessManager probe;
        m_service->serve(&probe);
        // Declared after the manager, so the reply is deleted before it when the block ends.
        std::unique_ptr<QNetworkReply> reply(
            probe.get(QNetworkRequest(QUrl(QStringLiteral("https://probe.example/")))));
        // Set up before the event loop runs again, so the signal cannot be missed.
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
    }
    // Exactly one more than before, and the host name checked next shows that it is the probe and
    // not a late price request.
    QCOMPARE(m_service->requests().size(), at + 2);
    QCOMPARE(m_service->requests().constLast().header("Host"), QByteArray("probe.example"));
    QCOMPARE(m_host.prices.size(), handled);
    if (pluginGoes)
        return;

    // The plug-in itself is intact and serves again.
    QCOMPARE(list.size(), 3 - handled);
    if (managerGoes) {
        m_manager = new RedirectingNetworkAccessManager;
        m_service->serve(m_manager);
    }
    // Takes back the page that never answers. The loop below does the same for the prices by
    // replacing the answer of every symbol.
    m_service->resetPage();
    m_service->server().releaseHanging();
    for (const QString &symbol : symbols)
        m_service->setQuote(symbol, quote(id, 3.75));
    // The action refers to local variables of this function and may destroy objects; from here on
    // the host only records.
    m_host.action = nullptr;
    QVERIFY(download(qobject_cast<QuoteDownloadInterface *>(plugin), list));
    QVERIFY(list.isEmpty());
}

void TestYahooPriceUpdater::noManager_data()
{
    loads_data();
}

void TestYahooPriceUpdater::noManager()
{
    QFETCH(int, id);
    QuoteDownloadInterface *plugin = load(id);
    QVERIFY(plugin);
    QList<Security> list = securities({QStringLiteral("AIR:AIR.PA"), QStringLiteral("MC:MC.PA")});
    // The announced line keeps the message from being reported as unexpected, and the recorder
    // below then counts the entries and checks their category.
    expectLogs(
        {QStringLiteral("Error on querying Yahoo: error  ") + quoted(QStringLiteral("No network access manager"))});
    LogRecorder log;
    QVERIFY(!plugin->download(list, QStringLiteral("EUR"), nullptr));
    // Only the page step fails, so no second line with a crumb follows.
    QCOMPARE(log.entries().size(), 1);
    QCOMPARE(log.entries().constFirst().category, QStringLiteral("korvanel.quotes"));
    QCOMPARE(list.size(), 2);
    // Without a manager nothing can be sent, and both entries stay in the list.
    QVERIFY(m_service->requests().isEmpty());
}

// Supplies main() with the application object that the network waits and the pixmap in loads()
// need.
QTEST_MAIN(TestYahooPriceUpdater)
#include "tst_yahoopriceupdater.moc"
