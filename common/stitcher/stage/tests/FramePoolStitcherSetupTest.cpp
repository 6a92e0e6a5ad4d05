// The stage's frame formats, its set-up on the device, its overlay and its tear-down.
#include "StitcherStageSupport.h"

#include "Datastorage.h"
#include "MessageCapture.h"
#include "StitcherException.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

using namespace stitcherstage;

// One row of a mode table: the mode to set on the stage and the record values it must give. Rows
// are initialised by position, so a change in the field order has to be carried through both
// tables below.
struct FormatCase
{
    int mode;
    int32_t sampleType;
    int32_t bitDepth;
    int32_t channels;
    int32_t containerBits;
    int32_t image;
};

// Checks are non-fatal, so one run lists each field that differs for a mode. The packed layout is
// not a table column because it is expected for every row.
void expectFormat(const Dimensions& d, const FormatCase& c, int width, int height)
{
    EXPECT_EQ(d.width, width) << "mode " << c.mode;
    EXPECT_EQ(d.height, height) << "mode " << c.mode;
    EXPECT_EQ(d.layout, Dimensions::Packed) << "mode " << c.mode;
    EXPECT_EQ(d.sampleType, c.sampleType) << "mode " << c.mode;
    EXPECT_EQ(d.bitDepth, c.bitDepth) << "mode " << c.mode;
    EXPECT_EQ(d.channels, c.channels) << "mode " << c.mode;
    EXPECT_EQ(d.containerBits, c.containerBits) << "mode " << c.mode;
    EXPECT_EQ(d.image, c.image) << "mode " << c.mode;
    // The fields the tables leave alone keep a fresh record's values.
    const Dimensions fresh;
    EXPECT_EQ(d.unnormalized, fresh.unnormalized);
    EXPECT_EQ(d.subframed, fresh.subframed);
    EXPECT_EQ(d.xOffset, fresh.xOffset);
    EXPECT_EQ(d.yOffset, fresh.yOffset);
}

TEST(FramePoolStitcherFormats, OutputAndInputFramesFollowTheirModeTables)
{
    FramePoolStitcher stage;
    EXPECT_EQ(stage.name, "FramePoolStitcher");
    // Modes -1 and 7 repeat the row of mode 0: an unknown mode gives 16-bit, three-channel frames
    // instead of an error. In the float rows the bit depth is 1, and the container width tells
    // half floats (16) from full ones (32).
    const FormatCase outputs[] = {
        {0, Dimensions::UInt, 16, 3, 16, 0},  {1, Dimensions::UInt, 8, 4, 8, 0},   {2, Dimensions::Float, 1, 4, 16, 1},
        {-1, Dimensions::UInt, 16, 3, 16, 0}, {7, Dimensions::UInt, 16, 3, 16, 0},
    };
    // A stage at its initial values delivers 3840 x 2160 frames.
    expectFormat(stage.outputDimensions(), outputs[0], 3840, 2160);
    stage.outputWidth = 64;
    stage.outputHeight = 32;
    for (const FormatCase& c : outputs) {
        stage.outputMode = c.mode;
        expectFormat(stage.outputDimensions(), c, 64, 32);
    }
    // Input frames are expected at 2048 x 2048 in each mode although the stage was just set to 64
    // x 32, so the output size must not leak into them. Mode 4 lies past the table and again gives
    // the row of mode 0.
    const FormatCase inputs[] = {
        {0, Dimensions::UInt, 16, 3, 16, 0}, {1, Dimensions::Float, 1, 3, 32, 0}, {2, Dimensions::Float, 1, 4, 16, 1},
        {3, Dimensions::UInt, 10, 1, 32, 1}, {4, Dimensions::UInt, 16, 3, 16, 0},
    };
    for (const FormatCase& c : inputs) {
        stage.inputMode = c.mode;
        expectFormat(stage.inputDimensions(), c, 2048, 2048);
    }
    // Without a set-up there is no kernel set to choose from.
    EXPECT_EQ(stage.outputConversionKernel(), nullptr);
    EXPECT_EQ(stage.inputConversionKernel(), nullptr);
}

