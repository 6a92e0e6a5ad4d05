/*
 * Precomputes loudspeaker gains over a grid of directions and answers lookups from it. Two
 * loudspeakers get a one-row table of panning gains; three or more are triangulated, with virtual
 * loudspeakers added above and below where the layout calls for them, and each grid direction
 * stores the triangle that suits it best. A lookup rounds the angles to a cell, adds the gains of
 * its real loudspeakers and shares or drops the gain of a virtual one. The index rounding must
 * match the grid spacing used while building.
 */
#include "VbapTable.h"

#include "LayoutPresets.h"
#include "Triangulation.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int kAzimuthSteps = 180;
// Steps of 5 degrees from -90 to 90 with both ends included: 180 / 5 + 1.
constexpr int kElevationSteps = 37;

// Gains for azimuths alone, where az[0] must be the larger angle: the clamp below needs its bounds
// in order, and equal angles would make the divisor zero.
vbap_table* buildStereo(const float* az)
{
    auto table = std::make_unique<vbap_table>();
    table->twoD = 1;
    table->speakers = 2;
    table->topIndex = 2;
    table->bottomIndex = 2;
    table->maxElevation = 0.0f;
    table->minElevation = 0.0f;
    table->azimuthSteps = kAzimuthSteps;
    table->elevationSteps = 1;
    // Cells keep the width of three used by the other tables; the third entry stays 0 and is not
    // read by the lookup.
    table->gains.assign(kAzimuthSteps * 3, 0.0f);
    table->indices.assign(kAzimuthSteps * 3, 0);
    const double pi = 3.14159265358979323846;
    const double phi0 = az[0] * pi / 180.0, phi1 = az[1] * pi / 180.0;
    for (int a = 0; a < kAzimuthSteps; ++a) {
        double theta = 2.0 * a * pi / 180.0;
        if (theta > pi) {
            theta -= 2.0 * pi;
        }
        // Rear directions are mirrored to the front, so 150 degrees is treated as 30 and -150 as
        // -30.
        if (theta > pi / 2) {
            theta = pi - theta;
        } else if (theta < -pi / 2) {
            theta = -pi - theta;
        }
        // Directions outside the pair go fully to the nearer loudspeaker.
        theta = std::clamp(theta, phi1, phi0);
        // With loudspeakers at 30 and -30 and theta 0 both gains are sin(-30) / sin(-60) = 0.577,
        // which the scaling to unit energy turns into 0.7071 each.
        double g0 = std::sin(phi1 - theta) / std::sin(phi1 - phi0);
        double g1 = std::sin(theta - phi0) / std::sin(phi1 - phi0);
        g0 = std::max(g0, 0.0);
        g1 = std::max(g1, 0.0);
        const double norm = std::sqrt(g0 * g0 + g1 * g1);
        if (norm > 0.0) {
            g0 /= norm;
            g1 /= norm;
        }
        table->gains[static_cast<size_t>(a) * 3] = static_cast<float>(g0);
        table->gains[static_cast<size_t>(a) * 3 + 1] = static_cast<float>(g1);
        table->indices[static_cast<size_t>(a) * 3] = 0;
        table->indices[static_cast<size_t>(a) * 3 + 1] = 1;
    }
    return table.release();
}

