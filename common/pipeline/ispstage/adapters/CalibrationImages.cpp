/*
 * Turns calibration values and built-in neutral tables into images of the library's CPU context.
 * Each builder ends in hostImage, which hands format, data and flags to that context. imageOfValue
 * checks the value first and returns null when a check fails, so its callers must handle a missing
 * image. The neutral builders pass local arrays that die on return, so the image has to hold its
 * own copy.
 */
#include "CalibrationImages.h"

#include "Context_Cpu.h"
#include "Format.h"
#include "FrameLayout.h"
#include "Handle.h"
#include "Image.h"
#include "ReadableFrame.h"

#include <vector>

namespace CalibrationImages {

std::shared_ptr<IxaIsp::Image> hostImage(IxaIsp::Handle& handle, const IxaIsp::Format& format, const void* data,
                                         uint32_t flags)
{
    return handle.getContext<IxaIsp::Context_Cpu>()->createImage(format, data, flags);
}

std::shared_ptr<IxaIsp::Image> imageOfValue(IxaIsp::Handle& handle, const std::shared_ptr<ReadableFrame>& value,
                                            uint32_t dataType, uint32_t layout, uint32_t flags)
{
    if (!value) {
        return nullptr;
    }
    const FrameLayout* shape = value->layout();
    if (shape == nullptr || value->hostData() == nullptr) {
        return nullptr;
    }
    const int32_t width = shape->width;
    // A value 256 wide with height 0 becomes 256 by 1, and is then marked one-dimensional below.
    const int32_t height = shape->height == 0 ? 1 : shape->height;
    // This has to precede the casts to uint32_t, which would turn a negative side into a huge
    // size.
    if (width < 1 || width > valueSideLimit || height < 1 || height > valueSideLimit) {
        return nullptr;
    }
    IxaIsp::Format format = layout == IxaIsp::DataLayout::Planar
                                ? IxaIsp::Format::planar2d(uint32_t(width), uint32_t(height), dataType)
                                : IxaIsp::Format::packed2d(uint32_t(width), uint32_t(height), dataType);
    if (height < 2) {
        format.setDimensions(1);
    }
    // With fewer bytes than the format needs, the copy would read past the value's end; surplus
    // bytes are accepted and ignored.
    if (value->byteSize() < format.byteSize()) {
        return nullptr;
    }
    return hostImage(handle, format, value->hostData(), flags);
}

std::shared_ptr<IxaIsp::Image> identityLookup(IxaIsp::Handle& handle)
{
    const float ends[2] = {0.0f, 1.0f};
    IxaIsp::Format format = IxaIsp::Format::packed2d(2, 1, IxaIsp::DataType::R32_FLOAT);
    format.setDimensions(1);
    return hostImage(handle, format, ends);
}

std::shared_ptr<IxaIsp::Image> zeroMap(IxaIsp::Handle& handle)
{
    const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    return hostImage(handle, IxaIsp::Format::packed2d(1, 1, IxaIsp::DataType::RGBA32_FLOAT), zeros);
}

std::shared_ptr<IxaIsp::Image> neutralFixedPatternNoise(IxaIsp::Handle& handle)
{
    // Rows: gain low, offset low, border, gain high, offset high.
    const float rows[5 * 4] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0};
    return hostImage(handle, IxaIsp::Format::packed2d(1, 5, IxaIsp::DataType::RGBA32_FLOAT), rows);
}

std::shared_ptr<IxaIsp::Image> unitGainMap(IxaIsp::Handle& handle)
{
    // The cast makes the whole product a size_t: 64 * 64 cells of four channels give 16384 floats.
    const std::vector<float> ones(size_t(gainMapSize) * gainMapSize * 4, 1.0f);
    return hostImage(handle, IxaIsp::Format::packed2d(gainMapSize, gainMapSize, IxaIsp::DataType::RGBA32_FLOAT),
                     ones.data());
}

} // namespace CalibrationImages
