/*
 * Defines the category object that the header's declaration refers to.
 */
#include "J2kLogging.h"

Q_LOGGING_CATEGORY(lcJ2k, "ixa.pipeline.j2k")
