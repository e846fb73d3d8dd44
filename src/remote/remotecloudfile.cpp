// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "remotecloudfile.h"

#include "browsersignin.h"
#include "oauthsettings.h"
#include "replybodyreader.h"
#include "replywait.h"
#include "settingskeys.h"

#include <QDebug>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <chrono>
#include <utility>

namespace {

// Qt takes the limit as a chrono duration from 6.7 on and as a plain number before; both branches
// pass milliseconds, so callers need not know the Qt version.
void setTransferTimeout(QNetworkRequest &request, int milliseconds)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    request.setTransferTimeout(std::chrono::milliseconds(milliseconds));
#else
    request.setTransferTimeout(milliseconds);
#endif
}

} // namespace

RemoteCloudFile::Request::Request(const QByteArray &verb, const QNetworkRequest &request, const QByteArray &data)
    : verb(verb)
    , request(request)
    , data(data)
{
}

RemoteCloudFile::Request::Request(const QByteArray &verb, const QNetworkRequest &request, QIODevice *body)
    : verb(verb)
    , request(request)
    , body(body)
{
}

QByteArray RemoteCloudFile::Reply::takeBody()
{
    // The exchange leaves an empty array behind, so a second call returns nothing, while bodyMd5()
    // keeps its digest.
    return std::exchange(m_body, QByteArray());
}

void RemoteCloudFile::Reply::LaterDeleter::operator()(QNetworkReply *reply) const
{
    // A reply may be released from code that one of its own signals called; deleteLater() puts the
    // deletion off until control is back in the event loop.
    reply->deleteLater();
}

// The service name is copied here because connectionLostText() needs it once the flow is gone and
// m_signIn reads as null.
RemoteCloudFile::RemoteCloudFile(const QString &scheme, BrowserSignIn *signIn, const QUrl &url,
                                 const QLoggingCategory &logCategory, QObject *parent)
    : CloudFile(scheme, url, parent)
    , m_logCategory(logCategory)
    , m_signIn(signIn)
    , m_serviceName(signIn ? signIn->serviceName() : QString())
    , m_transferTimeLimitMs(OAuthSettings(scheme).milliseconds(SettingsKeys::TransferTimeLimit,
                                                               SettingsKeys::DefaultTransferTimeLimitSecs))
{
    connect(this, &CloudFile::operationAborted, this, &RemoteCloudFile::cancelOperation);
}

RemoteCloudFile::~RemoteCloudFile() = default;

QNetworkAccessManager *RemoteCloudFile::networkManager() const
{
    // m_signIn is a QPointer and turns null when the flow is deleted, so callers must test the
    // result before they use it.
    return m_signIn ? m_signIn->networkAccessManager() : nullptr;
}

QString RemoteCloudFile::connectionLostText() const
{
    return tr("La connexion à %1 n'existe plus.").arg(m_serviceName);
}

void RemoteCloudFile::setDownloadLimit(qint64 limit)
{
    // A negative limit becomes 0 and one above MaximumSize becomes MaximumSize.
    m_downloadLimit = qBound<qint64>(0, limit, MaximumSize);
}

int RemoteCloudFile::transferTimeLimit() const
{
    return m_transferTimeLimitMs;
}

void RemoteCloudFile::setTransferTimeLimit(int milliseconds)
{
    // At least 1 ms is kept, since Qt reads a transfer timeout of 0 as no timeout.
    m_transferTimeLimitMs = qMax(milliseconds, 1);
}

qint64 RemoteCloudFile::minimumTransferRate() const
{
    return m_minimumTransferRate;
}

void RemoteCloudFile::setMinimumTransferRate(qint64 bytesPerSecond)
{
    m_minimumTransferRate = qMax<qint64>(bytesPerSecond, 0);
}

