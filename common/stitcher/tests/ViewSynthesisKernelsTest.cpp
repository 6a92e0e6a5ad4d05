#include "KernelTestSupport.h"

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
    k.warpedFisheyeImage(size, image.mem, flowImage.mem, mask.mem, warpA, viewLens(), range, 1.0f, 0.0f, zero, viewSize,
                         margins, 0.0f, 0.0f, 0.0f, 0);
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
    k.interpolatedFisheyeImage(size, warpA, warpB, mask.mem, view.mem, badPixels.mem, 0.0f, 0.0f, 1.25f, 32.0f, 0.3f,
                               0);
    k.edgeFilter(size, view.mem, filledView.mem, 0);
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
    k.interpolatedFisheyeImage(size, warpA, warpB, mask.mem, view.mem, badPixels.mem, 0.0f, 0.0f, 1.25f, 32.0f, 0.3f,
                               0);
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
