#include "SharpenAdapter.h"

#include "IspAdapterContext.h"
#include "NoiseFilterSections.h"
#include "SettingsPool.h"
#include "SharpenTicketSection.h"

#include <algorithm>

namespace {

double unit(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

SharpenAdapter::SharpenAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void SharpenAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    const auto section = filterSection<SharpenTicketSection>(context().ticket);
    if (!section) {
        settings.set("enabled", false);
        return;
    }
    const double suppression = section->suppression;
    const double amount = unit(section->amount / 100.0) * 2.5;
    const double radius = unit((section->radius - 1.0) * 0.5);
    const double e = unit(suppression / 10.0);

    double laplacianWeakZoneLow = 0.0;
    double laplacianWeakZoneHigh = unit(0.1 - 0.04 * e);
    double lumaWeakZoneLow = 0.025;
    double lumaWeakZoneHigh = unit(0.65 - 0.1 * e);
    double multiplier = 50.0;
    double offset = 0.025;
    double maxDeltaLow = 0.065 - 0.05 * e;
    double maxDeltaHigh = 0.09 - 0.05 * e;

    // Beyond 10 the suppression lowers the gain curve and the upper luma zone ...
    if (suppression > 10.0) {
        const double v = unit((suppression - 10.0) / 65.0);
        offset = unit(0.025 - 0.1 * v);
        multiplier = 50.0 - 40.0 * v;
        lumaWeakZoneHigh = unit(lumaWeakZoneHigh - 0.1 * v);
    }
    // ... and beyond 75 it also spares the faintest edges and the darkest tones.
    if (suppression > 75.0) {
        const double w = unit((suppression - 75.0) / 25.0);
        laplacianWeakZoneLow = unit(0.02 * w);
        lumaWeakZoneLow = 0.3 * w + 0.025;
    }
    // A stronger gain may move a pixel further.
    maxDeltaLow *= 1.0 + 0.025 * amount;
    maxDeltaHigh *= 1.0 + 0.025 * amount;

    settings.set("amount", float(amount));
    settings.set("radius", float(radius));
    settings.set("laplacianWeakZoneLow", float(laplacianWeakZoneLow));
    settings.set("laplacianWeakZoneHigh", float(laplacianWeakZoneHigh));
    settings.set("lumaWeakZoneLow", float(lumaWeakZoneLow));
    settings.set("lumaWeakZoneHigh", float(lumaWeakZoneHigh));
    settings.set("multiplier", float(multiplier));
    settings.set("offset", float(offset));
    settings.set("maxDeltaLow", float(maxDeltaLow));
    settings.set("maxDeltaHigh", float(maxDeltaHigh));
    // A NaN amount compares false here too and so switches the sharpening off.
    if (!(amount >= 0.0001)) {
        settings.set("enabled", false);
    }
}