// Starts the request, collects its body and blocks in a nested event loop until the wait ends. The
// result is failed, gone or succeeded, and after gone neither this function nor its caller may
// touch a member.
RemoteCloudFile::Reply RemoteCloudFile::send(Request request, const char *failureLabel, FailureLine line)
{
    // Owns the body from the start, so the early return below deletes it as well.
    std::unique_ptr<QIODevice> body(request.body);
    QNetworkAccessManager *manager = request.manager ? request.manager : networkManager();
    if (!manager) {
        setFailure(QNetworkReply::OperationCanceledError, connectionLostText());
        reportFailure(failureLabel, line);
        return Reply::failed();
    }

    // The requests carry a token, which must never follow a redirect to
    // another host.
    request.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    setTransferTimeout(request.request, m_transferTimeLimitMs);
    // A QPointer, because events handled during the wait can delete the reply.
    const QPointer<QNetworkReply> reply(start(manager, request));
    // The body lives as long as the reply, which reads it until it has
    // finished, even when this device goes first.
    if (body)
        body.release()->setParent(reply);
    if (request.progress == Progress::Download)
        connect(reply, &QNetworkReply::downloadProgress, this, &RemoteCloudFile::reportProgress);
    else if (request.progress == Progress::Upload)
        connect(reply, &QNetworkReply::uploadProgress, this, &RemoteCloudFile::reportProgress);
    ReplyBodyReader reader(m_downloadLimit);
    reader.read(reply);

    // A trickle, a byte now and then, never leaves Qt's limit silent.
    ReplyWait wait(reply, this);
    // The least number of bytes for one span of the time limit: 1024 bytes a second over 30000 ms
    // makes 30720. Multiplying before dividing keeps part seconds: 1500 ms gives 1536, not 1024.
    wait.setMinimumProgress(m_minimumTransferRate * m_transferTimeLimitMs / 1000, m_transferTimeLimitMs);
    // Registered so that cancelOperation() can reach this wait, also when it lies beneath another
    // one on the stack.
    m_waits.append(&wait);
    const Busy busy(this);
    const ReplyWait::Outcome outcome = wait.wait();
    // The device is gone here, and m_waits with it, so only locals are used on this path.
    if (outcome == ReplyWait::GuardDestroyed) {
        if (reply)
            reply->deleteLater();
        return Reply::gone();
    }
    // Must happen before the local wait goes out of scope, or the list would keep a dangling
    // pointer for the next abort.
    m_waits.removeOne(&wait);

    if (!record(outcome, reply, reader.exceededLimit())) {
        if (reply)
            reply->deleteLater();
        reportFailure(failureLabel, line);
        return Reply::failed();
    }
    Reply result(Reply::Succeeded);
    result.m_reply.reset(reply);
    result.m_body = reader.takeBody();
    result.m_bodyMd5 = reader.md5Hex();
    return result;
}

// Picks the manager's call for the verb. GET, HEAD and DELETE ignore any body; otherwise a device
// body takes precedence over the bytes in data. Other verbs, PATCH for example, go out as custom
// requests.
QNetworkReply *RemoteCloudFile::start(QNetworkAccessManager *manager, const Request &request)
{
    const QNetworkRequest &sent = request.request;
    const QByteArray &verb = request.verb;
    if (verb == "GET")
        return manager->get(sent);
    if (verb == "HEAD")
        return manager->head(sent);
    if (verb == "DELETE")
        return manager->deleteResource(sent);
    if (request.body) {
        if (verb == "POST")
            return manager->post(sent, request.body);
        if (verb == "PUT")
            return manager->put(sent, request.body);
        return manager->sendCustomRequest(sent, verb, request.body);
    }
    if (verb == "POST")
        return manager->post(sent, request.data);
    if (verb == "PUT")
        return manager->put(sent, request.data);
    return manager->sendCustomRequest(sent, verb, request.data);
}

