/*
 * Drives the ISP stage adapters directly and checks the settings they write into a pool. A test
 * builds its adapter on the fixture's context, then sets the context's frame dimensions or the
 * ticket, makes a new pool and calls apply with a stage instance name. Because the adapter exists
 * before those values are set, the tests hold it to reading them at apply time and not at
 * construction.
 */
#include "AdapterTestSupport.h"

#include "DataConversionAdapter.h"
#include "Dimensions.h"
#include "Format.h"
#include "ImageDataConversionAdapter.h"
#include "ScalerAdapter.h"
#include "TemporalDenoiserTicketSection.h"
#include "TemporalNoiseFilterAdapter.h"

using namespace IspStageTest;

namespace {

class ConversionAdapters : public AdapterFixture
{
protected:
    // The container follows from the depth: up to 8 bits sit in 8, anything deeper in 16, so the
    // 10-bit input frames below get a 16-bit container.
    static Dimensions frame(int width, int height, int channels, int layout, int bits, int image)
    {
        Dimensions d;
        d.width = width;
        d.height = height;
        d.channels = channels;
        d.layout = layout;
        d.sampleType = Dimensions::UInt;
        d.image = image;
        d.containerBits = bits <= 8 ? 8 : 16;
        d.bitDepth = bits;
        return d;
    }
};

TEST_F(ConversionAdapters, InputConversionGoesToHalfFloatOfTheChannelCount)
{
    DataConversionAdapter adapter(context);
    const std::pair<int, uint32_t> cases[] = {
        {1, IxaIsp::DataType::R16_FLOAT}, {3, IxaIsp::DataType::RGB16_FLOAT}, {4, IxaIsp::DataType::RGBA16_FLOAT}};
    // One adapter serves all three channel counts, but each round gets a new pool, so a value left
    // by the previous count cannot satisfy the checks.
    for (const auto& [channels, type] : cases) {
        context.inputDimensions = frame(64, 32, channels, Dimensions::BayerRGB, 10, 0);
        auto pool = newPool();
        adapter.apply("ConvertInput", *pool);
        EXPECT_EQ(pool->getInt("inputBitDepth"), 10);
        EXPECT_EQ(uint32_t(pool->getInt("outputFormat")), type) << channels;
        EXPECT_EQ(pool->getInt("outputLayout"), 2);
    }
    // Five channels is outside the counts mapped above, and the adapter has to throw instead of
    // settling for a near type.
    context.inputDimensions = frame(64, 32, 5, Dimensions::Planar, 10, 0);
    auto pool = newPool();
    EXPECT_THROW(adapter.apply("ConvertInput", *pool), IxaIsp::Exceptions::NotFound);
}

TEST_F(ConversionAdapters, OutputConversionFollowsTheOutputFrame)
{
    DataConversionAdapter data(context);
    ImageDataConversionAdapter image(context);
    // A packed RGBA8 buffer: the buffer flag, packed, conversion on; the fused stage writes nothing.
    context.outputDimensions = frame(32, 16, 4, Dimensions::Packed, 8, 0);
    auto buffer = newPool();
    data.apply("ConvertOutput", *buffer);
    image.apply("ConvertImageOutput", *buffer);
    EXPECT_EQ(uint32_t(buffer->getInt("outputFormat")), IxaIsp::DataType::RGBA8_UNSIGNED);
    EXPECT_EQ(buffer->getInt("outputFlags"), 256);
    EXPECT_EQ(buffer->getInt("outputLayout"), 2);
    EXPECT_EQ(buffer->getInt("outputBitDepth"), 8);
    // Checked with contains because a stored false would mean the fused stage had written to the
    // pool, as it does for the image below.
    EXPECT_FALSE(buffer->contains("enabled"));
    // An OpenCL image: the conversion is off and the fused stage writes the image's type.
    context.outputDimensions = frame(32, 16, 4, Dimensions::Planar, 8, 1);
    auto target = newPool();
    data.apply("ConvertOutput", *target);
    image.apply("ConvertImageOutput", *target);
    EXPECT_EQ(target->getInt("outputFlags"), 0);
    EXPECT_EQ(target->getInt("outputLayout"), 1);
    EXPECT_FALSE(target->getBool("enabled"));
    EXPECT_EQ(uint32_t(target->getInt("outputFormat")), IxaIsp::DataType::RGBA8_UNORM);
    // Other instance names are left alone.
    auto other = newPool();
    // Names must match exactly: the first differs from the data adapter's own in the case of one
    // letter, and the second is the data adapter's name handed to the image adapter.
    data.apply("convertOutput", *other);
    image.apply("ConvertOutput", *other);
    EXPECT_EQ(other->size(), 0u);
}

TEST_F(ConversionAdapters, ScalerTakesTheOutputSize)
{
    ScalerAdapter scaler(context);
    context.outputDimensions = frame(1920, 1080, 4, Dimensions::Packed, 8, 0);
    auto pool = newPool();
    scaler.apply("Scaler", *pool);
    EXPECT_EQ(pool->getInt("outputWidth"), 1920);
    EXPECT_EQ(pool->getInt("outputHeight"), 1080);
}

TEST_F(ConversionAdapters, TemporalFilterByInputKindAndSection)
{
    TemporalNoiseFilterAdapter adapter(context);
    struct Case
    {
        InputKind kind;
        bool section;
        float strength;
        float sigma;
        int frames;
    };
    // A section's strength overrides the default of the input kind: strength 8.0 takes Dpx from
    // sigma 0 and one frame to sigma 2.0 and ten frames, while strength 0 gives sigma 0 and a
    // single frame.
    const Case cases[] = {
        {InputKind::MovPreview, false, 0, 10.0f, 10}, // the live kinds denoise on the defaults
        {InputKind::Mov, false, 0, 10.0f, 10},        {InputKind::Dpx, false, 0, 0.0f, 1},
        {InputKind::Dpx, true, 8.0f, 2.0f, 10},       {InputKind::MovQuarterPreview, true, 0.0f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        ticket.inputKind = c.kind;
        // The ticket outlives the round, so without this the Dpx section of strength 8.0 would
        // still be on it when the last row adds its own.
        ticket.sections.clear();
        if (c.section) {
            auto section = std::make_shared<TemporalDenoiserTicketSection>();
            section->strength = c.strength;
            ticket.addSection(section);
        }
        auto pool = newPool();
        adapter.apply("TemporalNoiseFilter", *pool);
        EXPECT_FLOAT_EQ(pool->getFloat("sigma"), c.sigma) << int(c.kind) << c.section;
        EXPECT_EQ(pool->getInt("frameCount"), c.frames) << int(c.kind) << c.section;
    }
}

} // namespace
