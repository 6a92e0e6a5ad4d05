#include "IspAdapterContext.h"

#include "Exception.h"

IspAdapterContext::IspAdapterContext(CalibrationDatabase* calibrationDatabase)
    : calibrationDatabase(calibrationDatabase)
{
}

namespace {

// Layout code of the one-channel frames that the factory makes without a named layout.
constexpr int32_t PackedSingleChannel = 8;

uint32_t dataKindOf(const Dimensions& dimensions)
{
    const bool isImage = dimensions.image != 0;
    switch (dimensions.sampleType) {
    case Dimensions::UInt:
    case Dimensions::Int: {
        const bool isSigned = dimensions.sampleType == Dimensions::Int;
        if (!isImage || dimensions.unnormalized == 1) {
            return isSigned ? IxaIsp::DataKind::SIGNED : IxaIsp::DataKind::UNSIGNED;
        }
        // An image reads integer samples normalised unless it says otherwise.
        if (dimensions.unnormalized == 0) {
            return isSigned ? IxaIsp::DataKind::SNORM : IxaIsp::DataKind::UNORM;
        }
        return IxaIsp::DataKind::None;
    }
    case Dimensions::Float:
        return IxaIsp::DataKind::FLOAT;
    default:
        return IxaIsp::DataKind::None;
    }
}

uint32_t layoutOf(int32_t layout)
{
    switch (layout) {
    case Dimensions::Planar:
    case Dimensions::BayerRGGB:
    case Dimensions::BayerGBRG:
    case Dimensions::BayerGRBG:
    case Dimensions::PlanarYUV:
    case Dimensions::PlanarYUV420:
    case Dimensions::BayerRGB:
        return IxaIsp::DataLayout::Planar;
    case Dimensions::Packed:
    case PackedSingleChannel:
        return IxaIsp::DataLayout::Packed;
    default:
        return IxaIsp::DataLayout::Unknown;
    }
}

} // namespace

uint32_t dataTypeOf(const Dimensions& dimensions)
{
    const uint32_t kind = dataKindOf(dimensions);
    // Three 10-bit channels packed in one 32-bit word reach us as a one-channel image.
    if (dimensions.containerBits == 32 && dimensions.channels == 1 && dimensions.bitDepth == 10 &&
        dimensions.image != 0) {
        return IxaIsp::findDataType(3, 10, kind);
    }
    // Negative counts become values no data type has, so the lookup fails for them.
    return IxaIsp::findDataType(static_cast<uint32_t>(dimensions.channels),
                                static_cast<uint32_t>(dimensions.containerBits), kind);
}

IxaIsp::Format formatOf(const Dimensions& dimensions)
{
    if (dimensions.width < 0 || dimensions.height < 0) {
        throw IxaIsp::Exceptions::InvalidArg("Invalid frame size %dx%d", int(dimensions.width), int(dimensions.height));
    }
    const uint32_t strides[4] = {0, 0, 0, 0};
    return IxaIsp::Format(static_cast<uint32_t>(dimensions.width), static_cast<uint32_t>(dimensions.height), 1, strides,
                          0, dataTypeOf(dimensions), layoutOf(dimensions.layout));
}