// A stage set up on the test's thread, as its own thread would.
struct SetUpStage
{
    // A finished constructor does not mean a usable stage: init() also returns true when the
    // set-up failed, so each test has to check `failed` before it touches the engine.
    explicit SetUpStage(const std::string& options = std::string(), int width = 64, int height = 32)
    {
        stage.outputWidth = width;
        stage.outputHeight = height;
        stage.options = options;
        // Has to be the non-fatal form: a fatal assertion returns from the enclosing function and
        // does not compile in a constructor.
        EXPECT_TRUE(stage.init());
    }
    FramePoolStitcher stage;
};

TEST(FramePoolStitcherSetup, WritesItsSettingsAndMakesTheEngine)
{
    REQUIRE_OPENCL();
    SetUpStage s;
    FramePoolStitcher& stage = s.stage;
    ASSERT_FALSE(stage.failed);
    const StitcherParameters& p = *stage.parameters;
    EXPECT_TRUE(p.debug);
    EXPECT_FALSE(p.useContextDevices);
    EXPECT_EQ(p.panoramaOutputWidth, 64u);
    EXPECT_EQ(p.panoramaOutputHeight, 32u);
    EXPECT_TRUE(p.upscaleFlows);
    EXPECT_EQ(p.upscaleFlowsBfIterations, 2);
    EXPECT_TRUE(p.bfPyramidLevel);
    EXPECT_EQ(p.bfPyramidLevelIterations, 2);
    EXPECT_TRUE(p.seamAreaMasks && p.changeAreaBasedLogic && p.flowBackground);
    // The storage keys count from 1 (d1 to d8), while the image list further down is indexed from
    // 0.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_FLOAT_EQ(stage.dataStorage->value(QStringLiteral("d%1").arg(i)).toFloat(), 1980.0f) << i;
    }
    // Only the radial cameras without per-camera output: four images, four empty entries.
    EXPECT_EQ(stage.cameraCount, 4);
    // Fatal, because the loop below indexes eight entries. The list keeps its full length even
    // when four cameras are in use; code walking it must expect null entries.
    ASSERT_EQ(stage.inputImages.size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(stage.inputImages[i] != nullptr, i < 4) << i;
    }
    ASSERT_NE(stage.flowFilter, nullptr);
    EXPECT_EQ(stage.flowFilter->window.size(), size_t(FlowFilter::windowSize));
    EXPECT_EQ(stage.overlayImage, nullptr);
    EXPECT_EQ(stage.frameNumber, 1);

    // The conversion kernels follow the current modes.
    const Kernels* main = stage.gpus.kernels.first();
    // Both modes are read at the time of the call, so the test can change them after init()
    // without a new set-up. Output mode 2 appears twice because there the render mode decides: 1
    // selects the plain float copy, 0 the one that reorders the channels.
    struct KernelCase
    {
        int outputMode;
        int renderMode;
        cl_kernel expected;
    };
    const KernelCase outputs[] = {
        {1, 0, main->convertImageFormatFLOATtoPACKED_RGBA_UCHARKernel},
        {2, 1, main->convertImageFormatFLOATtoFLOATKernel},
        {2, 0, main->convertImageFormatFLOATBGRAtoFLOATRGBAKernel},
        {0, 1, main->convertImageFormatFLOATtoPACKED_RGB_SHORTKernel},
    };
    for (const KernelCase& c : outputs) {
        stage.outputMode = c.outputMode;
        stage.renderMode = c.renderMode;
        EXPECT_EQ(stage.outputConversionKernel(), c.expected) << c.outputMode << " " << c.renderMode;
    }
    // Modes 2 and 3 share one kernel although their frame formats differ.
    const std::pair<int, cl_kernel> inputs[] = {
        {0, main->convertImageFormatPACKED_RGB_SHORTtoFLOATKernel},
        {1, main->convertImageFormatPACKED_RGB_FLOATtoFLOATKernel},
        {2, main->convertImageFormatFLOATBGRAtoFLOATRGBAKernel},
        {3, main->convertImageFormatFLOATBGRAtoFLOATRGBAKernel},
    };
    for (const auto& c : inputs) {
        stage.inputMode = c.first;
        EXPECT_EQ(stage.inputConversionKernel(), c.second) << c.first;
    }
}

