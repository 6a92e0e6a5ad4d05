/*
 * Copies the output width and height from the frame context into the settings on each call,
 * without needing a ticket.
 */
#include "ScalerAdapter.h"

#include "Dimensions.h"
#include "IspAdapterContext.h"
#include "SettingsPool.h"

ScalerAdapter::ScalerAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void ScalerAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    settings.set("outputWidth", int(context().outputDimensions.width));
    settings.set("outputHeight", int(context().outputDimensions.height));
}
