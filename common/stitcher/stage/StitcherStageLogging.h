#pragma once

#include <QLoggingCategory>

// The messages of the stitcher's pipeline stage, under "ixa.stitcher.stage". IxaRemote keeps them below critical off
// unless a logging rule turns them on, e.g. QT_LOGGING_RULES="ixa.stitcher.stage.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcStitcherStage)
