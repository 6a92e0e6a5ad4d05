#pragma once

#include <cstdint>

// Direct and diffuse gain of every source: from its distance for sources with the distance model,
// else from its directness; both times the source's effective channel gain when given.
void distance_gains(const float* directness, const float* distance, const uint8_t* distanceModel, float* directGains,
                    float* diffuseGains, int diffuseCount, int sourceCount, const float* channelGains);
