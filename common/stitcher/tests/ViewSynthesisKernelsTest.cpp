#include "KernelTestSupport.h"
#include "SphericalStereoPanorama.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// The seam view's kernels on a 32 x 32 view whose lens is the view geometry itself (equidistant,
// centred, the same field), so that a source pixel lands exactly where its flow puts it.
namespace {

constexpr size_t kSide = 32;
const cl_image_format kFloat{CL_RGBA, CL_FLOAT};

LensDescriptor viewLens()
{
    LensDescriptor lens{};
    lens.circleScaleX = 1.0f;
    lens.circleScaleY = 1.0f;
    lens.halfFov = 1.5f;
    lens.meanFocal = 16.0f / 1.5f;
    lens.imageWidth = static_cast<float>(kSide);
    lens.flowFov = 1.5f;
    lens.maxLensFov = 1.5f;
    return lens;
}

std::vector<float> filled(float r, float g, float b, float a)
{
    std::vector<float> pixels(kSide * kSide * 4);
    for (size_t i = 0; i < kSide * kSide; ++i) {
        pixels[i * 4] = r;
        pixels[i * 4 + 1] = g;
        pixels[i * 4 + 2] = b;
        pixels[i * 4 + 3] = a;
    }
    return pixels;
}

} // namespace

// Column 10 is near (its flow moves it two pixels right), everything else at infinity: where it
// lands on column 12 it hides column 12's own source, column 10 is left a hole, and the hole
// filter closes it from its neighbours without touching the pixels the warp reached.
TEST(ViewSynthesisKernels, TheNearerSourceWinsAndHolesAreMarkedAndFilled)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    std::vector<float> camera(kSide * kSide * 4);
    std::vector<float> flow(kSide * kSide * 4, 0.0f);
    for (size_t y = 0; y < kSide; ++y) {
        for (size_t x = 0; x < kSide; ++x) {
            camera[(y * kSide + x) * 4] = static_cast<float>(x) / kSide;
            camera[(y * kSide + x) * 4 + 3] = 1.0f;
        }
        flow[(y * kSide + 10) * 4] = 2.0f;
    }
    TestImage image(k, kSide, kSide, kFloat, camera.data());
    TestImage flowImage(k, kSide, kSide, kFloat, flow.data());
    // Blend position 1 everywhere: camera A moves by its whole flow.
    const std::vector<float> maskPixels = filled(1.0f, 1.0f, 0.0f, 1.0f);
    TestImage mask(k, kSide, kSide, kFloat, maskPixels.data());
    cl_int status = CL_SUCCESS;
    const size_t bufferBytes = kSide * kSide * 5 * sizeof(float);
    cl_mem warpA = clCreateBuffer(k.context, CL_MEM_READ_WRITE, bufferBytes, nullptr, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    cl_mem warpB = clCreateBuffer(k.context, CL_MEM_READ_WRITE, bufferBytes, nullptr, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    const size_t size[2] = {kSide, kSide};
    k.clearBuffer(size, warpA, 5, 0, 0);
    k.clearBuffer(size, warpB, 5, 0, 0);
    PixelRange range{};
    for (int c = 0; c < 4; ++c) {
        range.maximum[c] = 1.0f;
    }
    range.channels = 3;
    Any8 zero{};
    Any8 margins{};
    margins.floats = {{0.0f, 1.0f}};
    const cl_float2 viewSize = {{static_cast<float>(kSide), static_cast<float>(kSide)}};
    SphericalStereoPanorama::warpedFisheyeImage(k, size, image.mem, flowImage.mem, mask.mem, warpA, viewLens(), range,
                                                1.0f, 0.0f, zero, viewSize, margins, 0.0f, 0.0f, 0.0f, 0);
    std::vector<float> words(kSide * kSide * 5);
    ASSERT_EQ(clEnqueueReadBuffer(k.hostQueue, warpA, CL_TRUE, 0, bufferBytes, words.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    const size_t row = 16;
    const float* landed = &words[(row * kSide + 12) * 5];
    ASSERT_GT(landed[3], 0.5f);
    EXPECT_NEAR(landed[0] / landed[3], 10.0f / kSide, 0.01f) << "column 12 shows the near column 10";
    EXPECT_EQ(words[(row * kSide + 10) * 5 + 3], 0.0f) << "nothing lands where the near column left";
    const float* far = &words[(row * kSide + 14) * 5];
    EXPECT_NEAR(far[0] / far[3], 14.0f / kSide, 0.01f);

    // Only camera A reached the view: one-sided pixels lend the fallback weight, holes none.
    TestImage view(k, kSide, kSide, kFloat);
    TestImage badPixels(k, kSide, kSide, kFloat);
    TestImage filledView(k, kSide, kSide, kFloat);
    SphericalStereoPanorama::interpolatedFisheyeImage(k, size, warpA, warpB, mask.mem, view.mem, badPixels.mem, 0.0f,
                                                      0.0f, 1.25f, 32.0f, 0.3f, 0);
    SphericalStereoPanorama::edgeFilter(k, size, view.mem, filledView.mem, 0);
    const std::vector<float> synthesised = view.read<float>();
    const std::vector<float> weights = badPixels.read<float>();
    const std::vector<float> closed = filledView.read<float>();
    EXPECT_EQ(synthesised[(row * kSide + 10) * 4 + 3], 0.0f);
    EXPECT_EQ(weights[(row * kSide + 10) * 4], 0.0f);
    EXPECT_EQ(weights[(row * kSide + 12) * 4], 1.25f);
    EXPECT_NEAR(closed[(row * kSide + 10) * 4], 10.0f / kSide, 0.01f) << "the hole takes its neighbours' mean";
    EXPECT_EQ(closed[(row * kSide + 10) * 4 + 3], 1.0f);
    EXPECT_EQ(closed[(row * kSide + 12) * 4], synthesised[(row * kSide + 12) * 4]);
    clReleaseMemObject(warpA);
    clReleaseMemObject(warpB);
}

// Where both warps reached a pixel they mix by the mask's blend position; the masked view keeps
// only the pixels inside the mask.
TEST(ViewSynthesisKernels, BothWarpsMixByTheBlendPositionInsideTheMask)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    const size_t words = kSide * kSide * 5;
    std::vector<float> a(words, 0.0f);
    std::vector<float> b(words, 0.0f);
    std::vector<float> maskPixels(kSide * kSide * 4, 0.0f);
    for (size_t i = 0; i < kSide * kSide; ++i) {
        // A holds 0.2 with weight 2, B 0.6 with weight 0.5; the blend runs along the columns and
        // the left half is outside.
        a[i * 5] = 0.4f;
        a[i * 5 + 3] = 2.0f;
        b[i * 5] = 0.3f;
        b[i * 5 + 3] = 0.5f;
        maskPixels[i * 4] = static_cast<float>(i % kSide) / (kSide - 1);
        maskPixels[i * 4 + 1] = i % kSide >= kSide / 2 ? 1.0f : 0.0f;
    }
    cl_int status = CL_SUCCESS;
    cl_mem warpA = clCreateBuffer(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, words * 4, a.data(), &status);
    cl_mem warpB = clCreateBuffer(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, words * 4, b.data(), &status);
    TestImage mask(k, kSide, kSide, kFloat, maskPixels.data());
    TestImage view(k, kSide, kSide, kFloat);
    TestImage badPixels(k, kSide, kSide, kFloat);
    TestImage masked(k, kSide, kSide, kFloat);
    const size_t size[2] = {kSide, kSide};
    SphericalStereoPanorama::interpolatedFisheyeImage(k, size, warpA, warpB, mask.mem, view.mem, badPixels.mem, 0.0f,
                                                      0.0f, 1.25f, 32.0f, 0.3f, 0);
    k.maskImage(k.maskImageWithInterpolationMaskKernel, size, view.mem, mask.mem, masked.mem, 0);
    const std::vector<float> mixed = view.read<float>();
    const std::vector<float> weights = badPixels.read<float>();
    const std::vector<float> kept = masked.read<float>();
    for (size_t x = 0; x < kSide; ++x) {
        const size_t i = 5 * kSide + x;
        const float t = static_cast<float>(x) / (kSide - 1);
        if (x >= kSide / 2) {
            EXPECT_NEAR(mixed[i * 4], (1.0f - t) * 0.2f + t * 0.6f, 1e-5f) << x;
            EXPECT_EQ(weights[i * 4], 32.0f) << x;
            EXPECT_EQ(kept[i * 4], mixed[i * 4]) << x;
        } else {
            EXPECT_EQ(mixed[i * 4 + 3], 0.0f) << x;
            EXPECT_EQ(kept[i * 4], 0.0f) << x;
        }
    }
    clReleaseMemObject(warpA);
    clReleaseMemObject(warpB);
}

namespace {

// The forward warp as it was first written, on the host: every pixel takes all three steps
// towards its landing position and unprojects its own position once more for the colour, with no
// step or direction reused.
constexpr long kFlowSide = 20;

struct WarpModel
{
    LensDescriptor lens;
    RotationQuaternion rotation;
    float margins[2];
    float direction;
    const std::vector<float>& camera;
    const std::vector<float>& flow;
    const std::vector<float>& mask;

    static bool viewPosition(const float* d, float size, float fov, float* p)
    {
        const float norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (!(norm > 0.0f)) {
            return false;
        }
        const float theta = std::acos(std::clamp(d[2] / norm, -1.0f, 1.0f));
        if (theta > fov) {
            return false;
        }
        const float radius = 0.5f * size;
        const float r = theta * radius / fov;
        const float side = std::sqrt(d[0] * d[0] + d[1] * d[1]);
        p[0] = side > 0.0f ? radius + r * d[0] / side : radius;
        p[1] = side > 0.0f ? radius + r * d[1] / side : radius;
        return true;
    }

    const float* maskAt(float x, float y) const
    {
        const long mx = std::clamp<long>(static_cast<long>(std::floor(x + 0.5f)), 0, kSide - 1);
        const long my = std::clamp<long>(static_cast<long>(std::floor(y + 0.5f)), 0, kSide - 1);
        return &mask[(my * kSide + mx) * 4];
    }

    // The linear sampler's read of channel c at pixel position (x, y) (centres at whole numbers)
    // of a side x side image, edges clamped.
    static float linear(const std::vector<float>& pixels, long side, float x, float y, int c)
    {
        const float fx = std::floor(x);
        const float fy = std::floor(y);
        const auto pixel = [&](float px, float py) {
            const long cx = std::clamp<long>(static_cast<long>(px), 0, side - 1);
            const long cy = std::clamp<long>(static_cast<long>(py), 0, side - 1);
            return pixels[(cy * side + cx) * 4 + c];
        };
        const float ax = x - fx;
        const float ay = y - fy;
        return (1 - ay) * ((1 - ax) * pixel(fx, fy) + ax * pixel(fx + 1, fy)) +
               ay * ((1 - ax) * pixel(fx, fy + 1) + ax * pixel(fx + 1, fy + 1));
    }

    // Landing position, key and colour of view pixel (x, y), or false where it does not splat.
    bool source(size_t x, size_t y, float* target, int* key, float* colour) const
    {
        const float S = lens.circleScaleX * lens.imageWidth;
        const float pp[2] = {(x + 0.5f) * S / kSide - 0.5f, (y + 0.5f) * S / kSide - 0.5f};
        // The flow is coarser than the view, read between its pixels.
        const float toFlow = static_cast<float>(kFlowSide) / kSide;
        const float fx = (x + 0.5f) * toFlow - 0.5f;
        const float fy = (y + 0.5f) * toFlow - 0.5f;
        const float shift[2] = {linear(flow, kFlowSide, fx, fy, 0), linear(flow, kFlowSide, fx, fy, 1)};
        float share = 0.5f;
        bool inside = false;
        for (int step = 0; step < 3; ++step) {
            const float fraction = direction != 0.0f ? 1.0f - share : share;
            float d[3];
            if (lensUnprojectAbout(&lens, 0.5f * S, 0.5f * S, pp[0] + fraction * shift[0], pp[1] + fraction * shift[1],
                                   d) == 0 ||
                !viewPosition(d, kSide, lens.flowFov, target)) {
                return false;
            }
            const float* m = maskAt(target[0], target[1]);
            inside = m[1] > 0.0f;
            if (!inside && step == 0) {
                return false;
            }
            share = std::clamp((m[0] - margins[0]) / (margins[1] - margins[0]), 0.0f, 1.0f);
        }
        float d[3];
        float v[3];
        float px = 0;
        float py = 0;
        if (!inside || lensUnprojectAbout(&lens, 0.5f * S, 0.5f * S, pp[0], pp[1], d) == 0) {
            return false;
        }
        rotateByInverse(rotation, d[0], d[1], d[2], v);
        if (lensProject(&lens, v[0], v[1], v[2], &px, &py) == 0) {
            return false;
        }
        for (int c = 0; c < 3; ++c) {
            colour[c] = std::clamp(linear(camera, kSide, px, py, c), 0.0f, 1.0f);
        }
        *key = 1 + static_cast<int>(std::sqrt(shift[0] * shift[0] + shift[1] * shift[1]) * 8.0f);
        return true;
    }

    // Both passes over the whole view into a buffer of five words a pixel.
    std::vector<float> buffer() const
    {
        std::vector<float> words(kSide * kSide * 5, 0.0f);
        std::vector<int> keys(kSide * kSide, 0);
        for (int pass = 1; pass >= 0; --pass) {
            for (size_t y = 0; y < kSide; ++y) {
                for (size_t x = 0; x < kSide; ++x) {
                    float target[2];
                    float colour[3];
                    int key = 0;
                    if (!source(x, y, target, &key, colour)) {
                        continue;
                    }
                    const float fx = std::floor(target[0]);
                    const float fy = std::floor(target[1]);
                    for (int j = 0; j < 2; ++j) {
                        for (int i = 0; i < 2; ++i) {
                            const long tx = static_cast<long>(fx) + i;
                            const long ty = static_cast<long>(fy) + j;
                            const float w = (i != 0 ? target[0] - fx : 1.0f - target[0] + fx) *
                                            (j != 0 ? target[1] - fy : 1.0f - target[1] + fy);
                            if (tx < 0 || ty < 0 || tx >= long(kSide) || ty >= long(kSide) || !(w > 1e-4f)) {
                                continue;
                            }
                            const size_t at = ty * kSide + tx;
                            if (pass != 0) {
                                keys[at] = std::max(keys[at], key);
                            } else if (key >= keys[at] - 1) {
                                for (int c = 0; c < 3; ++c) {
                                    words[at * 5 + c] += w * colour[c];
                                }
                                words[at * 5 + 3] += w;
                            }
                        }
                    }
                }
            }
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            std::memcpy(&words[i * 5 + 4], &keys[i], sizeof(int));
        }
        return words;
    }
};

} // namespace

// The warp stops its steps once they repeat a position, reuses the direction of a step taken at
// the pixel's own position and reads its flow and colour between pixels without a sampler; it
// must still fill the buffer as the three full steps and the linear sampler do, on a distorted,
// turned lens whose coarser flow is zero over a strip, with the share eased over margins (so that
// steps repeat on both sides of the band) and a strip outside the mask.
TEST(ViewSynthesisKernels, TheWarpFillsItsBufferAsTheThreeFullStepsDo)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    std::vector<float> camera(kSide * kSide * 4);
    std::vector<float> flow(kFlowSide * kFlowSide * 4, 0.0f);
    for (long y = 0; y < kFlowSide; ++y) {
        for (long x = 4; x < kFlowSide; ++x) {
            flow[(y * kFlowSide + x) * 4] = 2.5f * std::sin(0.5f * y) + 0.8f;
            flow[(y * kFlowSide + x) * 4 + 1] = 0.7f * std::cos(0.3f * x);
        }
    }
    std::vector<float> maskPixels(kSide * kSide * 4, 0.0f);
    for (size_t y = 0; y < kSide; ++y) {
        for (size_t x = 0; x < kSide; ++x) {
            float* c = &camera[(y * kSide + x) * 4];
            c[0] = static_cast<float>(x) / kSide;
            c[1] = static_cast<float>(y) / kSide;
            c[2] = static_cast<float>((x * 7 + y * 3) % 11) / 11.0f;
            c[3] = 1.0f;
            maskPixels[(y * kSide + x) * 4] = static_cast<float>(x) / (kSide - 1);
            maskPixels[(y * kSide + x) * 4 + 1] = x >= 24 && x < 27 ? 0.0f : 1.0f;
        }
    }
    LensDescriptor lens = viewLens();
    lens.k0 = -0.03f;
    lens.k1 = 0.004f;
    lens.maxLensFov = 1.6f;
    TestImage image(k, kSide, kSide, kFloat, camera.data());
    TestImage flowImage(k, kFlowSide, kFlowSide, kFloat, flow.data());
    TestImage mask(k, kSide, kSide, kFloat, maskPixels.data());
    PixelRange range{};
    for (int c = 0; c < 4; ++c) {
        range.maximum[c] = 1.0f;
    }
    range.channels = 3;
    Any8 zero{};
    Any8 margins{};
    margins.floats = {{0.25f, 0.75f}};
    const cl_float2 viewSize = {{static_cast<float>(kSide), static_cast<float>(kSide)}};
    const size_t size[2] = {kSide, kSide};
    const size_t bufferBytes = kSide * kSide * 5 * sizeof(float);
    for (const float direction : {0.0f, 1.0f}) {
        SCOPED_TRACE(direction);
        cl_int status = CL_SUCCESS;
        cl_mem warp = clCreateBuffer(k.context, CL_MEM_READ_WRITE, bufferBytes, nullptr, &status);
        ASSERT_EQ(status, CL_SUCCESS);
        k.clearBuffer(size, warp, 5, 0, 0);
        SphericalStereoPanorama::warpedFisheyeImage(k, size, image.mem, flowImage.mem, mask.mem, warp, lens, range,
                                                    1.0f, direction, zero, viewSize, margins, 4.0f, -2.0f, 1.0f, 0);
        std::vector<float> words(kSide * kSide * 5);
        ASSERT_EQ(clEnqueueReadBuffer(k.hostQueue, warp, CL_TRUE, 0, bufferBytes, words.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
        clReleaseMemObject(warp);
        const WarpModel model{
            lens, Kernels::rotationQuaternion(4.0f, -2.0f, 1.0f), {0.25f, 0.75f}, direction, camera, flow, maskPixels};
        const std::vector<float> expected = model.buffer();
        // The device's sin, cos and acos round apart from the host's: a key or a nearest mask
        // pixel may tip over at a boundary for the odd pixel, never for many.
        size_t reached = 0;
        size_t apart = 0;
        for (size_t i = 0; i < kSide * kSide; ++i) {
            int key = 0;
            int expectedKey = 0;
            std::memcpy(&key, &words[i * 5 + 4], sizeof(int));
            std::memcpy(&expectedKey, &expected[i * 5 + 4], sizeof(int));
            reached += expected[i * 5 + 3] > 0.0f ? 1 : 0;
            bool same = key == expectedKey;
            for (int w = 0; w < 4; ++w) {
                same = same && std::fabs(words[i * 5 + w] - expected[i * 5 + w]) < 1e-3f;
            }
            apart += same ? 0 : 1;
        }
        EXPECT_GT(reached, kSide * kSide / 2);
        EXPECT_LE(apart, kSide * kSide / 200) << "of " << reached << " pixels reached";
    }
}
