#pragma once

#include "VbapTable.h"

#include <cstdint>
#include <memory>
#include <vector>

// Which three members of a direction set lie around any direction, nearest first, and with which VBAP
// gains. The one-degree grid (360 azimuths x 181 elevations) is built once at creation and never
// changes; the gain scratch makes a panner single-threaded, so it belongs to one owner's thread.
struct direction_panner
{
    std::vector<int32_t> grid; // point a x 181 + r (azimuth a degrees, elevation r - 90): three members
    int32_t memberCount;
    std::vector<float> gains;         // scratch for the VBAP gains of one direction
    std::vector<float> memberVectors; // memberCount x {x, y, z}
    VbapTablePtr table;               // absent in two-member mode
    int32_t twoMember;
};

constexpr int kDirectionPannerAzimuths = 360;
constexpr int kDirectionPannerElevations = 181;

// *out is null when the set cannot be panned on (fewer than 2 members, or a set the VBAP builder
// refuses). Angles in degrees; the arrays are read, not kept.
void direction_panner_create(direction_panner** out, const float* azimuthsDeg, const float* elevationsDeg, int count);
void direction_panner_free(direction_panner* panner);
// Three member indices and their gains. Any finite azimuth is wrapped into [0, 360); a non-finite
// azimuth or elevation is taken as 0; the elevation is clamped to [-90, 90].
void direction_panner_lookup(direction_panner* panner, float azimuthDeg, float elevationDeg, float gains[3],
                             int32_t members[3]);

// The three entries of one grid point from the gains of all members at its direction (unit vector p):
// the three largest gains, lowest index first among equals (member 0 once no positive gain is left),
// then ordered by closeness to p. gains is used as scratch.
void direction_panner_pick(float* gains, int count, const float* memberVectors, const float p[3], int32_t out[3]);

struct DirectionPannerDeleter
{
    void operator()(direction_panner* panner) const { direction_panner_free(panner); }
};
using DirectionPannerPtr = std::unique_ptr<direction_panner, DirectionPannerDeleter>;
