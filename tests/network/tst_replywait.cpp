// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fakehttpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "replywait.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <QTimer>

class TestReplyWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void finishedReply();
    void errorStatusKeepsItsBody_data();
    void errorStatusKeepsItsBody();
    void endsWhenSomethingGoes_data();
    void endsWhenSomethingGoes();
    void endsEarly_data();
    void endsEarly();
    void cancelledBeforeItStarts();
    void redirectsHostsToTheFake();

private:
    QNetworkReply *getHanging(QNetworkAccessManager *manager);

    FakeHttpServer m_server;
};

void TestReplyWait::init()
{
    m_server.clearHandlers();
    m_server.clear();
    QVERIFY(m_server.port() != 0 || m_server.listen());
    m_server.on("GET", QStringLiteral("/hang"), [](const FakeHttpRequest &) { return FakeHttpResponse::hang(); });
    m_server.on("GET", QStringLiteral("/hello*"), [](const FakeHttpRequest &request) {
        return FakeHttpResponse::text("hello " + request.header("Host"));
    });
}

// The manager is the parent of the reply, so a test must delete the reply before the manager or
// let the manager take it along.
QNetworkReply *TestReplyWait::getHanging(QNetworkAccessManager *manager)
{
    QUrl url = m_server.baseUrl();
    url.setPath(QStringLiteral("/hang"));
    return manager->get(QNetworkRequest(url));
}

void TestReplyWait::finishedReply()
{
    QNetworkAccessManager manager;
    QUrl url = m_server.baseUrl();
    url.setPath(QStringLiteral("/hello"));
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QCOMPARE(ReplyWait::wait(reply), ReplyWait::Finished);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QVERIFY(reply->readAll().startsWith("hello 127.0.0.1"));
    // An already finished reply returns at once.
    QCOMPARE(ReplyWait::wait(reply), ReplyWait::Finished);
    delete reply;
}

// A reply as Qt's HTTP one behaves under load: its error set and signalled,
// and its finish, when it comes, in a later event.
class LateFinishReply : public QNetworkReply
{
public:
    LateFinishReply(int status, NetworkError error, bool finishes)
    {
        open(ReadOnly);
        if (status != 0)
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        QTimer::singleShot(0, this, [this, error, finishes] {
            setError(error, QStringLiteral("failed"));
            Q_EMIT errorOccurred(error);
            if (finishes)
                QTimer::singleShot(50, this, [this] {
                    setFinished(true);
                    Q_EMIT finished();
                });
        });
    }
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

void TestReplyWait::errorStatusKeepsItsBody_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("finishes");
    QTest::addColumn<int>("expected");
    QTest::newRow("404, finished later") << 404 << int(QNetworkReply::ContentNotFoundError) << true
                                         << int(ReplyWait::Finished);
    QTest::newRow("500, finished later") << 500 << int(QNetworkReply::InternalServerError) << true
                                         << int(ReplyWait::Finished);
    // A body that Qt refuses to unpack: the error, and no finish after it.
    QTest::newRow("200, refused body") << 200 << int(QNetworkReply::ProtocolFailure) << false << int(ReplyWait::Failed);
    QTest::newRow("no status, connection refused")
        << 0 << int(QNetworkReply::ConnectionRefusedError) << false << int(ReplyWait::Failed);
}

// Qt reports an error status before the reply finishes: the wait goes on to
// its end, so that callers read the whole reply (a service's own words, or
// what tells an unknown name from a failure). Other errors end the wait.
void TestReplyWait::errorStatusKeepsItsBody()
{
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(bool, finishes);
    LateFinishReply reply(status, QNetworkReply::NetworkError(error), finishes);
    QTEST(int(ReplyWait::wait(&reply, nullptr, 10000)), "expected");
    QCOMPARE(int(reply.error()), error);
}

void TestReplyWait::endsWhenSomethingGoes_data()
{
    QTest::addColumn<int>("victim");
    QTest::addColumn<int>("expected");
    QTest::newRow("guard") << 0 << int(ReplyWait::GuardDestroyed);
    QTest::newRow("manager") << 1 << int(ReplyWait::ManagerDestroyed);
    QTest::newRow("reply") << 2 << int(ReplyWait::ReplyDestroyed);
}