TEST(FramePoolStitcherSetup, SettingsAreWrittenBeforeTheOptionsAreParsed)
{
    REQUIRE_OPENCL();
    FramePoolStitcher stage;
    stage.outputWidth = 8192;
    stage.outputHeight = 16;
    stage.renderMode = 1;
    stage.outputCameraImages = true;
    stage.monoscopicPolarAreas = true;
    // Contradicts what render mode 1 sets for the seam area masks. If the options were parsed
    // first, the setting would overwrite this one and the masks would end up off.
    stage.options = "-smoothseams 0 -seamareamasks 1";
    MessageCapture messages;
    stage.init();
    ASSERT_FALSE(stage.failed);
    const StitcherParameters& p = *stage.parameters;
    // The depth render switched the three off; an option switched one on again.
    EXPECT_TRUE(p.seamAreaMasks);
    EXPECT_FALSE(p.changeAreaBasedLogic);
    EXPECT_FALSE(p.flowBackground);
    // Asking for the camera images brings in all eight cameras, so here no entry of the image list
    // may be null.
    EXPECT_EQ(p.allcams, 1);
    EXPECT_TRUE(p.saveConvertedImages);
    EXPECT_EQ(stage.cameraCount, 8);
    for (cl_mem image : stage.inputImages) {
        EXPECT_NE(image, nullptr);
    }
    // Polar areas without smooth seams.
    EXPECT_EQ(p.topStitchOption, 0);
    // The bottom limits mirror the top ones about the middle: 1 - 0.15 = 0.85 and 1 - 0.1 = 0.9.
    EXPECT_FLOAT_EQ(p.topStripBlendHigh, 0.1f);
    EXPECT_FLOAT_EQ(p.topStripBlendLow, 0.15f);
    EXPECT_FLOAT_EQ(p.bottomStripBlendHigh, 0.85f);
    EXPECT_FLOAT_EQ(p.bottomStripBlendLow, 0.9f);
    // Twice the width of 4096: twice the bad-pixel spread, default and maximum.
    EXPECT_TRUE(messages.contains(QStringLiteral("Scaling bad pixel filtering values by:  2")));
    // Untouched parameters serve as the reference, so the checks follow a change of the defaults.
    // The threshold is compared unscaled: the width factor applies to spread and maximum alone.
    const StitcherParameters defaults;
    EXPECT_FLOAT_EQ(p.badPixelFilterSpread, 2.0f * defaults.badPixelFilterSpread);
    EXPECT_FLOAT_EQ(p.badPixelFilterMax, 2.0f * defaults.badPixelFilterMax);
    EXPECT_FLOAT_EQ(p.badPixelFilterThreshold, defaults.badPixelFilterThreshold);
}

struct FailureCase
{
    const char* options;
    bool fails;
};

TEST(FramePoolStitcherSetup, BadOptionsLeaveTheStageFailedWithCodeOne)
{
    REQUIRE_OPENCL();
    const FailureCase cases[] = {
        {"-maxgpus x", true},
        {"-seamlocations -100 -80 80 100", true},
        {"-convergence 1 1 1", true},
        {"-upscaleflows 11", true},
        // Two blanks keep an empty token between them, which is no number.
        {"-maxgpus  1", true},
        {"-maxgpus 0", false},
    };
    for (const FailureCase& c : cases) {
        // Made anew for each case, so that a message from one failure cannot satisfy the next. The
        // accepted option must leave no such message.
        MessageCapture messages;
        FramePoolStitcher stage;
        stage.outputWidth = 64;
        stage.outputHeight = 32;
        stage.options = c.options;
        EXPECT_TRUE(stage.init()) << c.options;
        EXPECT_EQ(stage.failed, c.fails) << c.options;
        EXPECT_EQ(messages.contains(QStringLiteral("StitcherException!  1")), c.fails) << c.options;
    }
}

