#include "GaussianBlur.h"
#include "KernelTestSupport.h"

namespace {

const cl_image_format kHalf{CL_RGBA, CL_HALF_FLOAT};

size_t widthOf(cl_mem image)
{
    size_t width = 0;
    clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof(width), &width, nullptr);
    return width;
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
