// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakebrowser.h"
#include "fakeoauthserver.h"
#include "replyhandler.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QOAuth2AuthorizationCodeFlow>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>


namespace {

// Succeeds as soon as the system completes the TCP handshake, which it does for a listening socket
// before the listener accepts. A blocking wait is therefore enough here, even when the receiver
// lives in this same thread and its event loop is not running. The connection closes again on
// return, without having sent a request.
bool canConnect(const QHostAddress &address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    return socket.waitForConnected(2000);
}

// GET on the receiver as the browser would after a redirect.
int getReceiver(const QString &callback, const QByteArray &query, QByteArray *body = nullptr)
{
    // The reply is a child of this manager, so on the early return below it is destroyed together
    // with it.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(callback + QLatin1Char('?') + QString::fromLatin1(query))));
    // Waiting this way keeps processing events, which a receiver in this thread needs in order to
    // accept the connection and answer. The result -1 means no end within five seconds.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000))
        return -1;
    if (body)
        *body = reply->readAll();
    // Without an HTTP answer the attribute is unset and converts to 0, so a refused connection
    // gives 0 and cannot be mistaken for a 400 from the receiver.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

// Starts the refresh and returns before it has finished; the outcome arrives through signals, so
// callers create their spies first.
void refresh(QOAuth2AuthorizationCodeFlow &flow)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    flow.refreshTokens();
#else
    flow.refreshAccessToken();
#endif
}

bool hasIPv6Loopback()
{
    // Binding is the test: a system without ::1 refuses the listen. The probe gives its port back
    // when it goes out of scope.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes on return, so the caller can bind the number
    // it gets; nothing reserves it in the meantime.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A whole request in raw bytes, for tests that drive a socket themselves. The empty line at the
// end is what completes it: "code=c&state=s" gives "GET /?code=c&state=s HTTP/1.1", a Host header
// and that empty line.
QByteArray redirectRequest(const QByteArray &query)
{
    return "GET /?" + query + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

} // namespace

// Tests that need a receiver or a flow make their own on the stack, while the fake server and the
// network manager are shared between test functions. Whatever a test leaves in the server, such as
// recorded requests, queued token replies or the code, is therefore there for the next one, which
// is why tests clear what they count. Sockets and flows progress while a test processes events, so
// results are awaited with QTRY macros, spies or getReceiver().
class TestReplyHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void listensOnlyOnLoopbackDuringASignIn();
    void listensOnBothLoopbacksForLocalhost();
    void takenPortFailsAtOnce();
    void takenIPv6PortFailsAtOnce();
    void newConnectionTakesTheOldestIdlePlace();
    void idleConnectionDropped();
    void freshStateEachTime();

    void goodTokenReplyGrants();
    void unusableTokenReplyIsReported_data();
    void unusableTokenReplyIsReported();

    void browserSignInReachesTheFlow();
    void redirectWithWrongStateIsIgnored_data();
    void redirectWithWrongStateIsIgnored();
    void pageIsSentWhenTheSignInEndsAtOnce();

private:
    // Kept out of the slots section, because Qt Test would otherwise run it as a test.
    void setUpFlow(QOAuth2AuthorizationCodeFlow &flow, AppReplyHandler &handler, const QUrl &tokenUrl);

    FakeOAuthServer m_server;
    QNetworkAccessManager m_manager;
};

void TestReplyHandler::initTestCase()
{
    // Lets QSignalSpy store the error argument of errorFromServer, which is later read back with
    // value().
    qRegisterMetaType<QNetworkReply::NetworkError>();
    // A failure here makes Qt Test skip the test functions, none of which could reach the server.
    QVERIFY(m_server.listen());
}

// The token address is a parameter so that a test can send the flow to an address that refuses
// connections. Callers declare the handler before the flow, so the flow is destroyed first and
// never outlives the handler it was given.
void TestReplyHandler::setUpFlow(QOAuth2AuthorizationCodeFlow &flow, AppReplyHandler &handler, const QUrl &tokenUrl)
{
    // With the shared manager in place of one of the flow's own, a test can watch the token reply
    // through the manager's finished signal.
    flow.setNetworkAccessManager(&m_manager);
    flow.setReplyHandler(&handler);
    flow.setAuthorizationUrl(m_server.authorizationUrl());
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    flow.setTokenUrl(tokenUrl);
#else
    flow.setAccessTokenUrl(tokenUrl);
#endif
    flow.setClientIdentifier(QStringLiteral("client"));
    flow.setClientIdentifierSharedKey(QStringLiteral("secret"));
    flow.setContentType(QAbstractOAuth::ContentType::Json);
}

void TestReplyHandler::listensOnlyOnLoopbackDuringASignIn()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    // Frees the port for the handler. A fixed port is used here because the callback address is
    // checked before anything listens; tests that pass 0 read the port from callback() once the
    // sign-in has started.
    probe.close();

