/*
 * Checks the Gaussian blur on the device against sums worked out on the host in double precision,
 * and checks that repeated calls reuse their images. The blur works in place, so the comparisons
 * keep the source pixels on the host. The plain blur is compared with a direct 2-D sum over the
 * weights the device itself built, the masked one with two 1-D passes written out here. Repeatable
 * noise supplies the pixels for both.
 */
#include "GaussianBlur.h"
#include "KernelTestSupport.h"

#include <QtCore/qfloat16.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const cl_image_format kHalf{CL_RGBA, CL_HALF_FLOAT};

size_t widthOf(cl_mem image)
{
    size_t width = 0;
    clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof(width), &width, nullptr);
    return width;
}

// The convolution as first written: every weight of the square kernel image times the source
// read linearly at the weight's offset from the pixel (half a pixel off for an even side), edges
// clamped; in double, on the host.
std::vector<double> directConvolution(const std::vector<float>& pixels, size_t w, size_t h,
                                      const std::vector<float>& weights, size_t side)
{
    // Coordinates are signed so that a read left of or above the image, such as x = -1, clamps to
    // 0 instead of wrapping to a huge index.
    const auto texel = [&](long x, long y, int c) {
        x = std::clamp<long>(x, 0, static_cast<long>(w) - 1);
        y = std::clamp<long>(y, 0, static_cast<long>(h) - 1);
        return static_cast<double>(pixels[(y * w + x) * 4 + c]);
    };
    // Pixel centres lie at half coordinates: x = 3.5 gives u = 3 and a = 0, which reads texel 3
    // alone, while x = 4 gives a = 0.5 and the mean of texels 3 and 4.
    const auto linear = [&](double x, double y, int c) {
        const double u = x - 0.5;
        const double v = y - 0.5;
        const long i = static_cast<long>(std::floor(u));
        const long j = static_cast<long>(std::floor(v));
        const double a = u - i;
        const double b = v - j;
        return (1 - a) * (1 - b) * texel(i, j, c) + a * (1 - b) * texel(i + 1, j, c) +
               (1 - a) * b * texel(i, j + 1, c) + a * b * texel(i + 1, j + 1, c);
    };
    // Side 5 gives a centre of 2 and whole offsets from -2 to 2; side 6 gives 2.5 and offsets from
    // -2.5 to 2.5, so its reads fall between pixels.
    const double centre = 0.5 * (static_cast<double>(side) - 1.0);
    std::vector<double> result(w * h * 4, 0.0);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            for (size_t j = 0; j < side; ++j) {
                for (size_t i = 0; i < side; ++i) {
                    // Weights are stored four values apart and the first is used. The sum is not
                    // divided by their total, so weights that do not add up to 1 would change the
                    // brightness.
                    const double weight = weights[(j * side + i) * 4];
                    for (int c = 0; c < 4; ++c) {
                        result[(y * w + x) * 4 + c] += weight * linear(x + i - centre + 0.5, y + j - centre + 0.5, c);
                    }
                }
            }
        }
    }
    return result;
}

// A linear congruential generator; unsigned overflow wraps by definition, so a seed gives the same
// values on every run. Dropping the low 8 bits leaves 24, which a float holds exactly, and
// dividing by 2^24 keeps the values in [0, 1).
std::vector<float> noise(size_t count, uint32_t seed)
{
    std::vector<float> values(count);
    for (float& v : values) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    }
    return values;
}

class GaussianBlurTest : public testing::Test
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }
};

} // namespace

TEST_F(GaussianBlurTest, ABlurredConstantStaysConstant)
{
    Kernels& k = *SharedKernels::get();
    const size_t w = 40;
    const size_t h = 24;
    const size_t size[2] = {w, h};
    TestImage image(k, w, h, kHalf);
    TestImage mask(k, w, h, {CL_R, CL_HALF_FLOAT});
    k.clearImage(size, image.mem, 0.375f, 0, 0, 0);
    k.clearImage(size, mask.mem, 1.0f, 0, 0, 0);
    GaussianBlur blur;
    blur.blur(k, image.mem, 4.0f, 5.0f / 3.33333f, w, h, kHalf);
    // The raw words are compared, so not even a last-bit error passes. 0x3600 has the exponent 13
    // - 15 = -2 and a fraction of one half: 1.5 x 0.25 = 0.375.
    for (float v : image.read<uint16_t>()) {
        ASSERT_EQ(v, 0x3600); // 0.375 in half precision, exactly
    }
    blur.blur(k, image.mem, mask.mem, w, h, kHalf);
    for (float v : image.read<uint16_t>()) {
        ASSERT_EQ(v, 0x3600);
    }
}

