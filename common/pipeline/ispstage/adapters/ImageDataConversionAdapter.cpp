/*
 * Sets the output format of one named instance from the output dimensions; other instances, and
 * outputs whose image field is zero, keep the setting they have.
 */
#include "ImageDataConversionAdapter.h"

#include "Dimensions.h"
#include "IspAdapterContext.h"
#include "SettingsPool.h"

ImageDataConversionAdapter::ImageDataConversionAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void ImageDataConversionAdapter::apply(const std::string& instanceName, IxaIsp::SettingsPool& settings)
{
    if (instanceName == "ConvertImageOutput" && context().outputDimensions.image != 0) {
        settings.set("outputFormat", int(dataTypeOf(context().outputDimensions)));
    }
}
