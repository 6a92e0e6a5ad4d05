/*
 * Gives the logging category declared in the header its one definition.
 */
#include "CalibrationLogging.h"

Q_LOGGING_CATEGORY(lcCalibration, "ixa.calibration")
