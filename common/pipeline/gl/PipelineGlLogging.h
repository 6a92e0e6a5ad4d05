#pragma once

#include <QLoggingCategory>

// The messages of the pipeline's OpenGL frames and their pools, under "ixa.pipeline.gl". IxaRemote keeps them below
// critical off unless a logging rule turns them on, e.g. QT_LOGGING_RULES="ixa.pipeline.gl.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcPipelineGl)
