/*
 * Holds the one definition behind lcLocal(), which the header only declares.
 */
#include "locallogging.h"

Q_LOGGING_CATEGORY(lcLocal, "korvanel.local")
