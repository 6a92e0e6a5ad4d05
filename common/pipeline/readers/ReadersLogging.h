#pragma once

#include <QLoggingCategory>

// The messages of the media readers, under "ixa.pipeline.readers". IxaRemote keeps them below critical off unless a
// logging rule turns them on, e.g. QT_LOGGING_RULES="ixa.pipeline.readers.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcReaders)