    AppReplyHandler handler(port);
    QCOMPARE(handler.callback(), QStringLiteral("http://127.0.0.1:%1/").arg(port));
    QVERIFY(!handler.isWaitingForRedirect());
    QVERIFY(!handler.isListening());
    QVERIFY(!canConnect(QHostAddress::LocalHost, port));

    QVERIFY(handler.startSignIn(QStringLiteral("state")));
    QVERIFY(handler.isWaitingForRedirect());
    QVERIFY(canConnect(QHostAddress::LocalHost, port));
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        // Loopback addresses are meant to answer, and IPv6 is checked separately below. On a
        // machine with no other IPv4 address the loop checks nothing.
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        QVERIFY2(!canConnect(address, port), qPrintable(address.toString()));
    }
    // The redirect address was not changed to localhost, so ::1 stays closed even during the
    // sign-in.
    QVERIFY(!canConnect(QHostAddress::LocalHostIPv6, port));

    handler.stopSignIn();
    QVERIFY(!handler.isWaitingForRedirect());
    QVERIFY(!canConnect(QHostAddress::LocalHost, port));
    // Ending the sign-in closes the port but leaves the callback address as it was.
    QCOMPARE(handler.callback(), QStringLiteral("http://127.0.0.1:%1/").arg(port));
}

void TestReplyHandler::takenPortFailsAtOnce()
{
    // Stays open to the end of the test, so the handler's bind meets a port in use.
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost, 0));
    AppReplyHandler handler(other.serverPort());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!handler.startSignIn(QStringLiteral("state")));
    // A failed bind is known at once; a result that took a second or more would mean that the
    // handler had waited or retried.
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(!handler.isWaitingForRedirect());
    // The message must name the port, so that a user can tell which one is taken.
    QVERIFY(handler.listenErrorString().contains(QString::number(other.serverPort())));
}

// A browser may send "localhost" to either loopback address: both are the
// receiver's while it waits, and only then.
void TestReplyHandler::listensOnBothLoopbacksForLocalhost()
{
    if (!hasIPv6Loopback())
        QSKIP("This machine has no IPv6 loopback.");
    const quint16 port = freePort();
    // The host name is what makes the receiver open ::1 as well. It changes redirectUri() but not
    // callback(), which keeps the numeric IPv4 address.
    const QUrl redirectUri(QStringLiteral("http://localhost:%1/").arg(port));
    AppReplyHandler handler(port);
    handler.setRedirectUri(redirectUri);
    QCOMPARE(handler.redirectUri(), redirectUri);
    QCOMPARE(handler.callback(), QStringLiteral("http://127.0.0.1:%1/").arg(port));
    QVERIFY(!canConnect(QHostAddress::LocalHostIPv6, port));

    QVERIFY(handler.startSignIn(QStringLiteral("state")));
    QVERIFY(canConnect(QHostAddress::LocalHost, port));
    QVERIFY(canConnect(QHostAddress::LocalHostIPv6, port));
    handler.stopSignIn();
    QVERIFY(!canConnect(QHostAddress::LocalHost, port));
    QVERIFY(!canConnect(QHostAddress::LocalHostIPv6, port));
}

