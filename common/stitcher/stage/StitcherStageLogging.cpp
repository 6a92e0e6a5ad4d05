/*
 * Defines the stage's logging category, which the header declares for its users.
 */
#include "StitcherStageLogging.h"

Q_LOGGING_CATEGORY(lcStitcherStage, "ixa.stitcher.stage")
