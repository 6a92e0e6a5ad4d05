/*
 * Holds the direction, distance and related values of a set of sources and rotates the directions
 * into the listener's frame. Callers set and read angles in degrees, while the table stores
 * radians. Rotation reads the stored angles and writes separate rotated ones, so it can run again
 * for each new head position without accumulating error. Indices and counts are not checked here
 * and must stay within the size given at creation.
 */
#include "DirectionTable.h"

#include "layout/LayoutPresets.h"

#include <cmath>
#include <memory>

void direction_table_create(direction_table** out, int n)
{
    // Owned until complete, so that running out of memory part-way leaks nothing.
    std::unique_ptr<direction_table> owner(new direction_table{});
    direction_table* table = owner.get();
    const size_t count = static_cast<size_t>(n);
    table->count = n;
    for (std::vector<float>* array :
         {&table->azimuth, &table->elevation, &table->rotatedAzimuth, &table->rotatedElevation, &table->x, &table->y,
          &table->z, &table->directness, &table->distance, &table->bandEnergy}) {
        array->assign(count, 0.0f);
    }
    table->microphoneBandEnergy.assign(8, std::vector<float>(count, 0.0f));
    table->lagAB.assign(count, 0);
    table->lagAC.assign(count, 0);
    direction_table_reset(table, n);
    *out = owner.release();
}

void direction_table_reset(direction_table* table, int n)
{
    // Rotated angles, unit vectors and band energies are left as they were; they change only when
    // they are next computed.
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        table->azimuth[k] = 0.0f;
        table->elevation[k] = 0.0f;
        table->directness[k] = 0.83f;
        table->distance[k] = 1.0f;
    }
    layout_from_preset(table->azimuth.data(), table->elevation.data(), n);
}

void direction_table_set(direction_table* table, int index, float azimuthDeg, float elevationDeg, float distance)
{
    const size_t k = static_cast<size_t>(index);
    table->distance[k] = distance;
    table->azimuth[k] = static_cast<float>(static_cast<double>(azimuthDeg * 3.1415927f) / 180.0);
    table->elevation[k] = static_cast<float>(static_cast<double>(elevationDeg * 3.1415927f) / 180.0);
}

void direction_table_get(const direction_table* table, int index, float* azimuthDeg, float* elevationDeg,
                         float* distance)
{
    // Uses the same single-precision value of pi as the setter, so angles read back as set apart
    // from rounding.
    const size_t k = static_cast<size_t>(index);
    *azimuthDeg = static_cast<float>(table->azimuth[k] * 180.0 / 3.1415927410125732);
    *elevationDeg = static_cast<float>(table->elevation[k] * 180.0 / 3.1415927410125732);
    *distance = table->distance[k];
}

// Applies yaw, pitch and roll in that order, given in degrees. Yaw is a plain subtraction from the
// azimuth; pitch and roll each turn the vector in one plane by converting to an angle and a radius
// there. With yaw 90, a source at azimuth 90 ends up straight ahead at (1, 0, 0).
void direction_table_rotate(direction_table* table, double yaw, double pitch, double roll, int n, float* yawOut)
{
    const double pi = 3.1415927410125732;
    const double halfPi = 1.5707963705062866;
    const float psi = static_cast<float>(yaw / 180.0 * pi);
    const float beta = static_cast<float>(pitch / 180.0 * pi);
    // Roll is negated: roll 30 lifts a source at azimuth 90 and elevation 0 to elevation 30.
    const float gamma = static_cast<float>(roll / -180.0 * pi);
    *yawOut = psi;
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        const float el = table->elevation[k];
        const float theta = table->azimuth[k] - psi;
        const float y0 = static_cast<float>(std::sin(static_cast<double>(theta)) * std::cos(static_cast<double>(el)));
        const float sinEl = static_cast<float>(std::sin(static_cast<double>(el)));
        const float cosThetaCosEl =
            static_cast<float>(std::cos(static_cast<double>(theta)) * std::cos(static_cast<double>(el)));
        // Angle in the x-z plane; y0 stays fixed during the pitch step.
        const double alpha = std::atan2(static_cast<double>(sinEl), static_cast<double>(cosThetaCosEl));
        const float y0Squared = y0 * y0;
        // Radius in that plane for a unit vector. Rounding can push y0 squared just above 1, and
        // the clamp keeps the root from becoming NaN.
        const double l = std::sqrt(std::fmax(0.0, 1.0 - static_cast<double>(y0Squared)));
        const float x1 = static_cast<float>(std::cos(alpha - beta) * l);
        // A cosine shifted by a quarter turn is the sine of alpha - beta. Pitch 30 moves a source
        // straight ahead to x = 0.866, z = -0.5, that is elevation -30.
        const float z1 = static_cast<float>(std::cos(alpha - (beta + halfPi)) * l);
        // Same scheme for roll in the y-z plane, with x1 fixed.
        const double delta = std::atan2(static_cast<double>(z1), static_cast<double>(y0));
        const float x1Squared = x1 * x1;
        const double t = std::sqrt(std::fmax(0.0, 1.0 - static_cast<double>(x1Squared)));
        const float y2 = static_cast<float>(std::cos(delta - gamma) * t);
        const float z2 = static_cast<float>(std::cos(delta - (gamma + halfPi)) * t);
        table->x[k] = x1;
        table->y[k] = y2;
        table->z[k] = z2;
        // atan2 brings the azimuth back into -pi to pi, even when azimuth minus yaw lay outside
        // it.
        table->rotatedAzimuth[k] = static_cast<float>(std::atan2(static_cast<double>(y2), static_cast<double>(x1)));
        const float horizontal = x1 * x1 + y2 * y2;
        table->rotatedElevation[k] =
            static_cast<float>(std::atan2(static_cast<double>(z2), std::sqrt(static_cast<double>(horizontal))));
    }
}

// Stands in for the rotation when none is wanted, but writes the two angle arrays alone: x, y and
// z keep the values of the last rotation, or zero if there was none.
void direction_table_copy_unrotated(direction_table* table, int n)
{
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        table->rotatedAzimuth[k] = table->azimuth[k];
        table->rotatedElevation[k] = table->elevation[k];
    }
}

void direction_table_free(direction_table* table)
{
    delete table;
}
