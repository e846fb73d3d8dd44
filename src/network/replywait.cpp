#include "replywait.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

ReplyWait::Outcome ReplyWait::wait(QNetworkReply *reply, const QObject *guard, int timeoutMs)
{
    if (!reply)
        return ReplyDestroyed;
    if (reply->isFinished())
        return Finished;

    QPointer<QNetworkReply> replyAlive(reply);
    QPointer<QNetworkAccessManager> managerAlive(reply->manager());
    const bool hadManager = !managerAlive.isNull();
    QPointer<const QObject> guardAlive(guard);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (hadManager)
        QObject::connect(managerAlive.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    if (guard)
        QObject::connect(guard, &QObject::destroyed, &loop, &QEventLoop::quit);
    bool timedOut = false;
    QTimer timer;
    if (timeoutMs >= 0) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        timer.start(timeoutMs);
    }

    loop.exec();

    if (guard && !guardAlive)
        return GuardDestroyed;
    if (hadManager && !managerAlive)
        return ManagerDestroyed;
    if (!replyAlive)
        return ReplyDestroyed;
    if (replyAlive->isFinished())
        return Finished;
    return timedOut ? TimedOut : Finished;
}
