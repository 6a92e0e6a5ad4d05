#pragma once

#include <QLoggingCategory>

// The messages of the compute devices' discovery and the process's choice of them, under "ixa.pipeline.compute".
// IxaRemote keeps them below critical off unless a logging rule turns them on, e.g.
// QT_LOGGING_RULES="ixa.pipeline.compute.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcPipelineCompute)
