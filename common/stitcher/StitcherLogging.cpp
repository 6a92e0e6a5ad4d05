/*
 * Defines the logging category that the stitcher's messages are written to.
 */
#include "StitcherLogging.h"

Q_LOGGING_CATEGORY(lcStitcher, "ixa.stitcher")
