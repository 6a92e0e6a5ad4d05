/*
 * Maps colours through a three-dimensional table read with trilinear interpolation. colorCube
 * picks the table, supplied or a two-texel identity, and turns each pixel's red, green and blue
 * into coordinates. sampleCube then blends the eight surrounding texels, using taps for each axis.
 */
#include "ReferenceColorCube.h"

#include <algorithm>
#include <cmath>

namespace IxaIspReference {

namespace {

// The two texels and the weight of the second along one axis of n texels.
struct Taps
{
    uint32_t i0;
    uint32_t i1;
    double a;
};

Taps taps(double coordinate, uint32_t n)
{
    // Texel i has its centre at (i + 0.5) / n, hence the half: with n = 2, coordinate 0.5 gives x
    // = 0.5, an even blend of texels 0 and 1.
    const double x = coordinate * n - 0.5;
    const double base = std::floor(x);
    const auto edge = [n](double i) { return static_cast<uint32_t>(std::min(std::max(i, 0.0), double(n - 1))); };
    return {edge(base), edge(base + 1.0), x - base};
}

} // namespace

Cube colorCubeOf(uint32_t n, const std::function<Pixel(const Pixel&)>& f)
{
    Cube cube;
    cube.size = n;
    // Needs n of at least 2.
    const double step = 1.0 / double(n - 1);
    // Red must vary fastest and blue slowest, to match the index that Cube::at computes.
    for (uint32_t b = 0; b < n; ++b) {
        for (uint32_t g = 0; g < n; ++g) {
            for (uint32_t r = 0; r < n; ++r) {
                cube.texels.push_back(f({r * step, g * step, b * step, 1.0}));
            }
        }
    }
    return cube;
}

Pixel sampleCube(const Cube& cube, double u, double v, double w)
{
    const Taps t[3] = {taps(u, cube.size), taps(v, cube.size), taps(w, cube.size)};
    Pixel out{0.0, 0.0, 0.0, 0.0};
    for (int corner = 0; corner < 8; ++corner) {
        double weight = 1.0;
        uint32_t index[3];
        for (int axis = 0; axis < 3; ++axis) {
            // Bit 0 of corner selects along red, bit 1 green, bit 2 blue; the eight weights sum to
            // 1.
            const bool upper = ((corner >> axis) & 1) != 0;
            weight *= upper ? t[axis].a : 1.0 - t[axis].a;
            index[axis] = upper ? t[axis].i1 : t[axis].i0;
        }
        const Pixel& texel = cube.at(index[0], index[1], index[2]);
        for (int c = 0; c < 4; ++c) {
            out[c] += weight * texel[c];
        }
    }
    return out;
}

Image colorCube(const Image& input, const ColorCubeSettings& settings)
{
    const Cube cube = settings.data.empty() ? colorCubeOf(2, [](const Pixel& p) { return p; }) : settings.data;
    const double n = cube.size;
    return mapPixels(input, [&cube, n](const Pixel& p) {
        double at[3];
        for (int c = 0; c < 3; ++c) {
            // Puts 0 and 1 on the centres of the end texels: for n = 2 they become 0.25 and 0.75.
            at[c] = (clamp(p[c], 0.0, 1.0) * (n - 1.0) + 0.5) / n;
        }
        const Pixel mapped = sampleCube(cube, at[0], at[1], at[2]);
        return clamp(Pixel{mapped[0], mapped[1], mapped[2], 1.0}, 0.0, 1.0);
    });
}

} // namespace IxaIspReference
