/*
 * Defines both logging categories once, for every file that declares them.
 */
#include "PipelineCoreLogging.h"

Q_LOGGING_CATEGORY(lcPipelineCore, "ixa.pipeline.core")
Q_LOGGING_CATEGORY(lcErrors, "ixa.errors")
