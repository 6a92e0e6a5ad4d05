/*
 * Converts between Cartesian and spherical positions with elevation measured from the horizontal
 * plane, not from the vertical axis.
 */
#include "SphericalCoordinates.h"

#include <cmath>

float cartesian_to_spherical(float* azimuth, float* elevation, float* radius, float x, float y, float z)
{
    const float horizontal = x * x + y * y;
    *azimuth = x == 0.0f && y == 0.0f ? 0.0f : std::atan2(y, x);
    *elevation = horizontal == 0.0f && z == 0.0f ? 0.0f : std::atan2(z, std::sqrt(horizontal));
    *radius = std::sqrt(horizontal + z * z);
    return *radius;
}

float spherical_to_cartesian(float* x, float* y, float* z, float azimuth, float elevation, float radius)
{
    // The radius projected onto the horizontal plane: radius 2 at elevation pi/3 gives about 1.
    const float horizontal = radius * std::cos(elevation);
    *x = horizontal * std::cos(azimuth);
    *y = horizontal * std::sin(azimuth);
    *z = radius * std::sin(elevation);
    return *z;
}
