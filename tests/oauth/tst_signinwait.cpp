// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "modalanswerer.h"
#include "signinwait.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Checks that a wait for a sign-in returns the first outcome that arrives, whether from the flow,
// the time limit, the Cancel button or the loss of the guard object. Since wait() blocks its
// caller, each test arranges beforehand what will end it, with a timer, a ModalAnswerer or an
// earlier call, and that then runs in the event loop of the wait. The outcome is kept in the
// object, so a later wait returns at once.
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
    void cancelWindowOnceTheWaitLasts();
    void nestedWaitsEndTogether();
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
    // Fires inside the wait below, whose limit of ten seconds is far enough off not to interfere.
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
    // A limit of 0 sets no end to a wait, as the nested wait further down shows, so the quick
    // return comes from the outcome already recorded.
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
    // The later calls must neither change the outcome nor emit the signal again.
    QCOMPARE(ended.count(), 1);
}

void TestSignInWait::timeLimit()
{
    SignInWait wait;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(wait.wait(this, 200), SignInWait::TimedOut);
    // A coarse timer may be 5% early, so 200 ms can become 190; 150 leaves a margin.
    QVERIFY(timer.elapsed() >= 150);
}

void TestSignInWait::cancelWindow()
{
    SignInWait wait(QStringLiteral("Service X"));
    wait.setActivity(SignInWait::SigningInInBrowser);
    wait.showCancelWindow();
    // Must be set up before the wait, which returns only once the box has been answered.
    ModalAnswerer answerer;
    answerer.answerMessageBox(QMessageBox::Cancel);
    QCOMPARE(wait.wait(this, 10000), SignInWait::Cancelled);
    QVERIFY(answerer.done());
    QCOMPARE(answerer.seen().title, QStringLiteral("Connexion à Service X"));
    QCOMPARE(answerer.seen().text, QStringLiteral("Connectez-vous à Service X dans votre navigateur web."));

    // The window goes when the flow ends the sign-in.
    SignInWait second(QStringLiteral("Service X"));
    second.showCancelWindow();
    // The window is already up before anyone waits, unlike with showCancelWindowAfter().
    QVERIFY(QApplication::activeModalWidget());
    QTimer::singleShot(20, &second, &SignInWait::succeed);
    QCOMPARE(second.wait(this, 10000), SignInWait::Succeeded);
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void TestSignInWait::cancelWindowOnceTheWaitLasts()
{
    SignInWait wait(QStringLiteral("Service X"));
    wait.showCancelWindowAfter(300);
    QElapsedTimer timer;
    timer.start();
    QString textFirst;
    QString textThen;
    ModalAnswerer answerer;
    // Runs while the box is open inside the wait: it reads the first text, changes the activity,
    // reads the text again and then cancels, so the change must reach an open box at once.
    answerer.answerWidget("QMessageBox", [&](QWidget *widget) {
        auto *box = static_cast<QMessageBox *>(widget);
        textFirst = box->text();
        // The text follows what the sign-in waits for.
        wait.setActivity(SignInWait::SigningInInBrowser);
        textThen = box->text();
        box->button(QMessageBox::Cancel)->click();
    });
    QCOMPARE(wait.wait(this, 10000), SignInWait::Cancelled);
    QVERIFY(timer.elapsed() >= 250);
    QCOMPARE(textFirst, QStringLiteral("Connexion à Service X en cours, veuillez patienter."));
    QCOMPARE(textThen, QStringLiteral("Connectez-vous à Service X dans votre navigateur web."));

    // A wait that ends first shows nothing, not even once its delay is past:
    // a timer started after it with the same delay fires after it would.
    SignInWait quick(QStringLiteral("Service X"));
    quick.showCancelWindowAfter(300);
    QTimer pastTheDelay;
    pastTheDelay.setSingleShot(true);
    QSignalSpy passed(&pastTheDelay, &QTimer::timeout);
    pastTheDelay.start(300);
    QTimer::singleShot(20, &quick, &SignInWait::succeed);
    QCOMPARE(quick.wait(this, 10000), SignInWait::Succeeded);
    QVERIFY(passed.wait(5000));
    QVERIFY(!QApplication::activeModalWidget());
}

void TestSignInWait::nestedWaitsEndTogether()
{
    SignInWait wait;
    SignInWait::Outcome nested = SignInWait::Pending;
    // Runs inside the outer wait's event loop after 20 ms and starts a second wait on the same
    // object. The failure comes 20 ms after that and must end both; the inner wait returns first,
    // since it sits above the outer one on the stack.
    QTimer::singleShot(20, this, [&] {
        QTimer::singleShot(20, &wait, &SignInWait::fail);
        nested = wait.wait(this, 0);
    });
    QCOMPARE(wait.wait(this, 10000), SignInWait::Failed);
    QCOMPARE(nested, SignInWait::Failed);
}

void TestSignInWait::guardDestroyed()
{
    SignInWait wait;
    // On the heap because it has to die while the wait is running. It is also the timer's context,
    // and deleting it is the last thing the lambda does.
    auto *guard = new QObject;
    QTimer::singleShot(20, guard, [guard] { delete guard; });
    QCOMPARE(wait.wait(guard, 10000), SignInWait::GuardDestroyed);
}

// Message boxes need a full application object.
QTEST_MAIN(TestSignInWait)
#include "tst_signinwait.moc"
