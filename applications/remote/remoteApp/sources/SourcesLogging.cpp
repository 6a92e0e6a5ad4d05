/*
 * Holds the single definition behind lcSources; a second one would break linking.
 */
#include "SourcesLogging.h"

Q_LOGGING_CATEGORY(lcSources, "ixa.sources")
