#pragma once

#include <QLoggingCategory>

// The messages of the frame pipeline's shared parts (the OpenCL context, the frame pools, the stages), under
// "ixa.pipeline". IxaRemote keeps them below critical off unless a logging rule turns them on, e.g.
// QT_LOGGING_RULES="ixa.pipeline.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcPipeline)
