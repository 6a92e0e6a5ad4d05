#include "ReferenceColorCube.h"

namespace IxaIspReference {

Image colorCubeOf(uint32_t n, const std::function<Pixel(const Pixel&)>& f)
{
    Image cube(n, n, n, 4);
    for (uint32_t b = 0; b < n; ++b) {
        for (uint32_t g = 0; g < n; ++g) {
            for (uint32_t r = 0; r < n; ++r) {
                const double step = 1.0 / double(n - 1);
                const Pixel value = f({r * step, g * step, b * step, 1.0});
                for (uint32_t c = 0; c < 4; ++c) {
                    cube.at(r, g, b, c) = value[c];
                }
            }
        }
    }
    return cube;
}

Image colorCube(const Image& input, const ColorCubeSettings& settings)
{
    const Image cube = settings.data.empty() ? colorCubeOf(2, [](const Pixel& p) { return p; }) : settings.data;
    return mapPixels(input, [&cube](const Pixel& p) {
        Pixel at{0.0, 0.0, 0.0, 0.0};
        const double size[3] = {double(cube.width), double(cube.height), double(cube.depth)};
        for (int c = 0; c < 3; ++c) {
            at[c] = (clamp(p[c], 0.0, 1.0) * (size[c] - 1.0) + 0.5) / size[c];
        }
        const Pixel mapped = sampleLinear(cube, at[0], at[1], at[2]);
        return clamp(Pixel{mapped[0], mapped[1], mapped[2], 1.0}, 0.0, 1.0);
    });
}

} // namespace IxaIspReference
