#ifndef HUBICLOGGING_H
#define HUBICLOGGING_H

#include <QLoggingCategory>

// The log category of the hubiC back-end, "korvanel.hubic": on at every
// level unless logging rules turn it off.
Q_DECLARE_LOGGING_CATEGORY(lcHubic)

#endif // HUBICLOGGING_H
