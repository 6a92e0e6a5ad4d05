/*
 * Defines the logging category that the GL pipeline messages use.
 */
#include "PipelineGlLogging.h"

Q_LOGGING_CATEGORY(lcPipelineGl, "ixa.pipeline.gl")