TEST_F(GaussianBlurTest, ABlurSpreadsAPointSymmetrically)
{
    Kernels& k = *SharedKernels::get();
    const size_t w = 17;
    const size_t h = 17;
    const cl_image_format format{CL_RGBA, CL_FLOAT};
    std::vector<float> pixels(w * h * 4, 0.0f);
    pixels[(8 * w + 8) * 4] = 1.0f;
    TestImage image(k, w, h, format, pixels.data());
    GaussianBlur blur;
    // Radius 3 makes a kernel of side 8, which reaches 4 pixels with its linear reads. The spread
    // from (8, 8) stays within 4 to 12, so edge clamping does not disturb the sum.
    blur.blur(k, image.mem, 3.0f, 4.0f / 3.33333f, w, h, format);
    const std::vector<float> result = image.read<float>();
    float sum = 0;
    for (size_t i = 0; i < result.size(); i += 4) {
        sum += result[i];
    }
    EXPECT_NEAR(sum, 1.0f, 1e-4f);
    // An even kernel side centres between pixels: the spread is symmetric about (8, 8) +- half a pixel.
    EXPECT_LT(result[(8 * w + 8) * 4], 0.5f);
    EXPECT_NEAR(result[(8 * w + 6) * 4], result[(6 * w + 8) * 4], 1e-6f);
}

TEST_F(GaussianBlurTest, KernelImagesAreTwiceTheWholeRadiusPlusOne)
{
    Kernels& k = *SharedKernels::get();
    TestImage image(k, 8, 8, kHalf);
    // The side is twice the whole part of radius + 1: 2.5 gives 3.5, then 3, then 6, the same as
    // 2.0 does.
    const std::pair<float, size_t> cases[] = {{2.5f, 6}, {2.0f, 6}, {0.5f, 2}, {16.0f, 34}};
    for (const auto& c : cases) {
        GaussianBlur blur;
        blur.blur(k, image.mem, c.first, (c.first + 1) / 3.33333f, 8, 8, kHalf);
        ASSERT_NE(blur.kernelImage, nullptr);
        EXPECT_EQ(widthOf(blur.kernelImage), c.second) << c.first;
    }
}

TEST_F(GaussianBlurTest, RepeatedCallsMakeTheirImagesOnce)
{
    Kernels& k = *SharedKernels::get();
    const size_t w = 24;
    const size_t h = 20;
    TestImage image(k, w, h, kHalf);
    TestImage mask(k, w, h, {CL_R, CL_HALF_FLOAT});
    const size_t size[2] = {w, h};
    k.clearImage(size, mask.mem, 1.0f, 0, 0, 0);
    GaussianBlur blur;
    const ResourceManager::ImageKey workKey{w, h, kHalf};
    // The count is taken after the test's own images exist, so the rise of one checked below
    // belongs to the two masked blurs together.
    const int32_t before = ResourceManager::imageRequestCount(k.context, workKey);
    blur.blur(k, image.mem, mask.mem, w, h, kHalf);
    const cl_mem work = blur.workImage;
    blur.blur(k, image.mem, mask.mem, w, h, kHalf);
    EXPECT_EQ(blur.workImage, work);
    EXPECT_EQ(ResourceManager::imageRequestCount(k.context, workKey), before + 1);

    blur.blur(k, image.mem, 2.0f, 0.9f, w, h, kHalf);
    const cl_mem weights = blur.kernelImage;
    const cl_mem convolutionWork = blur.workImage;
    blur.blur(k, image.mem, 2.0f, 0.9f, w, h, kHalf);
    EXPECT_EQ(blur.kernelImage, weights);
    EXPECT_EQ(blur.workImage, convolutionWork);
    // A new sigma rebuilds the weights.
    blur.blur(k, image.mem, 2.0f, 1.2f, w, h, kHalf);
    EXPECT_FLOAT_EQ(blur.sigma, 1.2f);
    k.finish();
}

