/*
 * Defines the single logging category shared by the camera control sources.
 */
#include "CameraLogging.h"

Q_LOGGING_CATEGORY(lcCamera, "ixa.camera")
