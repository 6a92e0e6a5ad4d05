#pragma once

#include <QLoggingCategory>

// The messages of the storage service (the media module's volume, its table, its mounting), under "ixa.mmsupport".
// IxaRemote keeps them below critical off unless a logging rule turns them on, e.g.
// QT_LOGGING_RULES="ixa.mmsupport.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcMmSupport)
