// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef REPLYWAIT_H
#define REPLYWAIT_H

#include <QPointer>
#include <QtGlobal>

class QEventLoop;
class QNetworkReply;
class QObject;

// Waits in a nested event loop for a network reply to finish. Only a
// finished reply tells how its request went: the wait also ends on
// cancel(), at the optional time limit, when the transfer moves less than
// the optional minimum progress, when its loop is ended from outside
// (QCoreApplication::quit() ends every loop), or when the reply, its manager
// or a guard object (usually the caller) is destroyed, and then a reply that
// is still running is aborted. A reply that reports an error ends the wait
// too, finished or not: Qt may flag a failure (a body that fails its
// decompression check) and never finish the reply. After GuardDestroyed the
// caller must not touch what went away. How this wait nests with a sign-in's
// and who may end each: RemoteCloudFile (src/remote/remotecloudfile.h).
class ReplyWait
{
public:
    enum [[nodiscard]] Outcome{Finished, ReplyDestroyed, ManagerDestroyed, GuardDestroyed, TimedOut, Cancelled,
                               Interrupted, Stalled,
                               // The reply reported an error without finishing; its error stays.
                               Failed};

    explicit ReplyWait(QNetworkReply *reply, const QObject *guard = nullptr);
    ReplyWait(const ReplyWait &) = delete;
    ReplyWait &operator=(const ReplyWait &) = delete;

    // The wait ends as Stalled when, over a window of windowMs, the reply
    // receives and sends fewer than minimumBytes between them.
    void setMinimumProgress(qint64 minimumBytes, int windowMs);

    Outcome wait(int timeoutMs = -1);
    // Ends the wait, from an event handled during it; a wait yet to start
    // ends at once.
    void cancel();

    static Outcome wait(QNetworkReply *reply, const QObject *guard = nullptr, int timeoutMs = -1);

private:
    enum class Ending {
        None,
        TimeLimit,
        TooSlow
    };
    Outcome outcome(bool hadManager, bool managerAlive, Ending ending) const;

    QPointer<QNetworkReply> m_reply;
    QPointer<const QObject> m_guard;
    bool m_guarded;
    QEventLoop *m_loop = nullptr;
    bool m_cancelled = false;
    qint64 m_minimumBytes = 0;
    int m_windowMs = 0;
};

#endif // REPLYWAIT_H
