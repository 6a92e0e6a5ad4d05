#pragma once

// Built-in loudspeaker layouts and the check that decides whether a layout can be panned on.

// Fills count azimuths and elevations (radians) with the preset for count loudspeakers; counts
// without a preset (3, 6, 9, 11, 12 and any other) fill zeros.
void layout_from_preset(float* azimuths, float* elevations, int count);

// 0 the layout can be panned on; 1 fewer than 2 loudspeakers; 2 27 or more; 3 stereo wider than
// +-80 degrees, or too few / too widely spaced horizontal loudspeakers; 4 an elevation in (0, 20);
// 5 an elevation in (-20, 0); 6 stereo off the horizon or in the wrong order; 7 two loudspeakers
// closer than about 10 degrees. Angles in degrees.
int layout_check(const float* azimuthsDeg, const float* elevationsDeg, int count);