// The overlay image as floats, channel by channel.
std::vector<float> overlayFloats(FramePoolStitcher& stage, size_t width, size_t height)
{
    Kernels* main = stage.gpus.kernels.first();
    // Going through a float image makes the read-back independent of the format the overlay is
    // stored in. The caller must have checked that the overlay exists and must pass its real size.
    const cl_image_format floats{CL_RGBA, CL_FLOAT};
    cl_mem copy = ResourceManager::createImage2D(main->context, CL_MEM_READ_WRITE, &floats, width, height, 0, nullptr,
                                                 nullptr, "overlayFloats");
    const size_t size[2] = {width, height};
    main->convertImage(main->convertImageFormatFLOATtoFLOATKernel, size, stage.overlayImage, copy, 0);
    main->finish();
    std::vector<float> values(width * height * 4);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    // The blocking read fills the vector before the call returns, so the copy can be released
    // straight after. A row pitch of 0 means tightly packed rows, which is what the vector's size
    // assumes.
    clEnqueueReadImage(main->queues[0], copy, CL_TRUE, origin, region, 0, 0, values.data(), 0, nullptr, nullptr);
    ResourceManager::releaseMemObject(copy);
    return values;
}

size_t imageWidth(cl_mem image)
{
    // Stays 0 if the query writes nothing, and 0 matches no size expected here.
    size_t value = 0;
    clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof(value), &value, nullptr);
    return value;
}

size_t imageHeight(cl_mem image)
{
    size_t value = 0;
    clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof(value), &value, nullptr);
    return value;
}

