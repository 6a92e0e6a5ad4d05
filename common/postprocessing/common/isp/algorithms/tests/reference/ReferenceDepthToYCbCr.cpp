/*
 * Turns depth into a grey video-range image on a logarithmic scale, or passes it through when
 * disabled.
 */
#include "ReferenceDepthToYCbCr.h"

#include <algorithm>
#include <cmath>

namespace IxaIspReference {

Pixel depthToYCbCrPixel(const Pixel& depth)
{
    const double nearPlane = 50.0;
    const double farPlane = 20000.0;
    const double d = std::min(std::max(depth[0], nearPlane), farPlane);
    // The clamp above keeps this within 0..1; 1000 cm gives log2(20) / log2(400) = 0.5, so Y is
    // 125.5 / 255.
    const double e = std::log2(d / nearPlane) / std::log2(farPlane / nearPlane);
    const double y = 16.0 / 255.0 + std::min(e * (235.0 - 16.0) / 255.0, 235.0 / 255.0);
    return {y, 128.0 / 255.0, 128.0 / 255.0, 1.0};
}

Image depthToYCbCr(const Image& depth, const DepthToYCbCrSettings& settings)
{
    if (!settings.enabled) {
        return depth;
    }
    return mapPixels(depth, depthToYCbCrPixel);
}

} // namespace IxaIspReference