// The blur runs as two 1-D passes; it must give the direct 2-D sum over its weights, edges and
// the half-pixel centre of even sides included, for the radii the render uses and an odd side.
TEST_F(GaussianBlurTest, TheSeparableConvolutionEqualsTheDirectSumOfItsWeights)
{
    Kernels& k = *SharedKernels::get();
    const size_t w = 23;
    const size_t h = 17;
    const size_t size[2] = {w, h};
    const cl_image_format weightFormat{CL_INTENSITY, CL_FLOAT};
    const struct
    {
        float radius;
        size_t side; // 0: the side GaussianBlur chooses
    } cases[] = {{0.5f, 0}, {2.5f, 0}, {4.0f, 0}, {16.0f, 0}, {2.0f, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " side " << c.side);
        const std::vector<float> pixels = noise(w * h * 4, static_cast<uint32_t>(c.radius * 10 + c.side));
        TestImage image(k, w, h, {CL_RGBA, CL_FLOAT}, pixels.data());
        std::vector<float> weights;
        size_t side = c.side;
        if (side == 0) {
            GaussianBlur blur;
            // The blur has to run first, since it builds the weight image copied below. It also
            // overwrites the image, while pixels keeps the source for the host sum.
            blur.blur(k, image.mem, c.radius, (c.radius + 1) / 3.33333f, w, h, {CL_RGBA, CL_FLOAT});
            // Repeats the side rule: radius 16 gives 34, wider than the 23 by 17 image, so clamped
            // edge reads enter every result pixel.
            side = 2 * static_cast<size_t>(static_cast<int>(c.radius + 1));
            TestImage copy(k, side, side, weightFormat);
            const size_t square[2] = {side, side};
            k.copyPixels(square, blur.kernelImage, copy.mem, 1.0f, 0, 0, 0, 0, 0);
            weights = copy.read<float>();
        } else {
            TestImage weightImage(k, side, side, weightFormat);
            TestImage scratch(k, w, h, {CL_RGBA, CL_FLOAT});
            // GaussianBlur itself picks an even side, so the odd one is tested by calling the two
            // steps directly: the weights first, then the convolution that reads them.
            GaussianBlur::buildGaussianKernel(k, c.radius, (c.radius + 1) / 3.33333f, weightImage.mem, 0);
            GaussianBlur::convolutionFilter(k, size, image.mem, weightImage.mem, scratch.mem, 0);
            weights = weightImage.read<float>();
        }
        const std::vector<double> expected = directConvolution(pixels, w, h, weights, side);
        const std::vector<float> result = image.read<float>();
        for (size_t i = 0; i < result.size(); ++i) {
            ASSERT_NEAR(result[i], expected[i], 2e-6) << "pixel " << i / 4 % w << ", " << i / 4 / w;
        }
    }
}

// In the render's half-float images the pass between the two is rounded to half as well: the
// result stays within two steps of half precision of the direct sum.
TEST_F(GaussianBlurTest, AHalfFloatBlurStaysWithinHalfPrecisionOfTheDirectSum)
{
    Kernels& k = *SharedKernels::get();
    const size_t w = 40;
    const size_t h = 12;
    std::vector<float> pixels = noise(w * h * 4, 7u);
    std::vector<qfloat16> halves(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The host sum must start from the values the device holds, so the noise is rounded to
        // half and taken back to float before either side uses it.
        halves[i] = qfloat16(pixels[i]);
        pixels[i] = static_cast<float>(halves[i]);
    }
    TestImage image(k, w, h, kHalf, halves.data());
    GaussianBlur blur;
    blur.blur(k, image.mem, 4.0f, 5.0f / 3.33333f, w, h, kHalf);
    TestImage weights(k, 10, 10, {CL_INTENSITY, CL_FLOAT});
    const size_t square[2] = {10, 10};
    k.copyPixels(square, blur.kernelImage, weights.mem, 1.0f, 0, 0, 0, 0, 0);
    const std::vector<double> expected = directConvolution(pixels, w, h, weights.read<float>(), 10);
    const std::vector<uint16_t> bits = image.read<uint16_t>();
    std::vector<float> values(bits.size());
    qFloatFromFloat16(values.data(), reinterpret_cast<const qfloat16*>(bits.data()), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const float value = values[i];
        // Values lie in [0, 1]: 1e-3 is two steps of a half just below 1.
        ASSERT_NEAR(value, expected[i], 1e-3) << "pixel " << i / 4 % w << ", " << i / 4 / w;
    }
}

