#pragma once

#include <cstdint>
#include <vector>

struct direction_table;

// Directions of the array's channels and the pair chosen to face the listener's left and right ears.
// No lock: the owning processor's audio thread uses it.
struct lc_directions
{
    std::vector<float> x, y, z; // unit vector per channel
    direction_table* table;     // one entry per channel
    int32_t count;
    int32_t left;  // -1 until chosen
    int32_t right; // -1 until chosen
};

// Directions in radians; with twoOnly only the first two channels are candidates. out is null when
// memory runs out.
void lc_directions_create(lc_directions** out, int inputs, const float* azimuths, const float* elevations, int twoOnly);
// Picks the channel that points furthest to the listener's left (kept unless another one is more than
// 0.25 further left) and, for it, the channel pointing most away from it.
void lc_directions_update(lc_directions* directions, float yawDeg, float pitchDeg, float rollDeg);
void lc_directions_free(lc_directions* directions);
