/*
 * Defines the logging category once for all users of its declaration.
 */
#include "PipelineLogging.h"

Q_LOGGING_CATEGORY(lcPipeline, "ixa.pipeline")
