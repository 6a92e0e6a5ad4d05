/*
 * Defines the logging category that the readers' debug messages go through.
 */
#include "ReadersLogging.h"

Q_LOGGING_CATEGORY(lcReaders, "ixa.pipeline.readers")
