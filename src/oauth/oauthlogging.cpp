/*
 * Defines the log category that the sign-in code's warnings go to.
 */
#include "oauthlogging.h"

Q_LOGGING_CATEGORY(lcOAuth, "korvanel.oauth")
