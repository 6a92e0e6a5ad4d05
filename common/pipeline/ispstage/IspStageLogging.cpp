/*
 * Defines the logging category object that the header only declares.
 */
#include "IspStageLogging.h"

Q_LOGGING_CATEGORY(lcIspStage, "ixa.pipeline.ispstage")
