/*
 * Defines the one category object; its levels are enabled by default.
 */
#include "CloudLogging.h"

Q_LOGGING_CATEGORY(lcCloud, "ixa.cloud")
