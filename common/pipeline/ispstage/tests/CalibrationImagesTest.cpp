/*
 * Checks when a calibration value held in host memory becomes an image and when the conversion
 * returns null instead. A stub frame lets the claimed size and the real byte count disagree. A
 * table runs such frames through as packed single floats, followed by a null frame and a planar
 * four-channel map that is slightly too short.
 */
#include "CalibrationImages.h"

#include "Dimensions.h"
#include "Format.h"
#include "FrameLayout.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_Cpu.h"
#include "ItemFactory.h"
#include "ReadableFrame.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A calibration value as a store could hand it over after reading a damaged package: a layout
// that claims one size and host bytes of another.
class ValueFrame : public ReadableFrame
{
public:
    // The byte count is rounded down to whole floats. 4095 bytes give 1023 floats, so byteSize()
    // reports 4092.
    ValueFrame(int32_t width, int32_t height, size_t bytes)
        : data(bytes / sizeof(float), 0.5f)
    {
        shape.width = width;
        shape.height = height;
        // data() of an empty vector need not be null, so the null is set by hand. Otherwise the
        // pointer aims into data, which must not be resized afterwards.
        shape.hostData = data.empty() ? nullptr : data.data();
    }
    const FrameLayout* layout() override { return &shape; }
    Ticket& ticket() override { return frameTicket; }
    void readDone() override {}
    void* hostData() override { return shape.hostData; }
    bool hasPinnedHostMemory() const override { return false; }
    size_t byteSize() const override { return data.size() * sizeof(float); }
    size_t planeByteSize() const override { return byteSize(); }
    const char* name() const override { return "value"; }
    cl_mem deviceMemory() const override { return nullptr; }
    int width() const override { return shape.width; }
    int height() const override { return shape.height; }
    const Dimensions& dimensions() const override { return frameDimensions; }
    FrameEvents* events() const override { return nullptr; }

    std::vector<float> data;
    FrameLayout shape;
    Ticket frameTicket;
    Dimensions frameDimensions;
};

TEST(CalibrationImages, ValuesWhoseSizeDoesNotMatchTheirBytesMakeNoImage)
{
    const std::shared_ptr<IxaIsp::Handle> handle = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
    struct Case
    {
        const char* what;
        int32_t width, height;
        size_t bytes;
        bool made;
    };
    // A row of the table needs width x rows x 4 bytes: 16 x 2 takes 128 of the 4096, while 1024 x
    // 2 would take 8192. The zero and negative widths come with plenty of bytes, so the size
    // itself has to be refused.
    const Case cases[] = {
        {"a one-row table", 1024, 1, 4096, true},
        {"height 0 counts as one row", 1024, 0, 4096, true},
        {"more bytes than needed", 16, 2, 4096, true},
        {"a byte short", 1024, 1, 4095, false},
        {"a row more than the bytes", 1024, 2, 4096, false},
        {"negative width", -4, 1, 4096, false},
        {"zero width", 0, 1, 4096, false},
        {"beyond the side limit", 1 << 20, 1, 4096, false},
        {"no host data", 4, 1, 0, false},
    };
    for (const Case& c : cases) {
        auto value = std::make_shared<ValueFrame>(c.width, c.height, c.bytes);
        const std::shared_ptr<IxaIsp::Image> image =
            CalibrationImages::imageOfValue(*handle, value, IxaIsp::DataType::R32_FLOAT, IxaIsp::DataLayout::Packed);
        EXPECT_EQ(bool(image), c.made) << c.what;
        if (image) {
            EXPECT_EQ(image->getWidth(), uint32_t(c.width));
            const float* copied =
                reinterpret_cast<const float*>(image->getContext<IxaIsp::ImageContext_Cpu>()->getData());
            // The frame is filled with 0.5, so finding it here shows that the host bytes reached
            // the image.
            EXPECT_EQ(copied[0], 0.5f);
        }
    }
    EXPECT_FALSE(
        CalibrationImages::imageOfValue(*handle, nullptr, IxaIsp::DataType::R32_FLOAT, IxaIsp::DataLayout::Packed));
    // Four-plane maps need four floats a texel.
    auto map = std::make_shared<ValueFrame>(4, 4, 4 * 4 * 4 * sizeof(float) - 4);
    // The map needs 4 x 4 x 4 floats, or 256 bytes, and has 252. A check that counted one float a
    // texel would ask for only 64 and let it through.
    EXPECT_FALSE(
        CalibrationImages::imageOfValue(*handle, map, IxaIsp::DataType::RGBA32_FLOAT, IxaIsp::DataLayout::Planar));
}

} // namespace