// Accepts 2 to 26 loudspeakers and returns a table the caller owns, or null.
vbap_table* build(const float* az, const float* el, int n, int virtualSpeakers, bool separateHemispheres)
{
    if (n <= 1 || n >= 27) {
        return nullptr;
    }
    if (n == 2) {
        return layout_check(az, el, 2) == 0 ? buildStereo(az) : nullptr;
    }
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(az[i]) || !std::isfinite(el[i])) {
            return nullptr;
        }
    }
    float maxElevation = -9999.9f, minElevation = 9999.9f;
    for (int i = 0; i < n; ++i) {
        maxElevation = std::max(maxElevation, el[i]);
        minElevation = std::min(minElevation, el[i]);
    }
    // Below 20 degrees the layout has no real height, so a virtual top closes the triangles but
    // its gain is dropped (mode 2). From 20 up to 45 its gain is spread over its neighbours (mode
    // 1), and from 45 no virtual top is needed (mode 0). The bottom mirrors this. In mode 2 the
    // elevation limit stays at the outermost loudspeaker, which holds lookups to the layout's own
    // range.
    int topMode = 2, bottomMode = 2;
    const float highest = maxElevation, lowest = minElevation;
    if (highest >= 20.0f) {
        topMode = highest >= 45.0f ? 0 : 1;
        maxElevation = 90.0f;
    }
    if (lowest <= -20.0f) {
        bottomMode = lowest <= -45.0f ? 0 : 1;
        minElevation = -90.0f;
    }
    if (!virtualSpeakers) {
        topMode = bottomMode = 0;
        maxElevation = 90.0f;
        minElevation = -90.0f;
    }
    std::vector<SpeakerRecord> speakers;
    for (int i = 0; i < n; ++i) {
        speakers.push_back(speaker_record(az[i], el[i]));
    }
    const int topIndex = n;
    // Must follow the order of the push_back calls below. Without a virtual top both indices equal
    // n, which is why the lookup tests the mode together with the index.
    const int bottomIndex = topMode > 0 ? n + 1 : n;
    if (topMode > 0) {
        speakers.push_back({0.0, 0.0, 1.0, 0.0f, 90.0f});
    }
    if (bottomMode > 0) {
        speakers.push_back({0.0, 0.0, -1.0, 0.0f, -90.0f});
    }
    const std::vector<SpeakerTriplet> triplets = triangulate_speakers(speakers, separateHemispheres);
    if (triplets.empty()) {
        return nullptr;
    }
    auto table = std::make_unique<vbap_table>();
    table->twoD = 0;
    table->speakers = n;
    table->topMode = topMode;
    table->bottomMode = bottomMode;
    table->topIndex = topIndex;
    table->bottomIndex = bottomIndex;
    table->topSpread.assign(static_cast<size_t>(n), 0.0f);
    table->bottomSpread.assign(static_cast<size_t>(n), 0.0f);
    table->maxElevation = maxElevation;
    table->minElevation = minElevation;
    table->azimuthSteps = kAzimuthSteps;
    table->elevationSteps = kElevationSteps;
    table->gains.assign(kAzimuthSteps * kElevationSteps * 3, 0.0f);
    table->indices.assign(kAzimuthSteps * kElevationSteps * 3, 0);
    for (int a = 0; a < kAzimuthSteps; ++a) {
        for (int e = 0; e < kElevationSteps; ++e) {
            const SpeakerRecord p = speaker_record(static_cast<float>(2 * a), static_cast<float>(5 * e - 90));
            const double pv[3] = {p.x, p.y, p.z};
            double g[3];
            const SpeakerTriplet& enclosing = enclosing_triplet(triplets, pv, g);
            // Elevation runs fastest, the same order that vbap_table_gains uses.
            const size_t cell = (static_cast<size_t>(a) * kElevationSteps + static_cast<size_t>(e)) * 3;
            for (int r = 0; r < 3; ++r) {
                // The floor also removes the negative gains that enclosing_triplet returns for a
                // direction outside every triangle.
                table->gains[cell + static_cast<size_t>(r)] = std::max(static_cast<float>(g[r]), 0.0001f);
                table->indices[cell + static_cast<size_t>(r)] = enclosing.index[r];
            }
        }
    }
    // Gives an equal share to each real loudspeaker that forms a triangle with the virtual one:
    // four neighbours get 0.25 each, the rest 0. In the other modes the shares stay 0.
    auto spread = [&](int mode, int virtualIndex, std::vector<float>& shares) {
        if (mode != 1) {
            return;
        }
        std::vector<int> mark(static_cast<size_t>(n), 0);
        for (const SpeakerTriplet& t : triplets) {
            if (t.index[0] == virtualIndex || t.index[1] == virtualIndex || t.index[2] == virtualIndex) {
                for (int r = 0; r < 3; ++r) {
                    if (t.index[r] < n) {
                        mark[static_cast<size_t>(t.index[r])] = 1;
                    }
                }
            }
        }
        int marked = 0;
        for (int m : mark) {
            marked += m;
        }
        for (int j = 0; j < n && marked > 0; ++j) {
            shares[static_cast<size_t>(j)] = static_cast<float>(mark[static_cast<size_t>(j)]) / marked;
        }
    };
    spread(topMode, topIndex, table->topSpread);
    spread(bottomMode, bottomIndex, table->bottomSpread);
    return table.release();
}

} // namespace

