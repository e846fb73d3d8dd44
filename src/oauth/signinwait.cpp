// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "signinwait.h"

#include "oauthlogging.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The waits alive in this thread, for cancelPending().
thread_local QList<SignInWait *> liveWaits;

} // namespace

SignInWait::SignInWait(const QString &serviceName, QObject *parent)
    : QObject(parent)
    , m_serviceName(serviceName)
{
    m_windowDelay.setSingleShot(true);
    connect(&m_windowDelay, &QTimer::timeout, this, &SignInWait::showCancelWindow);
    liveWaits.append(this);
}

SignInWait::~SignInWait()
{
    liveWaits.removeOne(this);
    hideCancelWindow();
}

void SignInWait::cancelPending(const QString &serviceName)
{
    // Cancelling ends waits, which may end others meanwhile.
    const QList<QPointer<SignInWait>> waits(liveWaits.cbegin(), liveWaits.cend());
    for (const QPointer<SignInWait> &wait : waits) {
        if (wait && wait->m_serviceName == serviceName)
            wait->cancel();
    }
}

void SignInWait::setActivity(Activity activity)
{
    m_activity = activity;
    if (m_window)
        m_window->setText(windowText());
}

QString SignInWait::windowText() const
{
    if (m_activity == SigningInInBrowser)
        return tr("Connectez-vous à %1 dans votre navigateur web.").arg(m_serviceName);
    return tr("Connexion à %1 en cours, veuillez patienter.").arg(m_serviceName);
}

void SignInWait::showCancelWindow()
{
    m_windowDelay.stop();
    if (m_window || !isPending() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    auto *box = new QMessageBox(QMessageBox::Information, tr("Connexion à %1").arg(m_serviceName), windowText(),
                                QMessageBox::Cancel);
    box->setInformativeText(tr("Cette fenêtre se fermera d'elle-même une fois la connexion établie."));
    box->button(QMessageBox::Cancel)->setText(tr("Annuler"));
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, &SignInWait::cancel);
    m_window = box;
    box->show();
}

void SignInWait::showCancelWindowAfter(int delayMs)
{
    if (m_window || !isPending())
        return;
    m_windowDelay.start(delayMs);
}

void SignInWait::hideCancelWindow()
{
    m_windowDelay.stop();
    if (!m_window)
        return;
    // Forgotten and disconnected before it closes, or its finished() signal would be taken for the
    // user's Cancel.
    QMessageBox *box = m_window;
    m_window = nullptr;
    disconnect(box, nullptr, this, nullptr);
    box->close();
}

void SignInWait::tellUser(const QString &serviceName, const QString &text)
{
    qCWarning(lcOAuth, "Sign-in to %s failed: %s", qPrintable(serviceName), qPrintable(text));
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QMessageBox::warning(nullptr, tr("Connexion à %1 impossible").arg(serviceName), text);
}

SignInWait::Outcome SignInWait::wait(const QObject *guard, int timeLimitMs)
{
    // The ended() signal has already gone out in this case, so a loop started now would miss it.
    if (!isPending())
        return m_outcome;

    QPointer<const QObject> alive(guard);
    QEventLoop loop;
    connect(this, &SignInWait::ended, &loop, &QEventLoop::quit);
    if (guard)
        connect(guard, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, [this] { end(TimedOut); });
    // A limit of zero or less means waiting without one.
    if (timeLimitMs > 0)
        limit.start(timeLimitMs);

    loop.exec();
    // The guard's destruction may have taken this object with it, so this path must touch no
    // member; the pointer tested lives on the stack.
    if (guard && !alive)
        return GuardDestroyed;
    hideCancelWindow();
    return m_outcome;
}

void SignInWait::succeed()
{
    end(Succeeded);
}

void SignInWait::fail()
{
    end(Failed);
}

void SignInWait::cancel()
{
    end(Cancelled);
}

void SignInWait::end(Outcome outcome)
{
    if (!isPending())
        return;
    // Set before the window closes and the signal goes out, so that a call coming back in finds
    // the sign-in ended and returns at once.
    m_outcome = outcome;
    hideCancelWindow();
    Q_EMIT ended(outcome);
}
