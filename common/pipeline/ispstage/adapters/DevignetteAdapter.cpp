/*
 * Expresses the lens centre as a fraction of a fixed 2048 reference, whatever the frame's size: a
 * coordinate of 1024 becomes 0.5.
 */
#include "DevignetteAdapter.h"

#include "LensCentre.h"
#include "SettingsPool.h"

DevignetteAdapter::DevignetteAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void DevignetteAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    const LensCentre centre = LensCentre::of(context());
    settings.set("centerX", centre.x / 2048.0f);
    settings.set("centerY", centre.y / 2048.0f);
}
