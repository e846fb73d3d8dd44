#ifndef REPLYWAIT_H
#define REPLYWAIT_H

#include <QtGlobal>

class QNetworkReply;
class QObject;

// Waits in a nested event loop for a network reply to finish. The wait also
// ends when the reply, its manager or a guard object (usually the caller) is
// destroyed, or when the optional time limit runs out; after anything but
// Finished the caller must not touch what went away.
class ReplyWait
{
public:
    enum Outcome {
        Finished,
        ReplyDestroyed,
        ManagerDestroyed,
        GuardDestroyed,
        TimedOut
    };

    static Outcome wait(QNetworkReply *reply, const QObject *guard = nullptr, int timeoutMs = -1);
};

#endif // REPLYWAIT_H
