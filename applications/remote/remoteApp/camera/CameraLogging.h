#pragma once

#include <QLoggingCategory>

// The messages of camera control (the control and maintenance channels, the camera manager, the Wi-Fi switcher), under
// "ixa.camera". IxaRemote keeps them below critical off unless a logging rule turns them on, e.g.
// QT_LOGGING_RULES="ixa.camera.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcCamera)
