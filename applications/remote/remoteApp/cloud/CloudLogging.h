#pragma once

#include <QLoggingCategory>

// The messages of the cloud services (updates, downloads, uploads, the usage log), under "ixa.cloud". IxaRemote keeps
// them below critical off unless a logging rule turns them on, e.g. QT_LOGGING_RULES="ixa.cloud.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcCloud)
