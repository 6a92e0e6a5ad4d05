/*
 * Defines the logging category that the module's warnings go through.
 */
#include "VelmiraLogging.h"

Q_LOGGING_CATEGORY(lcVelmira, "ixa.platform.velmira")
