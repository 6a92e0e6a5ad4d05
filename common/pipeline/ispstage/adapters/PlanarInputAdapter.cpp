/*
 * Refreshes the bit depth from the input dimensions, but only where the pool already has the key,
 * so the setting is not added to other stages.
 */
#include "PlanarInputAdapter.h"

#include "Dimensions.h"
#include "IspAdapterContext.h"
#include "SettingsPool.h"

namespace {
const char* const BitDepthKey = "inputBitDepth";
} // namespace

PlanarInputAdapter::PlanarInputAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void PlanarInputAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    if (settings.hasValue(BitDepthKey)) {
        settings.set(BitDepthKey, int(context().inputDimensions.bitDepth));
    }
}
