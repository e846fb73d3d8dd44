// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "replywait.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

// Qt sets the error of an HTTP error status as soon as the headers are in,
// then reads the body and finishes: such a reply is waited for to its end,
// so that its body is whole. Any other error may come with no finish after
// it (a body that Qt refuses to unpack).
bool failedForGood(const QNetworkReply *reply)
{
    return reply->error() != QNetworkReply::NoError
           && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 400;
}

} // namespace

// A null m_guard can mean that none was given or that it was destroyed; m_guarded keeps the two
// apart.
ReplyWait::ReplyWait(QNetworkReply *reply, const QObject *guard)
    : m_reply(reply)
    , m_guard(guard)
    , m_guarded(guard != nullptr)
{
}

void ReplyWait::setMinimumProgress(qint64 minimumBytes, int windowMs)
{
    m_minimumBytes = minimumBytes;
    m_windowMs = windowMs;
}

ReplyWait::Outcome ReplyWait::wait(int timeoutMs)
{
    if (!m_reply)
        return ReplyDestroyed;
    if (m_reply->isFinished())
        return Finished;

    const QPointer<QNetworkAccessManager> manager(m_reply->manager());
    const bool hadManager = !manager.isNull();
    Ending ending = Ending::None;
    if (!m_cancelled && !failedForGood(m_reply)) {
        QEventLoop loop;
        QObject::connect(m_reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Queued: a reply that finishes along with its error reads as finished.
        QObject::connect(
            m_reply, &QNetworkReply::errorOccurred, &loop,
            [this, &loop] {
                if (m_reply && failedForGood(m_reply))
                    loop.quit();
            },
            Qt::QueuedConnection);
        QObject::connect(m_reply, &QObject::destroyed, &loop, &QEventLoop::quit);
        if (hadManager)
            QObject::connect(manager, &QObject::destroyed, &loop, &QEventLoop::quit);
        if (m_guard)
            QObject::connect(m_guard, &QObject::destroyed, &loop, &QEventLoop::quit);
        const auto end = [&ending, &loop](Ending why) {
            ending = why;
            loop.quit();
        };
        QTimer timer;
        if (timeoutMs >= 0) {
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, &loop, [&end] { end(Ending::TimeLimit); });
            timer.start(timeoutMs);
        }
        QTimer window;
        qint64 received = 0;
        qint64 sent = 0;
        qint64 atWindowStart = 0;
        if (m_windowMs > 0) {
            QObject::connect(m_reply, &QNetworkReply::downloadProgress, &loop,
                             [&received](qint64 done, qint64) { received = done; });
            QObject::connect(m_reply, &QNetworkReply::uploadProgress, &loop,
                             [&sent](qint64 done, qint64) { sent = done; });
            QObject::connect(&window, &QTimer::timeout, &loop, [&, this] {
                // An error that Qt set without a signal shows here too.
                if (m_reply && failedForGood(m_reply))
                    loop.quit();
                else if (received + sent - atWindowStart < m_minimumBytes)
                    end(Ending::TooSlow);
                atWindowStart = received + sent;
            });
            window.start(m_windowMs);
        }
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }

    const Outcome result = outcome(hadManager, !manager.isNull(), ending);
    // A failed reply keeps its error: aborting it would try to set another.
    // Deleting it ends its transfer.
    if (result != Finished && result != Failed && m_reply && m_reply->isRunning())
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

ReplyWait::Outcome ReplyWait::outcome(bool hadManager, bool managerAlive, Ending ending) const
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
    if (m_reply->error() != QNetworkReply::NoError)
        return Failed;
    switch (ending) {
    case Ending::TimeLimit:
        return TimedOut;
    case Ending::TooSlow:
        return Stalled;
    case Ending::None:
        break;
    }
    return Interrupted;
}
