// SPDX-FileCopyrightText: 2026 The QKorvanel plug-in developers
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SIGNINWAIT_H
#define SIGNINWAIT_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QMessageBox;

// The wait of a sign-in flow for the end of its sign-in, in a nested event
// loop. The flow ends it with succeed() or fail(); the user can end it with
// the Cancel button of a small window, shown while the user is in the
// browser and whenever the wait lasts; a time limit ends it too. Usually an
// object on the stack of the waiting call. How this wait nests with a
// request's: RemoteCloudFile (src/remote/remotecloudfile.h).
class SignInWait : public QObject
{
    Q_OBJECT
public:
    enum [[nodiscard]] Outcome{
        Pending,       Succeeded, Failed, Cancelled, TimedOut,
        GuardDestroyed // the waiting flow itself went away: touch nothing
    };
    Q_ENUM(Outcome)

    // What the sign-in is waiting for, as the Cancel window tells it.
    enum Activity {
        ContactingServer,
        SigningInInBrowser
    };
    Q_ENUM(Activity)

    explicit SignInWait(const QString &serviceName = QString(), QObject *parent = nullptr);
    ~SignInWait() override;

    Outcome outcome() const { return m_outcome; }
    bool isPending() const { return m_outcome == Pending; }

    // A Cancel window already shown changes its text.
    void setActivity(Activity activity);

    // The small window naming the service, with a Cancel button. Shown only
    // in a widget application, and only while the sign-in is pending.
    void showCancelWindow();
    // Shows it once the sign-in has been pending for delayMs.
    void showCancelWindowAfter(int delayMs);
    void hideCancelWindow();

    // Tells the user why a sign-in failed: a message box in a widget
    // application, and a log line. The text must hold no secret.
    static void tellUser(const QString &serviceName, const QString &text);

    // Cancels the pending sign-ins of the service in this thread: an
    // operation that waits for one ends it when the user aborts it.
    static void cancelPending(const QString &serviceName);

    // Returns when the sign-in has ended (at once when it has already), when
    // timeLimitMs (if positive) has run out, or when guard is destroyed.
    // Several calls may wait for the same sign-in, one nested in another.
    Outcome wait(const QObject *guard, int timeLimitMs);

public Q_SLOTS:
    void succeed();
    void fail();
    void cancel();

Q_SIGNALS:
    void ended(SignInWait::Outcome outcome);

private:
    void end(Outcome outcome);
    QString windowText() const;

    QString m_serviceName;
    Outcome m_outcome = Pending;
    Activity m_activity = ContactingServer;
    QTimer m_windowDelay;
    QPointer<QMessageBox> m_window;
};

#endif // SIGNINWAIT_H
