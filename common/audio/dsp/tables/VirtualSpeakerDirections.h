#pragma once

// The 36 virtual loudspeakers of the binaural renderers: azimuth and elevation in whole degrees, by
// loudspeaker index.
constexpr int kVirtualSpeakerCount = 36;
extern const float kVirtualSpeakerDirections[kVirtualSpeakerCount][2];