void TestReplyHandler::takenIPv6PortFailsAtOnce()
{
    if (!hasIPv6Loopback())
        QSKIP("This machine has no IPv6 loopback.");
    // Taken on ::1 only. The system may give ::1 the port that a listener
    // of this process (the fake server) has on 127.0.0.1: the receiver
    // would then fail there first, and that listener would answer below.
    QTcpServer other;
    for (;;) {
        QVERIFY(other.listen(QHostAddress::LocalHostIPv6, 0));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, other.serverPort()))
            break;
        other.close();
    }
    const quint16 port = other.serverPort();
    AppReplyHandler handler(port);
    // With localhost both addresses are needed, so the one taken on ::1 must fail the whole start.
    handler.setRedirectUri(QUrl(QStringLiteral("http://localhost:%1/").arg(port)));
    QVERIFY(!handler.startSignIn(QStringLiteral("state")));
    QVERIFY(!handler.isWaitingForRedirect());
    QVERIFY(handler.listenErrorString().contains(QString::number(port)));
    // Nor is the other address kept.
    QVERIFY(!canConnect(QHostAddress::LocalHost, port));
}

// Past the limit, a new connection takes the place of the oldest one that
// has sent no whole request: the browser's redirect is served at once.
void TestReplyHandler::newConnectionTakesTheOldestIdlePlace()
{
    AppReplyHandler handler(0);
    QSignalSpy callbacks(&handler, &QAbstractOAuthReplyHandler::callbackReceived);
    QVERIFY(handler.startSignIn(QStringLiteral("s")));
    // The handler was given port 0, so the real number is known from callback() only after the
    // start.
    const quint16 port = QUrl(handler.callback()).port();

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Fills the receiver exactly to its limit. Waiting for each connection before opening the next
    // fixes their order, so idle.front() is the oldest, and it gives the receiver time to accept
    // them.
    for (int i = 0; i < AppReplyHandler::MaxConnections; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE(idle.back()->state(), QAbstractSocket::ConnectedState);
        // The request line is unfinished and has no empty line after it. Having sent some bytes
        // must not save the oldest connection.
        if (i == 0)
            idle.back()->write("GET /?state=s"); // half a request is idle too
    }
    QTcpSocket browser;
    // One connection more than the limit allows.
    browser.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(browser.waitForConnected(2000));
    browser.write(redirectRequest("code=c&state=s"));
    QByteArray answer;
    // The macro evaluates its expression again on every try, so each try adds what has arrived
    // since; an answer that comes in pieces is still recognised.
    QTRY_VERIFY_WITH_TIMEOUT((answer += browser.readAll()).startsWith("HTTP/1.1 200"), 1000);
    QCOMPARE(callbacks.count(), 1);
    // The closing reaches this end through the event loop, hence the retry. The loop after it
    // shows that making room cost one connection and no more.
    QTRY_COMPARE(idle.front()->state(), QAbstractSocket::UnconnectedState);
    for (std::size_t i = 1; i < idle.size(); ++i)
        QCOMPARE(idle.at(i)->state(), QAbstractSocket::ConnectedState);
}

// A connection that sends nothing in time goes; one that has sent its
// request was answered and is not touched.
void TestReplyHandler::idleConnectionDropped()
{
    AppReplyHandler handler(0);
    // The default is checked before it is replaced by a limit short enough for a test.
    QCOMPARE(handler.requestTimeLimit(), AppReplyHandler::RequestTimeLimitMs);
    handler.setRequestTimeLimit(200);
    QVERIFY(handler.startSignIn(QStringLiteral("s")));
    const quint16 port = QUrl(handler.callback()).port();

    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(idle.waitForConnected(2000));
    // Started once the connection is up, so it may begin slightly after the receiver's own timing.
    // A coarse 200 ms timer may be 5% early, at 190 ms, and the check for 150 leaves room for
    // both.
    QElapsedTimer timer;
    timer.start();
    QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 5000);
    // Coarse timers may fire a little early.
    QVERIFY(timer.elapsed() >= 150);
    // Dropping a silent connection does not end the sign-in: the browser may still come.
    QVERIFY(handler.isWaitingForRedirect());
}

