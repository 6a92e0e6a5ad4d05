// What the stage writes into its output frames: the inverse gamma correction of the eyes and of
// the camera images, and the depth panorama of render mode 1.
#include "StitcherStageSupport.h"

#include "Datastorage.h"
#include "FlowFiles.h"
#include "FlowFrame.h"
#include "MessageCapture.h"
#include "SliceLayout.h"
#include "SphericalPanoramaTicketSection.h"

#include <QRegularExpression>
#include <QtCore/qfloat16.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using namespace stitcherstage;

// The sRGB decoding curve, independently of the kernel.
double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

uint8_t correctedByte(double value)
{
    return static_cast<uint8_t>(std::lround(srgbToLinear(value) * 255.0));
}

struct CopyCase
{
    int renderMode;
    bool inverseGamma;
    int frameType;
    // The values of output frames 0 and 1 (-1: not written).
    float first;
    float second;
};

TEST(StitcherStageOutput, InverseGammaDecodesTheEyesOnlyInRenderModeZero)
{
    REQUIRE_OPENCL();
    KnownEyesStitcher stage;
    stage.outputWidth = 64;
    stage.outputHeight = 32;
    stage.outputMode = 1;
    // Set up on this thread, as the stage's own thread would; the eyes hold their known values.
    ASSERT_TRUE(stage.init());
    ASSERT_FALSE(stage.failed);
    Kernels* main = stage.gpus.kernels.first();
    const size_t bytes = 64 * 32 * 4;
    cl_mem out[2] = {};
    for (cl_mem& o : out) {
        cl_int status = CL_SUCCESS;
        o = ResourceManager::createBuffer(main->context, CL_MEM_READ_WRITE, bytes, nullptr, &status, "test");
        ASSERT_EQ(status, CL_SUCCESS);
    }
    const float L = KnownEyesStitcher::leftValue;
    const float R = KnownEyesStitcher::rightValue;
    const float gL = static_cast<float>(srgbToLinear(L));
    const float gR = static_cast<float>(srgbToLinear(R));
    const CopyCase cases[] = {
        {0, true, 0, gL, gR}, {0, true, 3, gL, -1}, {0, true, 4, gR, -1},
        {1, true, 0, L, R},   {0, false, 0, L, R},  {2, true, 0, L, R},
    };
    for (const CopyCase& c : cases) {
        stage.renderMode = c.renderMode;
        stage.inverseGamma = c.inverseGamma;
        stage.parameters->frametype = c.frameType;
        const std::vector<uint8_t> cleared(bytes, 7);
        for (cl_mem o : out) {
            clEnqueueWriteBuffer(main->queues[0], o, CL_TRUE, 0, bytes, cleared.data(), 0, nullptr, nullptr);
        }
        stage.copyResults(stage.outputConversionKernel(), stage.panorama->leftEye, stage.panorama->rightEye, out[0],
                          out[1], 64, 32);
        main->finish();
        const float expected[2] = {c.first, c.second};
        for (int j = 0; j < 2; ++j) {
            std::vector<uint8_t> got(bytes);
            clEnqueueReadBuffer(main->queues[0], out[j], CL_TRUE, 0, bytes, got.data(), 0, nullptr, nullptr);
            const uint8_t want = expected[j] < 0 ? 7 : outputByte(expected[j]);
            // Alpha passes as it is.
            bool ok = true;
            for (size_t p = 0; p < bytes; p += 4) {
                ok = ok && got[p] == want && got[p + 1] == want && got[p + 2] == want;
            }
            EXPECT_TRUE(ok) << "render mode " << c.renderMode << " gamma " << c.inverseGamma << " type " << c.frameType
                            << " frame " << j << ": " << int(got[0]) << " for " << int(want);
        }
    }
    for (cl_mem o : out) {
        ResourceManager::releaseMemObject(o);
    }
}

