/*
 * Defines the single category object behind the header's lcQuotes declaration.
 */
#include "quoteslogging.h"

Q_LOGGING_CATEGORY(lcQuotes, "korvanel.quotes")
