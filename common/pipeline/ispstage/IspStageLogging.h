#pragma once

#include <QLoggingCategory>

// The messages of the image-signal-processing stage, under "ixa.pipeline.ispstage". IxaRemote keeps them below critical
// off unless a logging rule turns them on, e.g. QT_LOGGING_RULES="ixa.pipeline.ispstage.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcIspStage)
