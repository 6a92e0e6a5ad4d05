#pragma once

#include <QLoggingCategory>

// The messages of the live sources (SDI capture, the Wi-Fi stream, the frame decoder, the preview pipes), under
// "ixa.sources". IxaRemote keeps them below critical off unless a logging rule turns them on, e.g.
// QT_LOGGING_RULES="ixa.sources.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcSources)
