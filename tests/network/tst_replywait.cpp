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
    m_server.on("GET", QStringLiteral("/hang"), [](const FakeHttpRequest &) {
        return FakeHttpResponse::hang();
    });
    m_server.on("GET", QStringLiteral("/hello*"), [](const FakeHttpRequest &request) {
        return FakeHttpResponse::text("hello " + request.header("Host"));
    });
}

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
    QObject *victims[] = {guard, manager.data(), reply.data()};
    QTimer::singleShot(100, victims[victim], [object = victims[victim]] { delete object; });

    QCOMPARE(int(ReplyWait::wait(reply, guard, 10000)), expected);
    // Nothing is left running for what went away.
    QVERIFY(reply.isNull() || reply->isFinished());

    if (victim != 0)
        delete guard;
    delete manager.data();
    QVERIFY(reply.isNull());
    m_server.releaseHanging();
}

enum Ending { CancelCall, TimeLimit, TooLittleProgress, QuitFromOutside };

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
