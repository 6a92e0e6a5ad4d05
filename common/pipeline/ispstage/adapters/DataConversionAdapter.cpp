/*
 * Serves two conversion instances through one method, told apart by the instance name; another
 * name gets no settings. The input side is described by the input frame's channel count and bit
 * depth, the output side by the output frame's own format.
 */
#include "DataConversionAdapter.h"

#include "Dimensions.h"
#include "Format.h"
#include "IspAdapterContext.h"
#include "SettingsPool.h"

namespace {
constexpr int BufferFlag = 256;
constexpr int32_t PackedSingleChannel = 8;
} // namespace

DataConversionAdapter::DataConversionAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void DataConversionAdapter::apply(const std::string& instanceName, IxaIsp::SettingsPool& settings)
{
    if (instanceName == "ConvertInput") {
        const Dimensions& input = context().inputDimensions;
        settings.set("inputBitDepth", int(input.bitDepth));
        // The type is chosen by channel count at 16 bits per channel, so one- and three-channel
        // frames each ask for their own half-float type.
        settings.set("outputFormat", int(IxaIsp::findDataType(uint32_t(input.channels), 16, IxaIsp::DataKind::FLOAT)));
        settings.set("outputLayout", int(IxaIsp::DataLayout::Packed));
        return;
    }
    if (instanceName == "ConvertOutput") {
        const Dimensions& output = context().outputDimensions;
        const bool isImage = output.image != 0;
        settings.set("outputFormat", int(dataTypeOf(output)));
        settings.set("outputFlags", isImage ? 0 : BufferFlag);
        // A layout that matches neither branch below is passed on as Unknown.
        int layout = IxaIsp::DataLayout::Unknown;
        if (output.layout == Dimensions::Packed || output.layout == PackedSingleChannel) {
            layout = IxaIsp::DataLayout::Packed;
        } else if (output.layout >= Dimensions::Planar && output.layout <= Dimensions::BayerRGB) {
            // This range test depends on the order of the Dimensions layouts: whatever is numbered
            // from Planar to BayerRGB counts as planar.
            layout = IxaIsp::DataLayout::Planar;
        }
        settings.set("outputLayout", layout);
        settings.set("outputBitDepth", int(output.bitDepth));
        if (isImage) {
            settings.set("enabled", false);
        }
    }
}
