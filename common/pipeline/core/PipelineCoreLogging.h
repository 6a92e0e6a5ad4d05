#pragma once

#include <QLoggingCategory>

// The messages of the pipeline's core (tickets and their sections, tracing), under "ixa.pipeline.core".
// IxaRemote keeps them below critical off unless a logging rule turns them on, e.g.
// QT_LOGGING_RULES="ixa.pipeline.core.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcPipelineCore)
// The error values the application layers return (ErrorMessage::warning), under "ixa.errors", each with
// the file and line that made it: QT_LOGGING_RULES="ixa.errors.warning=true" shows them all as they arise.
Q_DECLARE_LOGGING_CATEGORY(lcErrors)
