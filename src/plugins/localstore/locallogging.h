#ifndef LOCALLOGGING_H
#define LOCALLOGGING_H

#include <QLoggingCategory>

// The log category of the local back-end, "korvanel.local": on at every
// level unless logging rules turn it off.
Q_DECLARE_LOGGING_CATEGORY(lcLocal)

#endif // LOCALLOGGING_H