void TestReplyHandler::freshStateEachTime()
{
    // A set keeps one copy of equal values, so a size of 20 after 20 draws means that none was
    // repeated.
    QSet<QString> states;
    for (int i = 0; i < 20; ++i) {
        const QString state = AppReplyHandler::newState();
        QVERIFY(state.size() >= 32);
        // Encoding changes nothing when the text holds only letters, digits and "-", ".", "_" or
        // "~", so the state can stand in a URL as it is and come back the same.
        QCOMPARE(QString::fromLatin1(QUrl::toPercentEncoding(state)), state);
        states.insert(state);
    }
    QCOMPARE(states.size(), 20);
}

void TestReplyHandler::goodTokenReplyGrants()
{
    // Earlier tests may have left requests in the shared server, and the count below must be 1.
    m_server.clearRecords();
    m_server.queueTokenResponse(
        FakeOAuthServer::goodTokens(QStringLiteral("new-access"), QStringLiteral("new-refresh"), 3600));
    AppReplyHandler handler(0);
    QOAuth2AuthorizationCodeFlow flow;
    setUpFlow(flow, handler, m_server.tokenUrl());
    // An error reported next to a successful grant would also be wrong, so both signals are
    // watched.
    QSignalSpy errors(&handler, &AppReplyHandler::errorFromServer);
    QSignalSpy granted(&flow, &QAbstractOAuth::granted);

    // Qt's flow does not send a refresh without a refresh token. The reply then replaces this one,
    // as the check on "new-refresh" shows.
    flow.setRefreshToken(FakeOAuthServer::EarlierRefreshToken);
    refresh(flow);
    QVERIFY(granted.wait(5000));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(flow.token(), QStringLiteral("new-access"));
    QCOMPARE(flow.refreshToken(), QStringLiteral("new-refresh"));
    QCOMPARE(m_server.tokenRequests().size(), 1);
    QCOMPARE(m_server.tokenRequests().at(0).query().queryItemValue(QStringLiteral("grant_type")),
             QString()); // parameters travel in the body
}

// Rows where the exchange itself failed expect the error Qt assigns to that status or connection
// failure. Rows answered with status 200 but without a usable token expect UnknownContentError,
// since the network layer saw nothing wrong.
void TestReplyHandler::unusableTokenReplyIsReported_data()
{
    QTest::addColumn<FakeHttpResponse>("response");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("error");

    const int content = int(QNetworkReply::UnknownContentError);
    QTest::newRow("HTTP 400") << FakeOAuthServer::tokenError(400) << false
                              << int(QNetworkReply::ProtocolInvalidOperationError);
    QTest::newRow("HTTP 401") << FakeOAuthServer::tokenError(401, "invalid_client") << false
                              << int(QNetworkReply::AuthenticationRequiredError);
    QTest::newRow("HTTP 500") << FakeHttpResponse::text("oops", 500) << false
                              << int(QNetworkReply::InternalServerError);
    // The response is a mere default here: the flow is sent to the refusing address, so the server
    // never serves it.
    QTest::newRow("connection refused") << FakeHttpResponse() << true << int(QNetworkReply::ConnectionRefusedError);
    QTest::newRow("empty body") << FakeHttpResponse::json(QByteArray()) << false << content;
    QTest::newRow("no content type") << FakeHttpResponse::empty(200) << false << content;
    QTest::newRow("not json") << FakeHttpResponse::json("<html>") << false << content;
    QTest::newRow("json array") << FakeHttpResponse::json("[1,2]") << false << content;
    // Valid JSON with a refresh token and a lifetime still grants nothing without an access token.
    QTest::newRow("no access_token") << FakeHttpResponse::json("{\"refresh_token\":\"r\",\"expires_in\":3600}") << false
                                     << content;
    QTest::newRow("error in a 200 reply") << FakeOAuthServer::tokenError(200) << false << content;
    // The body would read well as form data; the declared type alone makes the reply unusable.
    QTest::newRow("unknown content type")
        << FakeHttpResponse::text("access_token=a", 200, "image/png") << false << content;
}

