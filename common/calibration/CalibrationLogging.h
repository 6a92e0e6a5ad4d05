#pragma once

#include <QLoggingCategory>

// The messages of the calibration data and the colour science, under "ixa.calibration". IxaRemote keeps them below
// critical off unless a logging rule turns them on, e.g. QT_LOGGING_RULES="ixa.calibration.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcCalibration)
