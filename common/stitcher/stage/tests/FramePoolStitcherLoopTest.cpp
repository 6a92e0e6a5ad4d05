// The stage's thread over real pools: a rig producer of camera sets with their metadata, the
// stage, and a consumer collecting what it delivers.
#include "StitcherStageSupport.h"

#include "FlowFrame.h"
#include "MessageCapture.h"
#include "SphericalPanoramaTicketSection.h"

#include <gtest/gtest.h>

namespace {

using namespace stitcherstage;

// Seams without flows, so that no pass estimates a flow (far too slow on this device for a test).
const char* const withoutFlows = "-smoothseams 0";
// A render mode that renders nothing: the eyes keep what KnownEyesStitcher put there.
constexpr int noRender = 2;

void prepare(FramePoolStitcher& stage, int frameType)
{
    stage.outputWidth = 64;
    stage.outputHeight = 32;
    stage.outputMode = 1;
    stage.singleSetBuffering = true;
    stage.frameType = frameType;
    stage.renderMode = noRender;
    stage.options = withoutFlows;
}

void expectSection(const Delivery& d, int renderMode)
{
    const auto section = d.ticket.get<SphericalPanoramaTicketSection>();
    ASSERT_TRUE(section);
    EXPECT_EQ(section->values[0], 2);
    EXPECT_EQ(section->values[1], renderMode);
    for (size_t i = 2; i < section->values.size(); ++i) {
        EXPECT_EQ(section->values[i], 0) << i;
    }
}

TEST(StitcherStageLoop, AbortedInputPoolEndsTheFirstPassWithoutTakingAnOutputFrame)
{
    REQUIRE_OPENCL();
    KnownEyesStitcher stage;
    prepare(stage, 0);
    StagePipe pipe(stage, {});
    pipe.inputPool->abort();
    ASSERT_TRUE(pipe.run(false));
    EXPECT_TRUE(pipe.consumer.snapshot().empty());
    const FramePool::Occupancy output = pipe.outputPool->occupancy();
    EXPECT_EQ(output.writingCount, 0);
    EXPECT_EQ(output.readyCount, 0u);
    EXPECT_EQ(pipe.outputPool->allocatedCount(), 0u);
    EXPECT_TRUE(pipe.outputPool->isComplete());
}

struct FrameTypeCase
{
    int frameType;
    // The eye each delivered frame of a set holds, without and with the flip of a rotated clip.
    std::vector<float> plain;
    std::vector<float> flipped;
};

void PrintTo(const FrameTypeCase& c, std::ostream* os)
{
    *os << "frame type " << c.frameType;
}

class StitcherStageFrameTypes : public testing::TestWithParam<FrameTypeCase>
{
};

TEST_P(StitcherStageFrameTypes, EyesGoToTheirFramesAndAFlippedClipExchangesThem)
{
    REQUIRE_OPENCL();
    const FrameTypeCase& c = GetParam();
    KnownEyesStitcher stage;
    prepare(stage, c.frameType);
    StagePipe pipe(stage, {SetSpec{}, SetSpec{true, {}}});
    ASSERT_TRUE(pipe.run());
    ASSERT_FALSE(stage.failed);
    const std::vector<Delivery> got = pipe.consumer.snapshot();
    ASSERT_EQ(got.size(), c.plain.size() + c.flipped.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const bool second = i >= c.plain.size();
        const size_t j = second ? i - c.plain.size() : i;
        const float eye = second ? c.flipped[j] : c.plain[j];
        const Delivery& d = got[i];
        EXPECT_EQ(d.ticket.sourceId, static_cast<int32_t>(j)) << i;
        // The lead frame's ticket speaks for the set.
        EXPECT_EQ(d.ticket.frameNumber, second ? 101 : 100) << i;
        EXPECT_EQ(d.ticket.clipName, "rig");
        EXPECT_TRUE(d.ticket.errorText.empty()) << d.ticket.errorText;
        EXPECT_EQ(d.ticket.has<RotateAssetTicketSection>(), second) << i;
        expectSection(d, noRender);
        ASSERT_EQ(d.bytes.size(), 64u * 32u * 4u);
        EXPECT_TRUE(allBytes(d.bytes, outputByte(eye))) << "frame " << i << " byte 0 " << int(d.bytes[0]);
    }
    EXPECT_EQ(stage.frameNumber, 3);
    EXPECT_TRUE(pipe.failures.snapshot().empty());
    // Every input frame went back to its pool.
    EXPECT_EQ(pipe.inputPool->occupancy().readingCount, 0);
}

const float L = KnownEyesStitcher::leftValue;
const float R = KnownEyesStitcher::rightValue;

INSTANTIATE_TEST_SUITE_P(FrameTypes, StitcherStageFrameTypes,
                         testing::Values(FrameTypeCase{0, {L, R}, {R, L}}, FrameTypeCase{3, {L}, {R}},
                                         FrameTypeCase{4, {R}, {L}}),
                         [](const testing::TestParamInfo<FrameTypeCase>& info) {
                             return "FrameType" + std::to_string(info.param.frameType);
                         });

TEST(StitcherStageLoop, CameraOutputShowsEachCameraAndAMissingImageAsZeros)
{
    REQUIRE_OPENCL();
    KnownEyesStitcher stage;
    prepare(stage, 0);
    stage.outputCameraImages = true;
    StagePipe pipe(stage, {SetSpec{false, {2}}});
    ASSERT_TRUE(pipe.run());
    ASSERT_FALSE(stage.failed);
    const std::vector<Delivery> got = pipe.consumer.snapshot();
    ASSERT_EQ(got.size(), 10u);
    EXPECT_TRUE(allBytes(got[0].bytes, outputByte(L)));
    EXPECT_TRUE(allBytes(got[1].bytes, outputByte(R)));
    for (int camera = 0; camera < 8; ++camera) {
        const Delivery& d = got[static_cast<size_t>(2 + camera)];
        EXPECT_EQ(d.ticket.sourceId, 2 + camera);
        expectSection(d, noRender);
        // What the camera sees holds its flat colour (red first in the 8-bit frame); the rest of
        // the panorama is cleared.
        const uint8_t colour = outputByte(cameraSample(camera) / 65535.0f);
        int seen = 0;
        int other = 0;
        for (size_t p = 0; p + 3 < d.bytes.size(); p += 4) {
            if (d.bytes[p] == colour && d.bytes[p + 1] == colour && d.bytes[p + 2] == colour) {
                ++seen;
            } else if (d.bytes[p] != 0 || d.bytes[p + 1] != 0 || d.bytes[p + 2] != 0) {
                ++other;
            }
        }
        if (camera == 2) {
            EXPECT_EQ(seen, 0) << "the missing camera";
            EXPECT_EQ(other, 0) << "the missing camera";
            EXPECT_TRUE(allBytes(d.bytes, 0));
        } else {
            // A fisheye of 195 degrees covers more than half of the sphere.
            EXPECT_GT(seen, 64 * 32 / 3) << camera;
        }
    }
}

TEST(StitcherStageLoop, RenderedEyesOfAFlatSceneHoldItsColourAroundTheHorizon)
{
    REQUIRE_OPENCL();
    FramePoolStitcher stage;
    prepare(stage, 0);
    stage.renderMode = 0;
    StagePipe pipe(stage, {SetSpec{}});
    pipe.producer.uniformSample = 40000;
    ASSERT_TRUE(pipe.run());
    ASSERT_FALSE(stage.failed);
    const std::vector<Delivery> got = pipe.consumer.snapshot();
    ASSERT_EQ(got.size(), 2u);
    const int expected = outputByte(40000 / 65535.0f);
    for (const Delivery& d : got) {
        expectSection(d, 0);
        // Rows within 45 degrees of the horizon come from the radial cameras alone, up to the
        // panorama's last column.
        int off = 0;
        for (size_t y = 8; y < 24; ++y) {
            for (size_t x = 0; x < 64; ++x) {
                const uint8_t* pixel = &d.bytes[(y * 64 + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    off += std::abs(pixel[c] - expected) > 2 ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(off, 0) << "eye " << d.ticket.sourceId;
    }
}

struct RotationCase
{
    float yaw;
    float pitch;
    float roll;
    bool applied;
};

TEST(StitcherStageLoop, RotatesOnlyBeyondTheSmallestAngle)
{
    REQUIRE_OPENCL();
    const RotationCase cases[] = {{0.00001f, 0.00001f, 0.00001f, false}, {0.0f, 0.0001f, 0.0f, true}};
    for (const RotationCase& c : cases) {
        KnownEyesStitcher stage;
        prepare(stage, 0);
        stage.yaw = c.yaw;
        stage.pitch = c.pitch;
        stage.roll = c.roll;
        StagePipe pipe(stage, {SetSpec{}});
        MessageCapture messages;
        ASSERT_TRUE(pipe.run());
        ASSERT_FALSE(stage.failed);
        EXPECT_EQ(messages.contains(QStringLiteral("rotateSphericalPanorama(yaw, pitch, roll)")), c.applied)
            << c.yaw << " " << c.pitch << " " << c.roll;
        // A flat panorama stays flat when rotated.
        for (const Delivery& d : pipe.consumer.snapshot()) {
            EXPECT_TRUE(allBytes(d.bytes, outputByte(d.ticket.sourceId == 0 ? KnownEyesStitcher::leftValue
                                                                            : KnownEyesStitcher::rightValue)));
        }
    }
}

TEST(StitcherStageLoop, FailedSetUpDeliversEveryFrameFailedWithTheSection)
{
    REQUIRE_OPENCL();
    KnownEyesStitcher stage;
    prepare(stage, 0);
    // The section names the render mode also when nothing was rendered.
    stage.renderMode = 1;
    stage.options = "-maxgpus x";
    StagePipe pipe(stage, {SetSpec{}, SetSpec{}});
    ASSERT_TRUE(pipe.run());
    EXPECT_TRUE(stage.failed);
    const std::vector<Delivery> got = pipe.consumer.snapshot();
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < got.size(); ++i) {
        const Delivery& d = got[i];
        EXPECT_EQ(d.ticket.errorText, "Stitcher error") << i;
        EXPECT_EQ(d.ticket.sourceId, static_cast<int32_t>(i % 2));
        EXPECT_EQ(d.ticket.frameNumber, static_cast<int32_t>(100 + i / 2));
        EXPECT_EQ(d.ticket.deviceId, "PC00000123");
        EXPECT_TRUE(d.ticket.has<SdiMetadataTicketSection>());
        expectSection(d, 1);
    }
    const auto failures = pipe.failures.snapshot();
    ASSERT_EQ(failures.size(), 4u);
    for (const auto& failure : failures) {
        EXPECT_EQ(failure.first, -1);
        EXPECT_EQ(failure.second, "Stitcher error");
    }
    // A failed stage does no engine work and no longer advances.
    EXPECT_EQ(stage.frameNumber, 1);
    EXPECT_EQ(pipe.inputPool->occupancy().readingCount, 0);
}

TEST(StitcherStageLoop, EachPassTracesItsRangeAndTheWaitForOutputFrames)
{
    REQUIRE_OPENCL();
    KnownEyesStitcher stage;
    prepare(stage, 0);
    StagePipe pipe(stage, {SetSpec{}, SetSpec{}});
    const size_t tracedBefore = recordedTraceEvents().size();
    ASSERT_TRUE(pipe.run());
    ASSERT_FALSE(stage.failed);
    std::vector<RecordedTraceEvent> events = recordedTraceEvents();
    ASSERT_GT(events.size(), tracedBefore) << "the passes traced nothing";
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(tracedBefore));
    for (int id : {100, 101}) {
        // Without flows the pass's range holds no range of its own; the asynchronous range of
        // the wait for output frames opens and closes inside it, on the stage's thread.
        EXPECT_TRUE(rangesInside(events, loopRange(id)).empty()) << id;
        const auto begin = std::find_if(events.begin(), events.end(), [&](const RecordedTraceEvent& e) {
            return e.phase == "B" && e.name == loopRange(id);
        });
        ASSERT_NE(begin, events.end()) << id;
        const auto end = std::find_if(begin, events.end(), [&](const RecordedTraceEvent& e) {
            return e.phase == "E" && e.name == loopRange(id) && e.thread == begin->thread;
        });
        ASSERT_NE(end, events.end()) << id;
        std::vector<std::string> acquiring;
        int openId = -1;
        for (auto it = begin; it != end; ++it) {
            if (it->thread != begin->thread || it->name != "FramePoolStitcher::acquiring buffers") {
                continue;
            }
            acquiring.push_back(it->phase);
            if (it->phase == "b") {
                openId = it->id;
            } else {
                EXPECT_EQ(it->id, openId) << id;
            }
        }
        EXPECT_EQ(acquiring, (std::vector<std::string>{"b", "e"})) << id;
    }
}

} // namespace

namespace {

// A stage whose window already holds earlier frames of the producer's flat scene: their grey
// views and (zero) flows are written straight into the window, as if frames 1 to 4 had been
// stitched, so that one pass reaches change detection without estimating a flow first.
class EarlierFramesStitcher : public KnownEyesStitcher
{
public:
    bool init() override
    {
        KnownEyesStitcher::init();
        if (failed) {
            return true;
        }
        Kernels* main = gpus.kernels.first();
        StitcherRig rig;
        rig.fill(*dataStorage);
        dataStorage->updateSliceLayout(parameters->extraFlows, 90.0f, -90.0f, 6);
        // The camera images exactly as the stage converts the producer's frames.
        std::vector<uint16_t> samples(size_t(inputSize) * inputSize * 3, sample);
        cl_int status = CL_SUCCESS;
        cl_mem frame = ResourceManager::createBuffer(main->context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                                     samples.size() * sizeof(uint16_t), samples.data(), &status,
                                                     "EarlierFramesStitcher::init");
        const size_t size[2] = {inputSize, inputSize};
        for (int camera = 0; camera < cameraCount; ++camera) {
            main->convertImage(inputConversionKernel(), size, frame, inputImages[camera], 0);
        }
        main->finish();
        ResourceManager::releaseMemObject(frame);
        for (int position = 0; position < FlowFilter::currentIndex; ++position) {
            FlowFrame& earlier = *flowFilter->window[static_cast<size_t>(position)];
            earlier.initialize(inputImages.constData(), true);
            const size_t flowSize[2] = {earlier.width, earlier.height};
            for (cl_mem& flow : earlier.flows) {
                flow = ResourceManager::createImage2D(main->context, CL_MEM_READ_WRITE, &flowFilterFlowFormat,
                                                      earlier.width, earlier.height, 0, nullptr, nullptr,
                                                      "EarlierFramesStitcher::init");
                main->clearImage(flowSize, flow, 0.0f, 0, 0, 0);
            }
            earlier.flowsValid = true;
            earlier.clearInitialized();
        }
        main->finish();
        return true;
    }

    static constexpr uint16_t sample = 30000;
};

TEST(StitcherStageLoop, OneSetPassesCopyTheFlowsOfAStillSceneFromTheFrameBefore)
{
    REQUIRE_OPENCL();
    EarlierFramesStitcher stage;
    prepare(stage, 0);
    // From frame 5 on, with four earlier frames in the window: change detection runs over them
    // and the frame before (position 3) gives its flows, so no flow is estimated.
    stage.options = "-firstframe 5 -fs 0.05 -iterations 1 2 2 -upscaleflows 1 -bfpyramidlevel 1";
    StagePipe pipe(stage, {SetSpec{}});
    pipe.producer.uniformSample = EarlierFramesStitcher::sample;
    MessageCapture messages;
    ASSERT_TRUE(pipe.run());
    ASSERT_FALSE(stage.failed);
    ASSERT_EQ(pipe.consumer.snapshot().size(), 2u);
    // The stitched frame moved on to position 3.
    const FlowFrame& stitched = *stage.flowFilter->window[FlowFilter::currentIndex - 1];
    ASSERT_TRUE(stitched.flowsValid);
    ASSERT_FALSE(stitched.skipFlags.isEmpty());
    for (bool skipped : stitched.skipFlags) {
        EXPECT_TRUE(skipped);
    }
    EXPECT_TRUE(messages.contains(QStringLiteral("SKIPPING FLOW CALCULATION")));
}

} // namespace
