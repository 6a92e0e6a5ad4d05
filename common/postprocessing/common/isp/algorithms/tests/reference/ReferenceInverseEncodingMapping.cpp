/*
 * Passes every channel value through a one-row lookup table with linear interpolation.
 */
#include "ReferenceInverseEncodingMapping.h"

namespace IxaIspReference {

double inverseEncodingMappingValue(double value, const Image& lookup)
{
    const double n = lookup.width;
    // Maps value 0 to the first texel's centre and 1 to the last's: with n = 5, 0.25 gives
    // coordinate 0.3, which is entry 1 exactly.
    return clamp01(sampleLinear1d(lookup, (value * (n - 1.0) + 0.5) / n, 0));
}

Image inverseEncodingMapping(const Image& input, const InverseEncodingMappingSettings& settings)
{
    if (settings.lookup.width == 0) {
        return input;
    }
    Image output = input;
    for (double& value : output.values) {
        value = inverseEncodingMappingValue(value, settings.lookup);
    }
    return output;
}

} // namespace IxaIspReference
