/*
 * Defines the logging category under which the audio messages appear.
 */
#include "AudioLogging.h"

Q_LOGGING_CATEGORY(lcAudio, "ixa.audio")
