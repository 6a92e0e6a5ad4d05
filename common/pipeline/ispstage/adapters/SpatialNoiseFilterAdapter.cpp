/*
 * Turns the section's strength into a threshold, and writes both settings on either path so that
 * no value from an earlier frame stays behind.
 */
#include "SpatialNoiseFilterAdapter.h"

#include "IspAdapterContext.h"
#include "NoiseFilterSections.h"
#include "SettingsPool.h"
#include "SpatialNoiseFilterTicketSection.h"

#include <algorithm>

SpatialNoiseFilterAdapter::SpatialNoiseFilterAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void SpatialNoiseFilterAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    double strength = 0.0;
    if (const auto section = filterSection<SpatialNoiseFilterTicketSection>(context().ticket)) {
        strength = std::clamp(double(section->strength), 0.0, 100.0);
    }
    // A NaN strength compares false and so leaves the filter off.
    if (strength > 0.001) {
        settings.set("enabled", true);
        // Strength 65 gives 1/1024, about 0.00098, and the upper limit of 100 gives about 0.0015.
        settings.set("threshold", float(strength / 65.0 / 1024.0));
    } else {
        settings.set("enabled", false);
        settings.set("threshold", 0.0f);
    }
}
