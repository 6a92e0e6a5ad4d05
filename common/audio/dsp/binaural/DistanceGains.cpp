/*
 * Computes one direct and one diffuse gain per source, by power laws of a distance limited to 0.25
 * to 100 or by splitting energy according to directness.
 */
#include "DistanceGains.h"

#include <algorithm>
#include <cmath>

void distance_gains(const float* directness, const float* distance, const uint8_t* distanceModel, float* directGains,
                    float* diffuseGains, int diffuseCount, int sourceCount, const float* channelGains)
{
    // Equals sqrt(3 / diffuseCount), so the summed diffuse energy does not grow with the channel
    // count; three channels give 1.
    const float k = std::sqrt(1.0f / static_cast<float>(diffuseCount)) * std::sqrt(3.0f);
    for (int i = 0; i < sourceCount; ++i) {
        if (distanceModel[i]) {
            // A non-finite distance is taken as the nearest one rather than giving NaN gains.
            const float d = distance[i];
            // The negated test is also true for NaN.
            const float g = !(d >= 0.25f) ? 0.25f : std::min(100.0f, d);
            const float r = 1.0f / g;
            directGains[i] = std::pow(r, 0.74f) * 0.8952f;
            if (g < 1.0f) {
                diffuseGains[i] = k * 0.2574f;
            } else if (g > 10.0f) {
                // The branches meet at 10: both give about 0.1753 * k.
                diffuseGains[i] = std::pow(r, 0.5f) * (k * 0.5545f);
            } else {
                diffuseGains[i] = std::pow(r, 0.1667f) * (k * 0.2574f);
            }
        } else {
            // Directness must lie in 0 to 1, or a root becomes NaN.
            directGains[i] = std::sqrt(directness[i]);
            diffuseGains[i] = std::sqrt(1.0f - directness[i]) * k;
        }
        if (channelGains) {
            directGains[i] *= channelGains[i];
            diffuseGains[i] *= channelGains[i];
        }
    }
}
