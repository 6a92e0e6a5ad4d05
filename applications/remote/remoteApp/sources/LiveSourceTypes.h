#pragma once

// Registers the live sources' QML types and the meta-types their queued signals carry; the
// application shell calls it once at start-up, before the QML engine loads anything.
void registerLiveSourceTypes();
