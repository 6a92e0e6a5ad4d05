#pragma once

#include <QLoggingCategory>

// The messages of the application shell (start-up, settings, the desktop services), under "ixa.shell". IxaRemote keeps
// them below critical off unless a logging rule turns them on, e.g. QT_LOGGING_RULES="ixa.shell.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcShell)
