/*
 * Defines the Qt logging category that the header only declares.
 */
#include "PipelineComputeLogging.h"

Q_LOGGING_CATEGORY(lcPipelineCompute, "ixa.pipeline.compute")