// For two loudspeakers virtualSpeakers has no effect, because build takes the stereo path first.
void vbap_table_create(vbap_table** holder, const float* az, const float* el, int count, int virtualSpeakers)
{
    *holder = build(az, el, count, virtualSpeakers, true);
}

void vbap_table_create_unrestricted(vbap_table** holder, const float* az, const float* el, int count)
{
    *holder = build(az, el, count, 0, false);
}

int vbap_table_azimuth_index(float azimuthDeg)
{
    if (!std::isfinite(azimuthDeg)) {
        return 0;
    }
    // Wrapped in double first, so that any finite azimuth lands in the table.
    const double wrapped = std::fmod(static_cast<double>(azimuthDeg), 360.0);
    // Rounds to the nearest 2-degree column; the added 180 is a full turn of columns that keeps
    // the value positive. An azimuth of -30 gives floor(165.5) = 165, the column of 330 degrees,
    // and 359 gives 360, which the modulo turns into 0.
    const int a = static_cast<int>(std::floor(wrapped * 0.5 + 180.0 + 0.5));
    return ((a % kAzimuthSteps) + kAzimuthSteps) % kAzimuthSteps;
}

int vbap_table_elevation_index(const vbap_table* table, float elevationDeg)
{
    if (table->twoD || !std::isfinite(elevationDeg)) {
        return 0;
    }
    const float el = std::clamp(elevationDeg, table->minElevation, table->maxElevation);
    // Row 18 is the horizon. The sum is positive after the clamp, so truncation rounds to the
    // nearest row: 12 degrees gives 20.9, row 20, which is 10 degrees.
    return std::clamp(static_cast<int>(el / 5.0f + 18.0f + 0.5f), 0, table->elevationSteps - 1);
}

// The caller provides room for one gain per real loudspeaker.
void vbap_table_gains(const vbap_table* table, float azimuthDeg, float elevationDeg, float* gains)
{
    const int n = table->speakers;
    std::fill(gains, gains + n, 0.0f);
    const int a = vbap_table_azimuth_index(azimuthDeg);
    const int e = vbap_table_elevation_index(table, elevationDeg);
    const size_t cell =
        (static_cast<size_t>(a) * static_cast<size_t>(table->elevationSteps) + static_cast<size_t>(e)) * 3;
    const int entries = table->twoD ? 2 : 3;
    for (int r = 0; r < entries; ++r) {
        const int index = table->indices[cell + static_cast<size_t>(r)];
        const float g = table->gains[cell + static_cast<size_t>(r)];
        if (index < n) {
            // Added rather than assigned, because a loudspeaker can have its own entry in the cell
            // and also receive a share of a virtual one. A virtual entry in mode 2 matches no
            // branch, and the remaining gains are not rescaled.
            gains[index] += g;
        } else if (index == table->topIndex && table->topMode == 1) {
            for (int j = 0; j < n; ++j) {
                gains[j] += g * table->topSpread[static_cast<size_t>(j)];
            }
        } else if (index == table->bottomIndex && table->bottomMode == 1) {
            for (int j = 0; j < n; ++j) {
                gains[j] += g * table->bottomSpread[static_cast<size_t>(j)];
            }
        }
    }
}

void vbap_table_free(vbap_table* table)
{
    delete table;
}
