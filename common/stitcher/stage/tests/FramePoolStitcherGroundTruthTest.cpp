// One frame of the live stage over the rig's full-size pictures, each eye held against the
// rig's ground truth of that eye.
#include "StitcherStageSupport.h"

#include "GroundTruthPanorama.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace stitcherstage;

// The stage's default panorama and seam views; only the flows are cheap (the rig's scene is
// far enough for small flows). The frame takes some three minutes on PoCL here, over ten when
// the machine is busy.
constexpr int panoramaWidth = 3840;
constexpr int panoramaHeight = 2160;
const char* const frameOptions = "-fs 0.05 -iterations 1 2 2";
// A sphere near enough for the eyes to differ by about a degree of parallax.
constexpr double sphereRadius = 2.0;
// Rows within 60 degrees of the horizon: above and below them the radial cameras' pieces end in
// the strips, which come from the radial cameras alone in this configuration.
constexpr int firstRow = panoramaHeight / 6;
constexpr int lastRow = panoramaHeight - panoramaHeight / 6;
constexpr double minimumPsnr = 17.5;

// PSNR in dB of an 8-bit RGBA eye (R, G, B, A) against a ground truth in B, G, R, A floats,
// over the rows about the horizon.
double eyePsnr(const std::vector<uint8_t>& eye, const std::vector<float>& truth)
{
    double sum = 0.0;
    size_t count = 0;
    for (size_t y = firstRow; y < size_t(lastRow); ++y) {
        for (size_t x = 0; x < size_t(panoramaWidth); ++x) {
            const size_t i = (y * panoramaWidth + x) * 4;
            for (int c = 0; c < 3; ++c) {
                const double d = eye[i + static_cast<size_t>(c)] / 255.0 - truth[i + static_cast<size_t>(2 - c)];
                sum += d * d;
                ++count;
            }
        }
    }
    const double mse = sum / static_cast<double>(count);
    return mse > 0.0 ? 10.0 * std::log10(1.0 / mse) : 200.0;
}

TEST(StitcherStageGroundTruth, AFrameOfTheRigShowsEachEyesGroundTruth)
{
    REQUIRE_OPENCL();
    QElapsedTimer clock;
    clock.start();
    StitcherRig::Options options;
    options.sphereRadius = sphereRadius;
    StitcherRig rig(options);
    // Without "-allcams" the stage stitches the radial cameras and gives the top and bottom frames
    // back unread; they stay black.
    std::vector<std::vector<uint16_t>> frames;
    for (int camera = 0; camera < 4; ++camera) {
        frames.push_back(rig.packedFrame(camera));
    }
    frames.emplace_back(size_t(StitcherRig::fullSize) * StitcherRig::fullSize * 3, 0);
    const std::vector<float> truth[2] = {
        GroundTruthPanorama::render(rig.scene(), GroundTruthPanorama::LeftEye, panoramaWidth, panoramaHeight),
        GroundTruthPanorama::render(rig.scene(), GroundTruthPanorama::RightEye, panoramaWidth, panoramaHeight)};
    std::printf("rig frames and ground truth made in %lld ms\n", static_cast<long long>(clock.restart()));

    FramePoolStitcher stage;
    stage.singleSetBuffering = true;
    stage.outputMode = 1;
    stage.outputWidth = panoramaWidth;
    stage.outputHeight = panoramaHeight;
    stage.options = frameOptions;
    StagePipe pipe(stage, {SetSpec{}}, 8, 2);
    pipe.producer.frameSource = [&](size_t, int camera) { return frames[size_t(std::min(camera, 4))].data(); };
    pipe.producer.start();
    pipe.consumer.start();
    stage.start();
    // A bound far above what the frame takes, so that a hang fails rather than blocks.
    const bool ended = stage.wait(900000) && pipe.consumer.wait(60000) && pipe.producer.wait(60000);
    if (!ended) {
        pipe.inputPool->abort();
        pipe.outputPool->abort();
        stage.wait();
    }
    ASSERT_TRUE(ended);
    std::printf("frame of %d x %d stitched in %lld ms\n", panoramaWidth, panoramaHeight,
                static_cast<long long>(clock.elapsed()));
    ASSERT_FALSE(stage.failed);
    EXPECT_TRUE(pipe.failures.snapshot().empty());
    const std::vector<Delivery> got = pipe.consumer.snapshot();
    ASSERT_EQ(got.size(), 2u);

    double own[2] = {};
    double other[2] = {};
    for (int eye = 0; eye < 2; ++eye) {
        const Delivery& d = got[size_t(eye)];
        ASSERT_EQ(d.ticket.sourceId, eye);
        ASSERT_EQ(d.bytes.size(), size_t(panoramaWidth) * panoramaHeight * 4);
        own[eye] = eyePsnr(d.bytes, truth[eye]);
        other[eye] = eyePsnr(d.bytes, truth[1 - eye]);
        std::printf("PSNR eye %d: %.2f dB against its ground truth, %.2f dB against the other eye's\n", eye, own[eye],
                    other[eye]);
    }
    for (int eye = 0; eye < 2; ++eye) {
        // Some 18.7 dB: the pieces come from the cameras' own places, a few pixels of parallax
        // off the eyes' circle at two metres, against noise of 13 to 40 pixels' wavelength. A
        // camera left out (12 dB), the panorama turned by a degree or the eyes swapped (16 dB)
        // fall below the limit.
        EXPECT_GT(own[eye], minimumPsnr) << "eye " << eye;
        // Each eye sits on its own side: the other eye's parallax fits it some 2 dB worse.
        EXPECT_GT(own[eye], other[eye] + 1.0) << "eye " << eye;
    }
}

} // namespace
