#include "modalanswerer.h"
#include "signinwait.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

class TestSignInWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsWithTheFlowsAnswer_data();
    void endsWithTheFlowsAnswer();
    void endedSignInReturnsAtOnce();
    void firstEndWins();
    void timeLimit();
    void cancelWindow();
    void guardDestroyed();
};

void TestSignInWait::endsWithTheFlowsAnswer_data()
{
    QTest::addColumn<bool>("success");
    QTest::newRow("success") << true;
    QTest::newRow("failure") << false;
}

void TestSignInWait::endsWithTheFlowsAnswer()
{
    QFETCH(bool, success);
    SignInWait wait;
    QTimer::singleShot(20, &wait, success ? &SignInWait::succeed : &SignInWait::fail);
    QCOMPARE(wait.wait(this, 10000), success ? SignInWait::Succeeded : SignInWait::Failed);
    QCOMPARE(wait.outcome(), success ? SignInWait::Succeeded : SignInWait::Failed);
}

void TestSignInWait::endedSignInReturnsAtOnce()
{
    SignInWait wait;
    wait.fail();
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(wait.wait(this, 0), SignInWait::Failed);
    QVERIFY(timer.elapsed() < 1000);
}

void TestSignInWait::firstEndWins()
{
    SignInWait wait;
    QSignalSpy ended(&wait, &SignInWait::ended);
    wait.succeed();
    wait.fail();
    wait.cancel();
    QCOMPARE(wait.outcome(), SignInWait::Succeeded);
    QCOMPARE(ended.count(), 1);
}

void TestSignInWait::timeLimit()
{
    SignInWait wait;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(wait.wait(this, 200), SignInWait::TimedOut);
    QVERIFY(timer.elapsed() >= 150);
}

void TestSignInWait::cancelWindow()
{
    SignInWait wait;
    wait.showCancelWindow(QStringLiteral("Service X"));
    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::Cancel);
    QCOMPARE(wait.wait(this, 10000), SignInWait::Cancelled);
    QVERIFY(answerer.done());
    QCOMPARE(answerer.seen().title, QStringLiteral("Connexion à Service X"));
    QVERIFY(answerer.seen().text.contains(QLatin1String("Service X")));

    // The window goes when the flow ends the sign-in.
    SignInWait second;
    second.showCancelWindow(QStringLiteral("Service X"));
    QVERIFY(QApplication::activeModalWidget());
    QTimer::singleShot(20, &second, &SignInWait::succeed);
    QCOMPARE(second.wait(this, 10000), SignInWait::Succeeded);
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestSignInWait::guardDestroyed()
{
    SignInWait wait;
    auto *guard = new QObject;
    QTimer::singleShot(20, guard, [guard] { delete guard; });
    QCOMPARE(wait.wait(guard, 10000), SignInWait::GuardDestroyed);
}

QTEST_MAIN(TestSignInWait)
#include "tst_signinwait.moc"
