#pragma once

#include <QLoggingCategory>

// The messages of the views, their renderers and the headset output, under "ixa.views". IxaRemote keeps them below
// critical off unless a logging rule turns them on, e.g. QT_LOGGING_RULES="ixa.views.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcViews)