void TestReplyHandler::unusableTokenReplyIsReported()
{
    QFETCH(FakeHttpResponse, response);
    QFETCH(bool, refused);
    QFETCH(int, error);

    m_server.clearRecords();
    // Replies wait in a queue on the shared server. In the "connection refused" row the queued one
    // is never fetched, and a failed check returns before the clearing at the end, so the queue is
    // emptied here too.
    m_server.clearTokenResponses();
    m_server.queueTokenResponse(response);
    AppReplyHandler handler(0);
    QOAuth2AuthorizationCodeFlow flow;
    setUpFlow(flow, handler, refused ? FakeOAuthServer::refusingUrl() : m_server.tokenUrl());
    QSignalSpy errors(&handler, &AppReplyHandler::errorFromServer);
    QSignalSpy tokens(&handler, &QAbstractOAuthReplyHandler::tokensReceived);
    QSignalSpy granted(&flow, &QAbstractOAuth::granted);
    // Turns null by itself when the reply is deleted, which is how the test learns that handling
    // is over.
    QPointer<QNetworkReply> reply;
    // The manager outlives this test and the lambda refers to a local variable, so the connection
    // removes itself after the first finished reply.
    connect(
        &m_manager, &QNetworkAccessManager::finished, this, [&reply](QNetworkReply *finished) { reply = finished; },
        Qt::SingleShotConnection);

    flow.setRefreshToken(FakeOAuthServer::EarlierRefreshToken);
    refresh(flow);
    QVERIFY(errors.wait(5000));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(int(errors.at(0).at(0).value<QNetworkReply::NetworkError>()), error);
    // The second argument is the text for the user, which must be present in every row.
    QVERIFY(!errors.at(0).at(1).toString().isEmpty());
    // Deleted once every handler of its end has run: nothing came later.
    QVERIFY(reply);
    QTRY_VERIFY(reply.isNull());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(tokens.count(), 0);
    QCOMPARE(granted.count(), 0);
    m_server.clearTokenResponses();
}

// Runs the whole path: the flow emits its authorization address, the fake browser opens it and
// follows the redirect to the handler, the handler passes the query to the flow, and the flow asks
// the server for tokens. A recorded token request thus proves that each step worked.
void TestReplyHandler::browserSignInReachesTheFlow()
{
    m_server.clearRecords();
    m_server.setConsent(FakeOAuthServer::Grant);
    // The slash, plus and equals signs show any slip in encoding. Encoded once, the slash is %2F;
    // encoded twice it is %252F, which a single decoding turns into %2F and not into the code.
    m_server.setCode(QStringLiteral("4/code+with/odd=chars"));
    FakeBrowser browser;
    AppReplyHandler handler(0);
    QOAuth2AuthorizationCodeFlow flow;
    setUpFlow(flow, handler, m_server.tokenUrl());
    connect(&flow, &QAbstractOAuth::authorizeWithBrowser, &browser, &FakeBrowser::openUrl);
    QSignalSpy callbacks(&handler, &QAbstractOAuthReplyHandler::callbackReceived);

    flow.setState(AppReplyHandler::newState());
    // Comes before grant(): the handler was given port 0, and the address sent as redirect_uri
    // needs the real port. It also gets the flow's own state, which the redirect has to bring
    // back.
    QVERIFY(handler.startSignIn(flow.state()));
    flow.grant();
    // Qt before 6.8 sends the code encoded once more, and the server refuses
    // it; the sign-in flow of the plug-ins decodes it first.
    QTRY_COMPARE(m_server.tokenRequests().size(), 1);
    QCOMPARE(browser.openedUrls().size(), 1);
    QCOMPARE(callbacks.count(), 1);
    QCOMPARE(QUrlQuery(browser.openedUrls().at(0)).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
             handler.callback());
    // The values reach the flow as the redirect's query carried them; the
    // flow decodes the code.
    QCOMPARE(QUrl::fromPercentEncoding(callbacks.at(0).at(0).toMap().value(QStringLiteral("code")).toByteArray()),
             m_server.code());
    QCOMPARE(callbacks.at(0).at(0).toMap().value(QStringLiteral("state")).toString(), flow.state());
    // The page may reach the browser after the token request was recorded, hence the retry.
    QTRY_COMPARE(browser.lastStatus(), 200);
    // Puts a plain code back into the shared server for the tests that follow.
    m_server.setCode(QStringLiteral("code-1"));
}

