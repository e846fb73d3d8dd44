/*
 * Defines the one category object behind the header's declaration.
 */
#include "gdrivelogging.h"

Q_LOGGING_CATEGORY(lcGoogleDrive, "korvanel.gdrive")
