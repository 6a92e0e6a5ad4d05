// Seam convergence inside the stage's passes: the automatic seams update on every pass, the
// fixed back-seam convergence is built once and applied on every pass.
#include "StitcherStageSupport.h"

#include "MessageCapture.h"
#include "SeamConvergence.h"

#include <QtCore/qfloat16.h>
#include <gtest/gtest.h>

namespace {

using namespace stitcherstage;

// What the seams held after one pass, and how far each radial camera image was changed from
// the frame it was converted from.
struct SeamPass
{
    int32_t updates = 0;
    int32_t keyFrames = 0;
    bool backseamInitialized = false;
    std::array<int, 4> changedPixels{};
};

// A grey ramp across the picture: a radial rescale about the centre moves values everywhere
// but on the vertical centre line.
uint16_t rampSample(size_t x)
{
    return static_cast<uint16_t>(x * 30);
}

class SeamRecordingStitcher : public KnownEyesStitcher
{
public:
    bool loop() override
    {
        const bool result = KnownEyesStitcher::loop();
        if (!result || failed) {
            return result;
        }
        SeamPass pass;
        pass.updates = seams->frameCounter;
        pass.keyFrames = parameters->seamEvaluationCount;
        pass.backseamInitialized = seams->isBackseamInitialized();
        std::vector<qfloat16> pixels(size_t(inputSize) * inputSize * 4);
        for (int camera = 0; camera < 4; ++camera) {
            const size_t origin[3] = {0, 0, 0};
            const size_t region[3] = {inputSize, inputSize, 1};
            clEnqueueReadImage(gpus.kernels.first()->queues[0], inputImages[camera], CL_TRUE, origin, region, 0, 0,
                               pixels.data(), 0, nullptr, nullptr);
            int changed = 0;
            for (size_t p = 0; p < size_t(inputSize) * inputSize; ++p) {
                const float plain = rampSample(p % inputSize) / 65535.0f;
                changed += std::fabs(static_cast<float>(pixels[p * 4]) - plain) > 0.002f ? 1 : 0;
            }
            pass.changedPixels[static_cast<size_t>(camera)] = changed;
        }
        passes.push_back(pass);
        return result;
    }

    std::vector<SeamPass> passes;
};

struct SeamCase
{
    const char* label;
    bool autoBackSeam;
    bool autoSeam;
    const char* options;
    // Key frames counted after each of the two passes: with the default gap of 15 frames the
    // second pass applies the first one's maps again.
    int32_t keyFrames[2];
    const char* evaluating;
};

void PrintTo(const SeamCase& c, std::ostream* os)
{
    *os << c.label;
}

class StitcherStageSeams : public testing::TestWithParam<SeamCase>
{
};

TEST_P(StitcherStageSeams, EveryPassConvergesTheSeamsAsAsked)
{
    REQUIRE_OPENCL();
    const SeamCase& c = GetParam();
    SeamRecordingStitcher stage;
    stage.outputWidth = 64;
    stage.outputHeight = 32;
    stage.outputMode = 1;
    stage.singleSetBuffering = true;
    stage.renderMode = 2;
    stage.autoBackSeam = c.autoBackSeam;
    stage.autoSeam = c.autoSeam;
    stage.options = std::string("-smoothseams 0 ") + c.options;
    std::vector<uint16_t> ramp(size_t(FramePoolStitcher::inputSize) * FramePoolStitcher::inputSize * 3);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = rampSample((i / 3) % FramePoolStitcher::inputSize);
    }
    StagePipe pipe(stage, {SetSpec{}, SetSpec{}});
    pipe.producer.frameSource = [&](size_t, int) { return ramp.data(); };
    MessageCapture messages;
    ASSERT_TRUE(pipe.run());
    ASSERT_FALSE(stage.failed);
    ASSERT_EQ(pipe.consumer.snapshot().size(), 4u);
    ASSERT_EQ(stage.passes.size(), 2u);
    const bool automatic = c.autoBackSeam || c.autoSeam;
    for (size_t p = 0; p < 2; ++p) {
        const SeamPass& pass = stage.passes[p];
        // The automatic seams update once a pass; the fixed back seam never updates.
        EXPECT_EQ(pass.updates, automatic ? static_cast<int32_t>(p + 1) : 0) << "pass " << p;
        EXPECT_EQ(pass.keyFrames, c.keyFrames[p]) << "pass " << p;
        EXPECT_EQ(pass.backseamInitialized, !automatic) << "pass " << p;
        if (!automatic) {
            // The back seam's cameras are rescaled on every pass, the others left as converted.
            EXPECT_GT(pass.changedPixels[0], 1000) << "pass " << p;
            EXPECT_GT(pass.changedPixels[3], 1000) << "pass " << p;
            EXPECT_EQ(pass.changedPixels[1], 0) << "pass " << p;
            EXPECT_EQ(pass.changedPixels[2], 0) << "pass " << p;
        }
    }
    int evaluations = 0;
    for (const QString& line : messages.lines()) {
        evaluations += line.startsWith(QString::fromUtf8(c.evaluating)) ? 1 : 0;
    }
    EXPECT_EQ(evaluations, c.keyFrames[1]) << c.evaluating;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StitcherStageSeams,
    testing::Values(SeamCase{"AutoBackSeam", true, false, "", {1, 1}, " Evaluating autobackseam"},
                    SeamCase{"AutoSeam", false, true, "", {1, 1}, " Evaluating autoseam"},
                    SeamCase{"FixedBackSeam", false, false, "-backseamconvergence 1.05", {0, 0}, " Evaluating"}),
    [](const testing::TestParamInfo<SeamCase>& info) { return info.param.label; });

} // namespace
