/*
 * Holds the one definition behind lcHubic(), which the header only declares.
 */
#include "hubiclogging.h"

Q_LOGGING_CATEGORY(lcHubic, "korvanel.hubic")
