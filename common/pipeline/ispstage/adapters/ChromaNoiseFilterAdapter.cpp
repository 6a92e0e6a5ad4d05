/*
 * Turns one strength value from the frame's section into the filter's whole group of settings. The
 * strength is clamped to 0 to 100 and bent by a square root; the sigmas and the first threshold
 * rise with the result, while the second and third thresholds fall. Without a section, or at
 * negligible strength, the filter is written as off with zeros and a window of 3.
 */
#include "ChromaNoiseFilterAdapter.h"

#include "ChromaNoiseFilterTicketSection.h"
#include "IspAdapterContext.h"
#include "NoiseFilterSections.h"
#include "SettingsPool.h"

#include <algorithm>
#include <cmath>

namespace {

// The filter has windows of 3, 5, 7 and 9; a half-size beyond 4 gets the largest.
int windowFor(int halfSize)
{
    for (const int window : {3, 5, 7, 9}) {
        // The 64-bit product keeps a huge half-size from overflowing. A half-size of 3 needs 7 and
        // gets 7; zero or a negative one gets 3.
        if (window >= 2LL * halfSize + 1) {
            return window;
        }
    }
    return 9;
}

} // namespace

ChromaNoiseFilterAdapter::ChromaNoiseFilterAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void ChromaNoiseFilterAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    bool enabled = false;
    int radius = 3;
    double sigmaColor = 0.0;
    double sigmaSpatial = 0.0;
    double sigmaBlur = 0.0;
    double threshold1 = 0.0;
    double threshold2 = 0.0;
    double threshold3 = 0.0;

    if (const auto section = filterSection<ChromaNoiseFilterTicketSection>(context().ticket)) {
        // A NaN strength compares false with everything and so leaves the filter off.
        const double strength = std::clamp(double(section->strength), 0.0, 100.0);
        if (strength > 0.01) {
            enabled = true;
            radius = windowFor(section->radius);
            // Strength 25 gives d = 50 and l = 0.707, hence a spatial sigma of 0.625 and a blur
            // sigma of 25.
            const double d = std::sqrt(strength / 100.0) * 100.0;
            const double l = std::sqrt(d / 100.0);
            // The thresholds are in steps of a 10-bit signal.
            sigmaColor = d * 0.425 / 1023.0;
            threshold1 = sigmaColor;
            sigmaSpatial = d * 0.0125;
            sigmaBlur = d * 0.5;
            // At strength 100, l is 1 and these two end at 256/1023 and 192/1023.
            threshold2 = (1024.0 - 768.0 * l) / 1023.0;
            threshold3 = (1024.0 - 832.0 * l) / 1023.0;
        }
    }

    settings.set("enabled", enabled);
    settings.set("sigma_color", float(sigmaColor));
    settings.set("sigma_spatial", float(sigmaSpatial));
    settings.set("sigma_blur", float(sigmaBlur));
    settings.set("threshold1", float(threshold1));
    settings.set("threshold2", float(threshold2));
    settings.set("threshold3", float(threshold3));
    settings.set("radius", radius);
}
