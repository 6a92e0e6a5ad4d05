/*
 * Holds constant band frequencies and two eight-point array geometries, and picks a geometry by
 * testing the kind against 0. Positions are stored in slot order while the order tables are
 * indexed by input channel, so the two must not be read with the same index. The returned pointers
 * refer to static storage and are not to be freed.
 */
#include "SpacArrayTables.h"

const float kSpacBandCentreHz[kSpacMaxBands] = {47,   94,   141,  188,  234,  328,   422,   516,   609,   750,  891,
                                                1031, 1219, 1453, 1688, 1969, 2297,  2625,  3047,  3516,  4078, 4688,
                                                5391, 6234, 7125, 8203, 9422, 10828, 12375, 14203, 16266, 23953};

const float kSpacBandUpperHz[kSpacMaxBands] = {70,   117,  164,  211,  258,  352,   445,   539,   633,   773,  914,
                                               1055, 1242, 1477, 1711, 1992, 2320,  2648,  3070,  3539,  4102, 4711,
                                               5414, 6258, 7148, 8227, 9445, 10852, 12398, 14227, 16289, 24023};

namespace {

// Two rings of four (azimuths 0, 90, 180, -90), about 35 degrees below and above the horizon.
const float kRings[kSpacMaxMics][3] = {{1, 0, -0.7071f}, {0, 1, -0.7071f}, {-1, 0, -0.7071f}, {0, -1, -0.7071f},
                                       {1, 0, 0.7071f},  {0, 1, 0.7071f},  {-1, 0, 0.7071f},  {0, -1, 0.7071f}};
// The corners of a cube.
const float kCube[kSpacMaxMics][3] = {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1},
                                      {1, 1, 1},  {-1, 1, 1},  {-1, -1, 1},  {1, -1, 1}};

// Entry i is the slot that input channel i feeds: channel 0 goes to slot 5, the upper ring's
// capsule at azimuth 90. Each slot has to occur once, or one would get no signal.
const int kRingOrder[kSpacMaxMics] = {5, 1, 4, 0, 7, 3, 6, 2};
const int kCubeOrder[kSpacMaxMics] = {0, 1, 2, 3, 4, 5, 6, 7};

} // namespace

const float (*spac_array_positions(int arrayKind))[3]
{
    return arrayKind == 0 ? kRings : kCube;
}

const int* spac_array_mic_order(int arrayKind)
{
    return arrayKind == 0 ? kRingOrder : kCubeOrder;
}

// In the rings the step from (1, 0) to (0, 1) is the square root of 2, and so is the height
// between the rings, 2 * 0.7071. A cube edge runs from -1 to 1.
float spac_array_neighbour_distance(int arrayKind)
{
    return arrayKind == 0 ? 1.41421354f : 2.0f;
}
