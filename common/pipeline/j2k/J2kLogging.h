#pragma once

#include <QLoggingCategory>

// The messages of the JPEG 2000 decoder engine and its threads, under "ixa.pipeline.j2k". IxaRemote keeps them below
// critical off unless a logging rule turns them on, e.g. QT_LOGGING_RULES="ixa.pipeline.j2k.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcJ2k)
