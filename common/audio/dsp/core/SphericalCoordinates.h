#pragma once

// Conversions between a position (x ahead, y to the left, z up) and its azimuth, elevation (radians)
// and radius.

// Returns the radius. Azimuth 0 on the z axis and elevation 0 at the origin, where atan2 has no answer
// of its own (atan2 of signed zeros would give +-pi).
float cartesian_to_spherical(float* azimuth, float* elevation, float* radius, float x, float y, float z);
// Returns z.
float spherical_to_cartesian(float* x, float* y, float* z, float azimuth, float elevation, float radius);
