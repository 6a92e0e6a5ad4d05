#pragma once

#include <QLoggingCategory>

// The messages of the image-quality QML module, under "ixa.platform.velmira". IxaRemote keeps them below critical off
// unless a logging rule turns them on, e.g. QT_LOGGING_RULES="ixa.platform.velmira.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcVelmira)