struct CameraGammaCase
{
    const char* label;
    int renderMode;
    // When not 0, every camera shows this sample (a flat scene); else each its own colour.
    uint16_t uniformSample;
};

void PrintTo(const CameraGammaCase& c, std::ostream* os)
{
    *os << c.label;
}

class StitcherStageCameraGamma : public testing::TestWithParam<CameraGammaCase>
{
};

TEST_P(StitcherStageCameraGamma, CameraImagesAndRenderedEyesPassTheInverseGamma)
{
    REQUIRE_OPENCL();
    const CameraGammaCase& c = GetParam();
    KnownEyesStitcher stage;
    stage.outputWidth = 64;
    stage.outputHeight = 32;
    stage.outputMode = 1;
    stage.singleSetBuffering = true;
    stage.renderMode = c.renderMode;
    stage.options = "-smoothseams 0";
    stage.outputCameraImages = true;
    stage.inverseGamma = true;
    StagePipe pipe(stage, {SetSpec{}});
    pipe.producer.uniformSample = c.uniformSample;
    ASSERT_TRUE(pipe.run());
    ASSERT_FALSE(stage.failed);
    const std::vector<Delivery> got = pipe.consumer.snapshot();
    ASSERT_EQ(got.size(), 10u);
    const auto sampleOf = [&](int camera) {
        return (c.uniformSample != 0 ? c.uniformSample : cameraSample(camera)) / 65535.0;
    };
    if (c.renderMode == 0) {
        // The rendered eyes of the flat scene, decoded, within 45 degrees of the horizon.
        const int expected = correctedByte(sampleOf(0));
        for (size_t eye = 0; eye < 2; ++eye) {
            int off = 0;
            for (size_t p = 8 * 64 * 4; p < 24 * 64 * 4; ++p) {
                off += p % 4 != 3 && std::abs(got[eye].bytes[p] - expected) > 2 ? 1 : 0;
            }
            EXPECT_EQ(off, 0) << "eye " << eye << " expected " << expected;
        }
    } else {
        // Outside render mode 0 the eyes are not decoded.
        EXPECT_TRUE(allBytes(got[0].bytes, outputByte(KnownEyesStitcher::leftValue)));
        EXPECT_TRUE(allBytes(got[1].bytes, outputByte(KnownEyesStitcher::rightValue)));
    }
    for (int camera = 0; camera < 8; ++camera) {
        const Delivery& d = got[static_cast<size_t>(2 + camera)];
        const int corrected = correctedByte(sampleOf(camera));
        const int plain = outputByte(static_cast<float>(sampleOf(camera)));
        ASSERT_NE(corrected, plain);
        int seen = 0;
        int uncorrected = 0;
        for (size_t p = 0; p + 3 < d.bytes.size(); p += 4) {
            bool near = true;
            bool asIs = true;
            for (int ch = 0; ch < 3; ++ch) {
                near = near && std::abs(d.bytes[p + ch] - corrected) <= 1;
                asIs = asIs && d.bytes[p + ch] == plain;
            }
            seen += near ? 1 : 0;
            uncorrected += asIs ? 1 : 0;
        }
        EXPECT_GT(seen, 64 * 32 / 3) << "camera " << camera << " expected " << corrected;
        EXPECT_EQ(uncorrected, 0) << "camera " << camera;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, StitcherStageCameraGamma,
                         testing::Values(CameraGammaCase{"NoRender", 2, 0}, CameraGammaCase{"Render", 0, 40000}),
                         [](const testing::TestParamInfo<CameraGammaCase>& info) { return info.param.label; });

// A stage whose flow filter already holds the exact flows of a rig sphere of radius R as its
// filtered flows, as if the frame's flows had been estimated and filtered, so that the depth
// stage sees the sphere. Without seams the render uses no flow and no flow is estimated (far
// too slow on this device for a test).
class SphereFlowsStitcher : public FramePoolStitcher
{
public:
    explicit SphereFlowsStitcher(double radius)
        : rig(StitcherRig::fullSize, radius)
    {
    }

    bool init() override
    {
        FramePoolStitcher::init();
        if (failed) {
            return true;
        }
        rig.fill(*dataStorage);
        dataStorage->updateSliceLayout(parameters->extraFlows, 90.0f, -90.0f, 6);
        const SliceLayout& layout = dataStorage->sliceLayout();
        const int viewSize = static_cast<int>(rig.circleDiameter());
        const size_t w = static_cast<size_t>(parameters->lensDiameter * parameters->scale);
        for (int i = 0; i < layout.sliceCount; ++i) {
            auto* buffer = static_cast<float*>(std::malloc(w * w * 2 * sizeof(float)));
            for (size_t y = 0; y < w; ++y) {
                for (size_t x = 0; x < w; ++x) {
                    float* uv = buffer + 2 * (y * w + x);
                    // Where the views do not share the point, a flow leading out of the view:
                    // no depth there.
                    if (!rig.analyticFlow(layout.slices[i], viewSize, parameters->scale, static_cast<float>(x),
                                          static_cast<float>(y), &uv[0], &uv[1])) {
                        uv[0] = 1.0e6f;
                        uv[1] = 1.0e6f;
                    }
                }
            }
            flowFilter->filteredFlows.append(uploadFlowBuffer(gpus.kernels.first()->context, buffer, w, w, true));
        }
        return true;
    }

    // Channel 0 of both eyes after the pass: the panorama keeps its own eye images.
    bool loop() override
    {
        const bool result = FramePoolStitcher::loop();
        if (!failed && eyeDepths.empty()) {
            for (cl_mem eye : {panorama->leftEye, panorama->rightEye}) {
                std::vector<qfloat16> pixels(size_t(outputWidth) * outputHeight * 4);
                const size_t origin[3] = {0, 0, 0};
                const size_t region[3] = {size_t(outputWidth), size_t(outputHeight), 1};
                clEnqueueReadImage(gpus.kernels.first()->queues[0], eye, CL_TRUE, origin, region, 0, 0, pixels.data(),
                                   0, nullptr, nullptr);
                std::vector<float> depths;
                for (size_t p = 0; p < pixels.size(); p += 4) {
                    depths.push_back(static_cast<float>(pixels[p]));
                }
                eyeDepths.push_back(depths);
            }
        }
        return result;
    }

    const StitcherRig rig;
    std::vector<std::vector<float>> eyeDepths;
};

TEST(StitcherStageOutput, DepthRenderDeliversTheEyeDepthsInCentimetres)
{
    REQUIRE_OPENCL();
    const double radius = 1.0;
    SphereFlowsStitcher stage(radius);
    stage.outputWidth = 64;
    stage.outputHeight = 32;
    // Float output keeps the depth: RGBA half floats.
    stage.outputMode = 2;
    stage.renderMode = 1;
    stage.singleSetBuffering = true;
    // Flows of 198 x 198 pixels tell depths up to beyond the sphere.
    stage.options = "-smoothseams 0 -fs 0.1";
    StagePipe pipe(stage, {SetSpec{}});
    MessageCapture messages;
    ASSERT_TRUE(pipe.run());
    ASSERT_FALSE(stage.failed);
    EXPECT_FALSE(messages.contains(QStringLiteral("calculateRadialFlows"))) << "a flow was estimated";

    // The depth clamp lies beyond the sphere.
    double maxDepth = 0.0;
    const QRegularExpression clamp(QStringLiteral("Max discernible depth ([0-9.]+)"));
    for (const QString& line : messages.lines()) {
        const QRegularExpressionMatch match = clamp.match(line);
        if (match.hasMatch()) {
            maxDepth = match.captured(1).toDouble();
        }
    }
    ASSERT_GT(maxDepth, 1.5 * radius);

    // The sphere's distance from radial camera k along panorama direction (column, row).
    const auto sphereDistance = [&](int k, int column, int row) {
        const double yaw = ((column + 0.5) * 360.0 / 64 - 180.0) * M_PI / 180.0;
        const double latitude = (90.0 - (row + 0.5) * 180.0 / 32) * M_PI / 180.0;
        // Up is -y.
        const double direction[3] = {std::sin(yaw) * std::cos(latitude), -std::sin(latitude),
                                     std::cos(yaw) * std::cos(latitude)};
        double origin[3];
        stage.rig.worldPosition(k, origin);
        return stage.rig.scene().trace(origin, direction).distance;
    };

    const std::vector<Delivery> got = pipe.consumer.snapshot();
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(stage.eyeDepths.size(), 2u);
    for (size_t eye = 0; eye < 2; ++eye) {
        SCOPED_TRACE(eye == 0 ? "left eye" : "right eye");
        const Delivery& d = got[eye];
        ASSERT_EQ(d.bytes.size(), 64u * 32u * 4u * 2u);
        const auto section = d.ticket.get<SphericalPanoramaTicketSection>();
        ASSERT_TRUE(section);
        EXPECT_EQ(section->values[1], 1);
        const auto* halves = reinterpret_cast<const qfloat16*>(d.bytes.data());
        // Every pixel carries its eye's depth in metres times 100, up to half-float rounding, and
        // none lies beyond the clamp.
        int wrong = 0;
        float largest = 0.0f;
        for (size_t p = 0; p < 64 * 32; ++p) {
            const float delivered = static_cast<float>(halves[p * 4]);
            const float metres = stage.eyeDepths[eye][p];
            wrong += std::fabs(delivered - 100.0f * metres) > 0.002f * std::max(1.0f, delivered) ? 1 : 0;
            largest = std::max(largest, delivered);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_LE(largest, 100.0 * maxDepth + 0.2);
        // Within 20 degrees of the horizon every column of yaw -120 to 120 lies where two
        // neighbouring radial cameras see the sphere, and each camera's piece (and each blended
        // seam) shows the sphere's distance from the camera, within 1 cm of the range of those
        // distances over the radial cameras whose axes lie less than 90 degrees away (the only
        // ones whose pieces or seams reach that yaw). Beyond yaw +-130 the horizon is seen by
        // camera 0 or camera 3 alone (the open ring has no slice between them): no depth there.
        int offSphere = 0;
        int unexpectedDepth = 0;
        std::string first;
        for (int row = 12; row < 20; ++row) {
            for (int column = 0; column < 64; ++column) {
                const double yaw = (column + 0.5) * 360.0 / 64 - 180.0;
                const float delivered = static_cast<float>(halves[(static_cast<size_t>(row) * 64 + column) * 4]);
                bool ok = true;
                if (std::fabs(yaw) <= 120.0) {
                    double nearest = 1e9;
                    double farthest = 0.0;
                    for (int k = 0; k < 4; ++k) {
                        if (std::fabs(yaw - stage.rig.camera(k).yaw) < 89.0) {
                            nearest = std::min(nearest, 100.0 * sphereDistance(k, column, row));
                            farthest = std::max(farthest, 100.0 * sphereDistance(k, column, row));
                        }
                    }
                    ok = delivered >= nearest - 1.0 && delivered <= farthest + 1.0;
                    offSphere += ok ? 0 : 1;
                } else if (std::fabs(yaw) >= 130.0) {
                    ok = delivered < 0.01f;
                    unexpectedDepth += ok ? 0 : 1;
                }
                if (!ok && first.empty()) {
                    first = "row " + std::to_string(row) + " yaw " + std::to_string(yaw) + ": " +
                            std::to_string(delivered) + " cm";
                }
            }
        }
        EXPECT_EQ(offSphere, 0) << first;
        EXPECT_EQ(unexpectedDepth, 0) << first;
    }
}

} // namespace
