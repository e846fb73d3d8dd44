#ifndef SIGNINWAIT_H
#define SIGNINWAIT_H

#include <QObject>
#include <QPointer>
#include <QString>

class QMessageBox;

// The wait of a sign-in flow for the end of its sign-in, in a nested event
// loop. The flow ends it with succeed() or fail(); the user can end it with
// the Cancel button of a small window shown while the browser is open; a time
// limit ends it too. Usually an object on the stack of the waiting call.
class SignInWait : public QObject
{
    Q_OBJECT
public:
    enum Outcome {
        Pending,
        Succeeded,
        Failed,
        Cancelled,
        TimedOut,
        GuardDestroyed // the waiting flow itself went away: touch nothing
    };
    Q_ENUM(Outcome)

    explicit SignInWait(QObject *parent = nullptr);
    ~SignInWait() override;

    Outcome outcome() const { return m_outcome; }
    bool isPending() const { return m_outcome == Pending; }

    // A small window naming the service, with a Cancel button, while the
    // user signs in in the browser. Shown only in a widget application.
    void showCancelWindow(const QString &serviceName);
    void hideCancelWindow();

    // Tells the user why a sign-in failed: a message box in a widget
    // application, and a log line. The text must hold no secret.
    static void tellUser(const QString &serviceName, const QString &text);

    // Returns when the sign-in has ended (at once when it has already), when
    // timeLimitMs (if positive) has run out, or when guard is destroyed.
    Outcome wait(const QObject *guard, int timeLimitMs);

public Q_SLOTS:
    void succeed();
    void fail();
    void cancel();

Q_SIGNALS:
    void ended(SignInWait::Outcome outcome);

private:
    void end(Outcome outcome);

    Outcome m_outcome = Pending;
    QPointer<QMessageBox> m_window;
};

#endif // SIGNINWAIT_H
