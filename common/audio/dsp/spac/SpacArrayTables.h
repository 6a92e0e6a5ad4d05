#pragma once

// The fixed data of the SPAC chain shared by the library, the table generator and the test fixtures:
// the 32-band frequency layout and the geometry of the two eight-microphone array kinds.

constexpr int kSpacMaxBands = 32;
constexpr int kSpacMaxMics = 8;

// Band centre and upper frequencies in Hz.
extern const float kSpacBandCentreHz[kSpacMaxBands];
extern const float kSpacBandUpperHz[kSpacMaxBands];

// Microphone positions of each kind (0, or 1 for every other kind value), in analysis-slot order:
// dimensionless direction coordinates x, y, z.
const float (*spac_array_positions(int arrayKind))[3];
// Analysis slot of each input channel of the kind.
const int* spac_array_mic_order(int arrayKind);
// Distance between neighbouring capsules in position units (the real array has them 0.1 m apart).
float spac_array_neighbour_distance(int arrayKind);