// The sign-in expects the state "expected". A code and an error are each tried with another state
// and with none, so neither a grant nor a refusal gets through without the right one.
void TestReplyHandler::redirectWithWrongStateIsIgnored_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("code") << QByteArray("code=abc&state=other");
    QTest::newRow("error") << QByteArray("error=access_denied&state=other");
    QTest::newRow("no state") << QByteArray("code=abc");
    QTest::newRow("error, no state") << QByteArray("error=access_denied");
}

void TestReplyHandler::redirectWithWrongStateIsIgnored()
{
    QFETCH(QByteArray, query);

    AppReplyHandler handler(0);
    QOAuth2AuthorizationCodeFlow flow;
    setUpFlow(flow, handler, m_server.tokenUrl());
    // Nothing opens the authorization address; the test plays the browser itself with
    // getReceiver().
    connect(&flow, &QAbstractOAuth::authorizeWithBrowser, this, [] {});
    QSignalSpy callbacks(&handler, &QAbstractOAuthReplyHandler::callbackReceived);
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    QSignalSpy flowErrors(&flow, &QAbstractOAuth2::serverReportedErrorOccurred);
#else
    QSignalSpy flowErrors(&flow, &QAbstractOAuth2::error);
#endif
    flow.setState(QStringLiteral("expected"));
    QVERIFY(handler.startSignIn(flow.state()));
    flow.grant();

    QCOMPARE(getReceiver(handler.callback(), query), 400);
    QCOMPARE(callbacks.count(), 0);
    QCOMPARE(flowErrors.count(), 0);
    // A stray redirect must not use up the sign-in, or the real one would find nobody waiting.
    QVERIFY(handler.isWaitingForRedirect());

    // The sign-in's own redirect still gets through, once.
    QByteArray page;
    QCOMPARE(getReceiver(handler.callback(), "error=access_denied&state=expected", &page), 200);
    QVERIFY(page.contains("<html>"));
    QCOMPARE(callbacks.count(), 1);
    // The handler passes the refusal on like any other answer; it is the flow that turns it into
    // an error.
    QCOMPARE(flowErrors.count(), 1);
    // The same redirect again gets 400, not the 0 of a closed port: the receiver still answers,
    // but the state was used up by the first one.
    QCOMPARE(getReceiver(handler.callback(), "error=access_denied&state=expected"), 400);
    QCOMPARE(callbacks.count(), 1);
}

// A flow that ends its sign-in inside callbackReceived must not cut the
// browser's page short (the browser would send the redirect again).
void TestReplyHandler::pageIsSentWhenTheSignInEndsAtOnce()
{
    AppReplyHandler handler(0);
    QSignalSpy callbacks(&handler, &QAbstractOAuthReplyHandler::callbackReceived);
    // Sender and receiver are in one thread, so stopSignIn() runs inside the emission, before the
    // handler's code after the signal goes on.
    connect(&handler, &QAbstractOAuthReplyHandler::callbackReceived, &handler, &AppReplyHandler::stopSignIn);
    QVERIFY(handler.startSignIn(QStringLiteral("s")));
    QByteArray page;
    QCOMPARE(getReceiver(handler.callback(), "error=access_denied&state=s", &page), 200);
    // Looks for the closing tag, since a page cut short could still begin correctly.
    QVERIFY(page.contains("</html>"));
    QCOMPARE(callbacks.count(), 1);
    QVERIFY(!handler.isWaitingForRedirect());
}

// Sockets and timers need an event loop, but nothing here needs a display.
QTEST_GUILESS_MAIN(TestReplyHandler)
#include "tst_replyhandler.moc"
