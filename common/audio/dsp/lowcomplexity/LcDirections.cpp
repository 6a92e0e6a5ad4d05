/*
 * Chooses two roughly opposite channels for the listener's ears as the head turns. Creation stores
 * each channel's direction both in a table that can be rotated and as a fixed unit vector. An
 * update rotates the table, compares the y components to find the left channel, and uses the fixed
 * vectors to find its opposite. The pair is kept between updates and changes as a whole.
 */
#include "LcDirections.h"

#include "core/DirectionTable.h"

#include <cmath>
#include <new>

void lc_directions_create(lc_directions** out, int inputs, const float* azimuths, const float* elevations, int twoOnly)
{
    *out = nullptr;
    if (inputs < 1) {
        return;
    }
    auto* d = new (std::nothrow) lc_directions{};
    if (!d) {
        return;
    }
    try {
        d->count = twoOnly ? 2 : inputs;
        // With no pair yet, the first update is bound to choose one.
        d->left = -1;
        d->right = -1;
        direction_table_create(&d->table, inputs);
        if (!d->table) {
            throw std::bad_alloc();
        }
        d->x.resize(static_cast<size_t>(inputs));
        d->y.resize(static_cast<size_t>(inputs));
        d->z.resize(static_cast<size_t>(inputs));
        for (int i = 0; i < inputs; ++i) {
            const size_t k = static_cast<size_t>(i);
            d->table->azimuth[k] = azimuths[i];
            d->table->elevation[k] = elevations[i];
            // x points to azimuth 0, y to azimuth 90 degrees and z upwards.
            d->x[k] = std::cos(elevations[i]) * std::cos(azimuths[i]);
            d->y[k] = std::cos(elevations[i]) * std::sin(azimuths[i]);
            d->z[k] = std::sin(elevations[i]);
        }
    } catch (const std::bad_alloc&) {
        lc_directions_free(d);
        return;
    }
    *out = d;
}

void lc_directions_update(lc_directions* d, float yawDeg, float pitchDeg, float rollDeg)
{
    float yaw = 0.0f;
    direction_table_rotate(d->table, yawDeg, pitchDeg + 0.0001, rollDeg + 0.0001, d->count, &yaw);
    int best = 0;
    // Below any component of a unit vector, so the first channel is accepted; on a tie the lower
    // index wins.
    float bestY = -2.0f;
    for (int i = 0; i < d->count; ++i) {
        if (d->table->y[static_cast<size_t>(i)] > bestY) {
            bestY = d->table->y[static_cast<size_t>(i)];
            best = i;
        }
    }
    const float reference = d->left >= 0 ? d->table->y[static_cast<size_t>(d->left)] : -999.9f;
    // Keeps the pair from flickering on small movements: with the current left at 0.6, a channel
    // at 0.8 changes nothing, while one at 0.9 takes over.
    if (!(bestY - reference > 0.25f)) {
        return;
    }
    d->left = best;
    float smallest = 2.0f;
    const size_t l = static_cast<size_t>(best);
    for (int i = 0; i < d->count; ++i) {
        const size_t k = static_cast<size_t>(i);
        // The unrotated vectors serve here, since a rotation leaves the angles between channels
        // unchanged. The smallest dot product marks the widest angle, -1 being exactly opposite.
        const float dot = d->x[k] * d->x[l] + d->y[k] * d->y[l] + d->z[k] * d->z[l];
        if (dot < smallest) {
            smallest = dot;
            d->right = i;
        }
    }
}

void lc_directions_free(lc_directions* d)
{
    if (!d) {
        return;
    }
    direction_table_free(d->table);
    delete d;
}
