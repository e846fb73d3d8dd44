#ifndef SIGNINHOLDER_H
#define SIGNINHOLDER_H

#include <QObject>
#include <QPointer>
#include <QString>

// The sign-in flow of a storage provider: made at the first request for a
// file (its constructor signs in), then kept and asked again at each
// request. Flow is a BrowserSignIn constructed from the provider's scheme.
template <typename Flow>
class SignInHolder
{
public:
    SignInHolder() = default;
    SignInHolder(const SignInHolder &) = delete;
    SignInHolder &operator=(const SignInHolder &) = delete;
    ~SignInHolder() { delete m_flow; }

    Flow *flow() const { return m_flow; }

    // The flow when it is signed in, else null. A sign-in under way is
    // waited for, except the first one: a request made while the flow is
    // being made gets null. Null as well when the provider, which holds
    // this, went away meanwhile (this is gone too then).
    Flow *signedInFlow(const QObject *provider, const QString &scheme)
    {
        const QPointer<const QObject> alive(provider);
        if (!m_flow) {
            if (m_creating)
                return nullptr;
            m_creating = true;
            auto *flow = new Flow(scheme);
            if (!alive) {
                delete flow;
                return nullptr;
            }
            m_creating = false;
            m_flow = flow;
            // It has just signed in: a failed first sign-in is not tried
            // again at once.
            return flow->isSignedIn() ? flow : nullptr;
        }
        const bool signedIn = m_flow->isAuthenticated();
        if (!alive)
            return nullptr;
        return signedIn ? m_flow : nullptr;
    }

private:
    Flow *m_flow = nullptr;
    bool m_creating = false;
};

#endif // SIGNINHOLDER_H