bool RemoteCloudFile::record(int outcome, QNetworkReply *reply, bool overLimit)
{
    // Tested before the outcome, so that the size text is the one reported however the wait ended.
    if (overLimit) {
        setFailure(QNetworkReply::OperationCanceledError,
                   tr("Le document dépasse la taille maximale de %1 octets.").arg(m_downloadLimit));
        return false;
    }
    switch (outcome) {
    case ReplyWait::Finished:
    // Failed goes on as well: the reply holds the error, which is copied to the device below.
    case ReplyWait::Failed:
        break;
    case ReplyWait::ReplyDestroyed:
    case ReplyWait::ManagerDestroyed:
        setFailure(QNetworkReply::OperationCanceledError, connectionLostText());
        return false;
    case ReplyWait::Stalled:
        setFailure(QNetworkReply::OperationCanceledError, stalledText());
        return false;
    default:
        setFailure(QNetworkReply::OperationCanceledError, cancelledText());
        return false;
    }
    // Nothing here aborts a reply that the wait let finish: Qt did, for a
    // transfer that stalled for the time limit.
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
        setFailure(QNetworkReply::OperationCanceledError, stalledText());
        return false;
    }
    // Copied on success too, so that NoError replaces the code of an earlier failure.
    setErrorCode(reply->error());
    setErrorString(reply->errorString());
    return reply->error() == QNetworkReply::NoError;
}

RemoteCloudFile::StepOutcome RemoteCloudFile::runStep(const std::function<void()> &step,
                                                      const std::function<void()> &cancel)
{
    const Busy busy(this);
    // Counts nested steps; cancelOperation() reads it to know whether a step is running.
    ++m_steps;
    // An inner step puts its own cancel in place of the outer one, which returns once the inner
    // step has ended.
    const std::function<void()> outerCancel = std::exchange(m_cancelStep, cancel);
    step();
    if (busy.deviceGone())
        return StepOutcome::DeviceGone;
    m_cancelStep = outerCancel;
    // Only the outermost step turns a pending abort into a failure. With two steps nested, the
    // inner one takes the count from 2 to 1 and returns Done; the outer one reaches 0, clears the
    // flag and fails.
    if (--m_steps > 0 || !std::exchange(m_abortPending, false))
        return StepOutcome::Done;
    setFailure(QNetworkReply::OperationCanceledError, cancelledText());
    return StepOutcome::Failed;
}

RemoteCloudFile::Reply RemoteCloudFile::replyOf(StepOutcome failedStep)
{
    // Meant for a step that did not return Done, as that value would also map to a failed reply.
    return failedStep == StepOutcome::DeviceGone ? Reply::gone() : Reply::failed();
}

void RemoteCloudFile::setFailure(int code, const QString &text)
{
    setErrorCode(code);
    setErrorString(text);
}

void RemoteCloudFile::reportFailure(const char *label, FailureLine line) const
{
    // A null label keeps the failure out of the log; the error stays on the device.
    if (!label)
        return;
    if (line == FailureLine::ErrorCodeAndText)
        qCDebug(m_logCategory) << label << errorCode() << " - " << errorString();
    else
        qCDebug(m_logCategory) << label << errorString();
}

// abort() ends the operation under way: the requests it waits for, or the
// sign-in it waits for, after which it sends nothing.
void RemoteCloudFile::cancelOperation()
{
    for (ReplyWait *wait : std::as_const(m_waits))
        wait->cancel();
    // Without a step the flag stays unset; otherwise this abort would fail a later step.
    if (m_steps == 0)
        return;
    // Set before cancel runs, because the device may not outlive that call. The function is copied
    // to a local for the same reason: the member could be destroyed while it executes.
    m_abortPending = true;
    // Ending the step may end this device's life with it.
    if (const std::function<void()> cancel = m_cancelStep)
        cancel();
}

QString RemoteCloudFile::cancelledText() const
{
    return tr("L'opération a été interrompue.");
}

QString RemoteCloudFile::stalledText() const
{
    // Dividing by 1000.0 keeps fractions, so 1500 ms reads as 1,5 in a French locale.
    return tr("Le transfert n'a pas avancé pendant %1 s : l'opération a été interrompue.")
        .arg(QLocale().toString(m_transferTimeLimitMs / 1000.0));
}
