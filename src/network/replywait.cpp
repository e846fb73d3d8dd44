// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "replywait.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

ReplyWait::ReplyWait(QNetworkReply *reply, const QObject *guard)
    : m_reply(reply)
    , m_guard(guard)
    , m_guarded(guard != nullptr)
{
}

ReplyWait::Outcome ReplyWait::wait(int timeoutMs)
{
    if (!m_reply)
        return ReplyDestroyed;
    if (m_reply->isFinished())
        return Finished;

    const QPointer<QNetworkAccessManager> manager(m_reply->manager());
    const bool hadManager = !manager.isNull();
    bool timedOut = false;
    if (!m_cancelled) {
        QEventLoop loop;
        QObject::connect(m_reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(m_reply, &QObject::destroyed, &loop, &QEventLoop::quit);
        if (hadManager)
            QObject::connect(manager, &QObject::destroyed, &loop, &QEventLoop::quit);
        if (m_guard)
            QObject::connect(m_guard, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer timer;
        if (timeoutMs >= 0) {
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, [&timedOut, &loop] {
                timedOut = true;
                loop.quit();
            });
            timer.start(timeoutMs);
        }
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }

    const Outcome result = outcome(hadManager, !manager.isNull(), timedOut);
    if (result != Finished && m_reply && m_reply->isRunning())
        m_reply->abort();
    return result;
}

void ReplyWait::cancel()
{
    m_cancelled = true;
    if (m_loop)
        m_loop->quit();
}

ReplyWait::Outcome ReplyWait::wait(QNetworkReply *reply, const QObject *guard, int timeoutMs)
{
    return ReplyWait(reply, guard).wait(timeoutMs);
}

ReplyWait::Outcome ReplyWait::outcome(bool hadManager, bool managerAlive, bool timedOut) const
{
    if (m_guarded && !m_guard)
        return GuardDestroyed;
    if (hadManager && !managerAlive)
        return ManagerDestroyed;
    if (!m_reply)
        return ReplyDestroyed;
    // A reply that finished meanwhile is complete, whatever else happened.
    if (m_reply->isFinished())
        return Finished;
    if (m_cancelled)
        return Cancelled;
    return timedOut ? TimedOut : Interrupted;
}