TEST(FramePoolStitcherSetup, SpeakerOverlayCarriesTheArtworkBytesInOrder)
{
    REQUIRE_OPENCL();
    SetUpStage s("-overlayspeakers 5");
    ASSERT_FALSE(s.stage.failed);
    ASSERT_NE(s.stage.overlayImage, nullptr);
    // The overlay has its own size, whatever the 64 x 32 output. The check is fatal because 1921
    // is the row stride used for indexing below.
    ASSERT_EQ(imageWidth(s.stage.overlayImage), 1921u);
    ASSERT_EQ(imageHeight(s.stage.overlayImage), 960u);
    // The artwork as it lies in memory in 32-bit ARGB (B, G, R, A bytes), each byte read as an
    // unsigned value and scaled; the conversion writes channels 0 to 3 from bytes 2, 1, 0, 3.
    const QImage artwork =
        QImage(QStringLiteral(":/images/editorial-overlay-5.png")).convertToFormat(QImage::Format_ARGB32);
    // A null image has no rows, so the comparison would find no mismatch without having compared
    // anything.
    ASSERT_FALSE(artwork.isNull());
    const std::vector<float> values = overlayFloats(s.stage, 1921, 960);
    int opaque = 0;
    int mismatches = 0;
    for (int y = 0; y < artwork.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(artwork.constScanLine(y));
        for (int x = 0; x < artwork.width(); ++x) {
            const QRgb pixel = row[x];
            // For example, the pixel 0x80FF4000 lies in memory as 00 40 FF 80 and must come out as
            // 1.0, 0.251, 0.0, 0.502.
            const float expected[4] = {qRed(pixel) / 255.0f, qGreen(pixel) / 255.0f, qBlue(pixel) / 255.0f,
                                       qAlpha(pixel) / 255.0f};
            const float* got = &values[(static_cast<size_t>(y) * 1921 + static_cast<size_t>(x)) * 4];
            for (int c = 0; c < 4; ++c) {
                // The tolerance, about 0.00195, is just under half a byte step (1/255 is about
                // 0.0039), so a value one step off counts. Mismatches are counted per channel, up
                // to four for a pixel.
                if (std::fabs(got[c] - expected[c]) > 1.0f / 512.0f) {
                    ++mismatches;
                }
            }
            opaque += qAlpha(pixel) > 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The artwork is not empty: the speakers' markers are drawn.
    EXPECT_GT(opaque, 1000);
}

TEST(FramePoolStitcherSetup, OverlayWithoutArtworkIsTransparentAndNoneWithoutAsking)
{
    REQUIRE_OPENCL();
    {
        // The block tears this stage down before the next one is set up. With no artwork to give a
        // size, the overlay is 64 x 64, not the output's 64 x 32.
        SetUpStage s("-overlay -overlayspeakers 6");
        ASSERT_FALSE(s.stage.failed);
        ASSERT_NE(s.stage.overlayImage, nullptr);
        ASSERT_EQ(imageWidth(s.stage.overlayImage), 64u);
        ASSERT_EQ(imageHeight(s.stage.overlayImage), 64u);
        for (float v : overlayFloats(s.stage, 64, 64)) {
            ASSERT_EQ(v, 0.0f);
        }
    }
    SetUpStage none("-overlayspeakers 0");
    ASSERT_FALSE(none.stage.failed);
    EXPECT_EQ(none.stage.overlayImage, nullptr);
}

TEST(FramePoolStitcherSetup, TearDownGivesBackEveryImageAndBufferedFrame)
{
    REQUIRE_OPENCL();
    cl_context context = sharedRecord()->context;
    // Taken before the stage exists. The context is shared, so the end state is compared with this
    // baseline and not with zero.
    const ResourceManager::Counters before = ResourceManager::counters(context);
    // Holds exactly two sets of eight cameras. The test keeps its own reference, so the occupancy
    // can still be read once the stage is gone.
    auto pool = stagetest::hostPool("PreviewStitcherInputPool", 16);
    {
        auto stage = std::make_unique<FramePoolStitcher>();
        stage->outputWidth = 64;
        stage->outputHeight = 32;
        stage->options = "-overlayspeakers 4";
        stage->outputCameraImages = true;
        stage->init();
        ASSERT_FALSE(stage->failed);
        // Proves that the set-up took images from this context; otherwise equal counts at the end
        // would show nothing.
        EXPECT_GT(ResourceManager::counters(context).inUseImages, before.inUseImages);
        // Two sets still buffered, as after an aborted output pool.
        stage->inputPool = pool;
        for (int set = 0; set < 2; ++set) {
            for (int camera = 0; camera < 8; ++camera) {
                auto frame = pool->getFreeFrame(-1);
                ASSERT_TRUE(frame);
                frame->writeDone(true);
            }
        }
        // Both sets move into the stage's buffer, which leaves 2 x 8 = 16 frames held for reading.
        // No pass runs afterwards, so only the destructor can give them back.
        EXPECT_EQ(stage->fillInputBuffer(2), 2);
        EXPECT_EQ(pool->occupancy().readingCount, 16);
        MessageCapture messages;
        // Destroys the stage while the capture is active, since the message is written during
        // destruction. The text below is matched letter by letter, spelling included.
        stage.reset();
        EXPECT_TRUE(
            messages.contains(QStringLiteral("Stitching graphics resoures after destruction (should be zero):")));
    }
    EXPECT_EQ(pool->occupancy().readingCount, 0);
    const ResourceManager::Counters after = ResourceManager::counters(context);
    EXPECT_EQ(after.inUseImages, before.inUseImages);
    EXPECT_EQ(after.inUseBuffers, before.inUseBuffers);
}

} // namespace