// The masked blur's passes read whole pixels directly; they must give the nine-tap masked sums
// of the linear reads at pixel centres, with masked-out areas (no weight left) kept as they were.
TEST_F(GaussianBlurTest, TheMaskedBlurGivesTheNineTapMaskedSums)
{
    Kernels& k = *SharedKernels::get();
    const size_t w = 21;
    const size_t h = 13;
    const cl_image_format format{CL_RGBA, CL_FLOAT};
    const std::vector<float> pixels = noise(w * h * 4, 11u);
    std::vector<float> maskValues = noise(w * h, 12u);
    // A masked-out block wider than the taps, so some pixels keep their value.
    for (size_t y = 2; y < 12; ++y) {
        // The block covers x 5 to 15 and y 2 to 11. With four taps on each side, the pixels at x 9
        // to 11 and y 6 to 7 meet only zero weights in both passes.
        for (size_t x = 5; x < 16; ++x) {
            maskValues[y * w + x] = 0.0f;
        }
    }
    TestImage image(k, w, h, format, pixels.data());
    TestImage mask(k, w, h, {CL_R, CL_FLOAT}, maskValues.data());
    GaussianBlur blur;
    blur.blur(k, image.mem, mask.mem, w, h, format);

    const auto pass = [&](const std::vector<double>& in, int dx, int dy) {
        std::vector<double> out(in.size());
        for (long y = 0; y < static_cast<long>(h); ++y) {
            for (long x = 0; x < static_cast<long>(w); ++x) {
                double sum[4] = {};
                double total = 0;
                for (int t = -4; t <= 4; ++t) {
                    // Taps past the edge repeat the border pixel together with its mask value, so
                    // that pixel counts several times in both the sum and the total.
                    const long tx = std::clamp<long>(x + t * dx, 0, static_cast<long>(w) - 1);
                    const long ty = std::clamp<long>(y + t * dy, 0, static_cast<long>(h) - 1);
                    // The spatial part is a Gaussian of sigma 2: the outermost tap, t = 4, weighs
                    // exp(-2), about 0.135 against 1 at the centre.
                    const double weight = std::exp(-t * t / 8.0) * maskValues[ty * w + tx];
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += weight * in[(ty * w + tx) * 4 + c];
                    }
                    total += weight;
                }
                for (int c = 0; c < 4; ++c) {
                    out[(y * w + x) * 4 + c] = total > 0 ? sum[c] / total : in[(y * w + x) * 4 + c];
                }
            }
        }
        return out;
    };
    // The inner call runs along x, the outer one along y on its result. Each pass divides by its
    // own masked total, so swapping the two would generally give other values.
    const std::vector<double> expected = pass(pass(std::vector<double>(pixels.begin(), pixels.end()), 1, 0), 0, 1);
    const std::vector<float> result = image.read<float>();
    size_t kept = 0;
    for (size_t i = 0; i < result.size(); ++i) {
        ASSERT_NEAR(result[i], expected[i], 2e-6) << "pixel " << i / 4 % w << ", " << i / 4 / w;
        kept += result[i] == pixels[i] ? 1 : 0;
    }
    // Shows that the case without any weight was reached: the 6 pixels deep inside the block give
    // at least 24 unchanged channel values.
    EXPECT_GT(kept, 0u);
}
