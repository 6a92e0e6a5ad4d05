/*
 * Converts the lens values into the projection's units: the centre becomes a fraction of a 2048
 * reference and the angles become radians. The output size is passed on in pixels.
 */
#include "DewarpAdapter.h"

#include "Dimensions.h"
#include "IspAdapterContext.h"
#include "LensValues.h"
#include "SettingsPool.h"

namespace {

constexpr double ReferenceSize = 2048.0;
constexpr double Pi = 3.14159265358979323846;

} // namespace

DewarpAdapter::DewarpAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void DewarpAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    // Without lens values only the off switch is written; the projection settings are left as they
    // are.
    const std::optional<LensValues> lens = LensValues::of(context());
    if (!lens) {
        settings.set("enabled", false);
        return;
    }
    settings.set("centerX", float(double(lens->cx) / ReferenceSize));
    settings.set("centerY", float(double(lens->cy) / ReferenceSize));
    // The camera counts roll the other way round from the projection.
    settings.set("roll", float(-double(lens->roll) * Pi / 180.0));
    settings.set("fov", float(double(lens->fieldOfView) * Pi / 180.0));
    settings.set("outputWidth", int(context().outputDimensions.width));
    settings.set("outputHeight", int(context().outputDimensions.height));
}
