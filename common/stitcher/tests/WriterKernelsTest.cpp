/*
 * Runs the writer's image-combining and inverse gamma kernels on small float images and checks the
 * pixels read back. The combining test encodes each pixel's origin in its own value, so a
 * misplaced pixel names where it came from. The gamma test compares with a host formula in double
 * precision and with a few fixed results.
 */
#include "KernelTestSupport.h"
#include "PanoramaWriter.h"

#include <algorithm>
#include <cmath>

// The eye-combining and inverse gamma kernels, run on the device against values worked out on
// the host.
namespace {

const cl_image_format kFloat{CL_RGBA, CL_FLOAT};

// Each pixel holds (x, y, eye, 1), so a read tells where it came from.
std::vector<float> eyeImage(size_t width, size_t height, float eye)
{
    // Four floats per pixel and no row padding: with width 5, pixel (2, 1) starts at (1 * 5 + 2) *
    // 4 = 28.
    std::vector<float> pixels(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            float* p = &pixels[(y * width + x) * 4];
            p[0] = static_cast<float>(x);
            p[1] = static_cast<float>(y);
            p[2] = eye;
            p[3] = 1.0f;
        }
    }
    return pixels;
}

class WriterKernels : public testing::Test
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }
    Kernels& k = *SharedKernels::get();
};

} // namespace

TEST_F(WriterKernels, CombineTheFirstEyeOnTopOrOnTheLeft)
{
    // The sides differ so that swapped width and height give wrong coordinates.
    const size_t w = 5;
    const size_t h = 3;
    const std::vector<float> left = eyeImage(w, h, 0.0f);
    const std::vector<float> right = eyeImage(w, h, 1.0f);
    TestImage first(k, w, h, kFloat, left.data());
    TestImage second(k, w, h, kFloat, right.data());
    for (bool topBottom : {true, false}) {
        SCOPED_TRACE(topBottom ? "top-bottom" : "side by side");
        // Only the stacking axis doubles: 5 x 6 for top-bottom, 10 x 3 for side by side.
        const size_t cw = topBottom ? w : 2 * w;
        const size_t ch = topBottom ? 2 * h : h;
        TestImage combined(k, cw, ch, kFloat);
        const size_t size[2] = {cw, ch};
        if (topBottom) {
            PanoramaWriter::combineImagesTopBottom(k, size, first.mem, second.mem, combined.mem, 0);
        } else {
            PanoramaWriter::combineImagesSideBySide(k, size, first.mem, second.mem, combined.mem, 0);
        }
        const std::vector<float> result = combined.read<float>();
        for (size_t y = 0; y < ch; ++y) {
            for (size_t x = 0; x < cw; ++x) {
                // Side by side, x = 7 lies in the second eye and must hold that eye's column 2
                // with y unchanged; top-bottom, y = 4 must hold its row 1.
                const bool secondEye = topBottom ? y >= h : x >= w;
                const float* p = &result[(y * cw + x) * 4];
                // The subtraction is reached only when x >= w, so the unsigned value cannot wrap.
                EXPECT_EQ(p[0], static_cast<float>(secondEye && !topBottom ? x - w : x)) << x << "," << y;
                EXPECT_EQ(p[1], static_cast<float>(secondEye && topBottom ? y - h : y)) << x << "," << y;
                EXPECT_EQ(p[2], secondEye ? 1.0f : 0.0f) << x << "," << y;
                EXPECT_EQ(p[3], 1.0f);
            }
        }
    }
}

TEST_F(WriterKernels, InverseGammaDecodesTheSrgbCurveAndKeepsAlpha)
{
    // Colour values across the toe, the knee and the top; alpha values that must stay.
    const float values[] = {0.0f, 0.02f, 0.04045f, 0.0405f, 0.2f, 0.5f, 0.735f, 1.0f, -0.1f, 0.3f, 0.9f, 0.01f};
    const size_t w = 4;
    const size_t h = 3;
    std::vector<float> pixels(w * h * 4);
    for (size_t i = 0; i < w * h; ++i) {
        for (size_t c = 0; c < 4; ++c) {
            // The step of 5 shares no factor with 12, so each channel runs through all twelve
            // values, in a different order.
            pixels[i * 4 + c] = values[(i + c * 5) % 12];
        }
    }
    // Pixel 0 against published sRGB values: mid grey decodes to 0.214041, 0 and 1 stay.
    const float known[4] = {0.5f, 1.0f, 0.0f, 0.25f};
    std::copy(known, known + 4, pixels.begin());
    TestImage source(k, w, h, kFloat, pixels.data());
    TestImage destination(k, w, h, kFloat);
    const size_t size[2] = {w, h};
    k.inverseGammaCorrection(size, source.mem, destination.mem, 0);
    const std::vector<float> result = destination.read<float>();
    // The negative input takes the linear branch, -0.1 / 12.92 = -0.00774, so the kernel must not
    // clamp it to zero.
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    for (size_t i = 0; i < w * h; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(result[i * 4 + c], linear(pixels[i * 4 + c]), 2e-6) << i << " channel " << c;
        }
        // Alpha must be passed through, not computed, hence the exact comparison.
        EXPECT_EQ(result[i * 4 + 3], pixels[i * 4 + 3]) << i;
    }
    // These constants bypass the lambda, so an error shared by kernel and lambda would still show.
    EXPECT_NEAR(result[0], 0.214041f, 1e-6f);
    EXPECT_NEAR(result[1], 1.0f, 1e-6f);
    EXPECT_EQ(result[2], 0.0f);
    EXPECT_EQ(result[3], 0.25f);
}
