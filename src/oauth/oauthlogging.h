#ifndef OAUTHLOGGING_H
#define OAUTHLOGGING_H

#include <QLoggingCategory>

// The log category of the sign-in support, "korvanel.oauth": on at every
// level unless logging rules turn it off.
Q_DECLARE_LOGGING_CATEGORY(lcOAuth)

#endif // OAUTHLOGGING_H
