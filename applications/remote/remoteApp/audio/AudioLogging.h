#pragma once

#include <QLoggingCategory>

// The messages of the audio player, and what the sound libraries say, under "ixa.audio". IxaRemote keeps them below
// critical off unless a logging rule turns them on, e.g. QT_LOGGING_RULES="ixa.audio.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