void TestReplyWait::endsWhenSomethingGoes()
{
    QFETCH(int, victim);
    QFETCH(int, expected);

    QPointer<QNetworkAccessManager> manager = new QNetworkAccessManager;
    auto *guard = new QObject;
    QPointer<QNetworkReply> reply = getHanging(manager);
    // Indexed by the victim column: 0 is the guard, 1 the manager, 2 the reply. Deleting the
    // manager deletes its child reply too, yet row 1 must report ManagerDestroyed.
    QObject *victims[] = {guard, manager.data(), reply.data()};
    QTimer::singleShot(100, victims[victim], [object = victims[victim]] { delete object; });

    QCOMPARE(int(ReplyWait::wait(reply, guard, 10000)), expected);
    // Nothing is left running for what went away.
    QVERIFY(reply.isNull() || reply->isFinished());

    // guard is a plain pointer and must not be deleted twice; a deleted manager reads as null
    // through its QPointer, and deleting null does nothing.
    if (victim != 0)
        delete guard;
    delete manager.data();
    QVERIFY(reply.isNull());
    m_server.releaseHanging();
}

enum Ending {
    CancelCall,
    TimeLimit,
    TooLittleProgress,
    QuitFromOutside
};

void TestReplyWait::endsEarly_data()
{
    QTest::addColumn<int>("ending");
    QTest::addColumn<int>("expected");
    QTest::newRow("cancel()") << int(CancelCall) << int(ReplyWait::Cancelled);
    QTest::newRow("time limit") << int(TimeLimit) << int(ReplyWait::TimedOut);
    QTest::newRow("too little progress") << int(TooLittleProgress) << int(ReplyWait::Stalled);
    // QCoreApplication::quit() ends every loop of the host's, nested ones too.
    QTest::newRow("loop ended from outside") << int(QuitFromOutside) << int(ReplyWait::Interrupted);
}

// A wait that ends before the reply never reads as finished: the reply is
// aborted.
void TestReplyWait::endsEarly()
{
    QFETCH(int, ending);
    QNetworkAccessManager manager;
    QNetworkReply *reply = getHanging(&manager);
    ReplyWait wait(reply);
    int outcome = -1;
    if (ending == TooLittleProgress)
        wait.setMinimumProgress(1, 50);
    if (ending == CancelCall)
        QTimer::singleShot(50, &manager, [&wait] { wait.cancel(); });
    if (ending == QuitFromOutside) {
        QTimer::singleShot(50, &manager, &QCoreApplication::quit);
        QTimer::singleShot(0, &manager, [&] {
            outcome = wait.wait();
            QCoreApplication::quit();
        });
        QCoreApplication::exec();
    } else {
        outcome = wait.wait(ending == TimeLimit ? 50 : 10000);
    }
    QTEST(outcome, "expected");
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    delete reply;
    m_server.releaseHanging();
}

void TestReplyWait::cancelledBeforeItStarts()
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = getHanging(&manager);
    ReplyWait wait(reply);
    wait.cancel();
    QCOMPARE(wait.wait(), ReplyWait::Cancelled);
    QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
    delete reply;
    m_server.releaseHanging();
}

void TestReplyWait::redirectsHostsToTheFake()
{
    RedirectingNetworkAccessManager manager;
    manager.redirectHost(QStringLiteral("service.example"), m_server.port());
    // The Host header and the target must arrive as asked for although the connection goes to the
    // fake. %2B has to stay encoded, since a bare + in a query can be read as a space.
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("https://service.example/hello?a=%2B1"))));
    QCOMPARE(ReplyWait::wait(reply, nullptr, 10000), ReplyWait::Finished);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), QByteArray("hello service.example"));
    QCOMPARE(m_server.lastRequest().target, QByteArray("/hello?a=%2B1"));
    QCOMPARE(manager.originalUrls().value(0).host(), QStringLiteral("service.example"));
    delete reply;
}

QTEST_GUILESS_MAIN(TestReplyWait)
#include "tst_replywait.moc"
