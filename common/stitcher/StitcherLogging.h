#pragma once

#include <QLoggingCategory>

// The messages of the panorama stitcher, under "ixa.stitcher". IxaRemote keeps them below critical off unless a
// logging rule turns them on, e.g. QT_LOGGING_RULES="ixa.stitcher.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcStitcher)
