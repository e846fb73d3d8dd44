// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef REMOTECLOUDFILE_H
#define REMOTECLOUDFILE_H

#include "browsersignin.h"
#include "cloudfile.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPointer>

#include <functional>
#include <memory>

class QLoggingCategory;
class QNetworkAccessManager;
class QNetworkReply;
class ReplyWait;

// The whole-file device of a storage service reached over HTTP, with the one
// request path of its back-ends. A request never follows a redirect to
// another host, gives up a transfer that brings no byte for the transfer
// time limit or moves less than the minimum rate averaged over it, takes no
// reply body over the download limit, and is waited for in a nested event
// loop. The device goes through the provider's sign-in flow, which it does
// not own: the flow's manager sends the requests, and once the flow is gone
// every request fails with the connection-lost text.
//
// Nested waits. A request (send(), over a ReplyWait) and a sign-in (run by
// runStep(), over the flow's SignInWait) each wait in an event loop of
// their own, in which the host goes on: one wait may start inside another,
// and the events handled there may delete the device, the flow or the
// provider. Every wait ends with an outcome of one of three kinds:
//  - it ended by itself: the reply finished or reported its error, or the
//    flow ended its sign-in (ReplyWait::Finished or Failed; SignInWait
//    Succeeded or Failed); the error is on the reply or the flow;
//  - it was ended from outside, by one of these only: abort() on this
//    device (the host's Cancel), which cancels its request waits and, in a
//    step, the pending sign-in; the Cancel window or the time limit of a
//    sign-in; a stalled transfer; the reply or its manager deleted with the
//    flow; or anyone quitting its loop (QCoreApplication::quit()). The
//    operation then fails, as cancelled, stalled or with the connection
//    lost, and nothing is tried again;
//  - the object that waits went away (ReplyWait and SignInWait
//    GuardDestroyed, StepOutcome::DeviceGone, Reply::deviceGone()): the
//    caller returns at once, touching no member, and so does each caller
//    up the stack.
// The outcome types are [[nodiscard]]: a caller that dropped one would go
// on over an object that may be gone.
class RemoteCloudFile : public CloudFile
{
    Q_OBJECT
public:
    ~RemoteCloudFile() override;

    static constexpr qint64 DefaultMinimumTransferRate = 1024;

    // The largest reply body taken: MaximumSize, unless set lower.
    void setDownloadLimit(qint64 limit);
    // The transfer time limit: the provider's setting TransferTimeLimit
    // (settingskeys.h) unless set.
    int transferTimeLimit() const;
    void setTransferTimeLimit(int milliseconds);
    // Bytes a second, sent and received together, that a transfer must
    // average over each span of the transfer time limit.
    qint64 minimumTransferRate() const;
    void setMinimumTransferRate(qint64 bytesPerSecond);

protected:
    enum class Progress {
        None,
        Download,
        Upload
    };

    // The debug line of a failed request: a label, then the error text, or
    // the error code, " - " and the error text.
    enum class FailureLine {
        ErrorText,
        ErrorCodeAndText
    };

    struct Request
    {
        Request(const QByteArray &verb, const QNetworkRequest &request, const QByteArray &data = QByteArray());
        // A body read from a device, which the reply takes over.
        Request(const QByteArray &verb, const QNetworkRequest &request, QIODevice *body);

        QByteArray verb;
        QNetworkRequest request;
        QByteArray data;
        QIODevice *body = nullptr;
        Progress progress = Progress::None;
        // Null: networkManager().
        QNetworkAccessManager *manager = nullptr;
    };

    // What a request brought back. The reply goes with it, released later.
    class [[nodiscard]] Reply
    {
    public:
        // The request finished without error.
        explicit operator bool() const { return m_state == Succeeded; }
        // The device was deleted meanwhile: nothing of it may be touched.
        bool deviceGone() const { return m_state == DeviceGone; }
        QNetworkReply *operator->() const { return m_reply.get(); }
        QNetworkReply &operator*() const { return *m_reply; }
        QNetworkReply *get() const { return m_reply.get(); }
        QByteArray takeBody();
        // The lower-case hexadecimal MD5 digest of the body.
        QByteArray bodyMd5() const { return m_bodyMd5; }

        static Reply failed() { return Reply(Failed); }
        static Reply gone() { return Reply(DeviceGone); }

    private:
        friend class RemoteCloudFile;
        enum State {
            Failed,
            Succeeded,
            DeviceGone
        };
        struct LaterDeleter
        {
            void operator()(QNetworkReply *reply) const;
        };

        explicit Reply(State state)
            : m_state(state)
        {
        }

        State m_state;
        std::unique_ptr<QNetworkReply, LaterDeleter> m_reply;
        QByteArray m_body;
        QByteArray m_bodyMd5;
    };

    // The outcome of a step of an operation: it may go on; it failed, with
    // the error on the device; or the device was deleted meanwhile.
    enum class [[nodiscard]] StepOutcome{Done, Failed, DeviceGone};

    // The requests go through the signed-in flow; the debug lines of failed
    // requests go to the back-end's category.
    RemoteCloudFile(const QString &scheme, BrowserSignIn *signIn, const QUrl &url, const QLoggingCategory &logCategory,
                    QObject *parent);

    // The provider's flow; null once it is gone.
    BrowserSignIn *signIn() const { return m_signIn; }
    // The manager of the requests; null once the connection to the service
    // is gone.
    QNetworkAccessManager *networkManager() const;
    // The error text of a request that the connection's end prevents.
    QString connectionLostText() const;

    // Sends the request and waits for it. The error code and text on the
    // device are the reply's, or say why the request did not finish; on a
    // failure the label, if any, begins a debug line.
    Reply send(Request request, const char *failureLabel, FailureLine line = FailureLine::ErrorText);
    // Runs a wait of the operation that has an event loop of its own (a
    // sign-in): abort() meanwhile calls cancel, which must end the step, and
    // fails the operation.
    StepOutcome runStep(const std::function<void()> &step, const std::function<void()> &cancel);
    static Reply replyOf(StepOutcome failedStep);

    void setFailure(int code, const QString &text);

private:
    QNetworkReply *start(QNetworkAccessManager *manager, const Request &request);
    // Sets the outcome of a wait that the device survived.
    bool record(int outcome, QNetworkReply *reply, bool overLimit);
    void reportFailure(const char *label, FailureLine line) const;
    void cancelOperation();
    QString cancelledText() const;
    QString stalledText() const;

    const QLoggingCategory &m_logCategory;
    QPointer<BrowserSignIn> m_signIn;
    const QString m_serviceName;
    QList<ReplyWait *> m_waits;
    std::function<void()> m_cancelStep;
    qint64 m_downloadLimit = MaximumSize;
    int m_transferTimeLimitMs;
    qint64 m_minimumTransferRate = DefaultMinimumTransferRate;
    int m_steps = 0;
    bool m_abortPending = false;
};

#endif // REMOTECLOUDFILE_H
