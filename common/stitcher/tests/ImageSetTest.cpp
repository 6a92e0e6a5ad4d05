/*
 * Checks that an image set hands out zeroed host blocks and uploads them in list order to device
 * images through one pooled staging image. The fixture marks each block with its index and pixel
 * positions, and destinations start out filled with -7, so a misplaced or missing copy shows. The
 * resource manager's counts, taken before and after an upload, show that the staging image is
 * requested once and given back, even when the upload raises.
 */
#include "ImageSet.h"
#include "KernelTestSupport.h"
#include "MessageCapture.h"
#include "StitcherException.h"

#include <algorithm>

namespace {

const cl_image_format kFloat{CL_RGBA, CL_FLOAT};

class ImageSetUpload : public testing::Test
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }

    // Fills block i with pixels (i, x, y, 0.5) so that each block and pixel is told apart.
    void fill(ImageSet& set)
    {
        for (int i = 0; i < set.images.size(); ++i) {
            for (size_t y = 0; y < h; ++y) {
                for (size_t x = 0; x < w; ++x) {
                    float* p = set.images[i] + (y * w + x) * 4;
                    p[0] = static_cast<float>(i);
                    p[1] = static_cast<float>(x);
                    p[2] = static_cast<float>(y);
                    p[3] = 0.5f;
                }
            }
        }
    }

    // Requests are counted per key, so this has to equal the key upload asks with; fields not set
    // here keep their defaults.
    static ResourceManager::ImageKey stagingKey(size_t width, size_t height)
    {
        ResourceManager::ImageKey key;
        key.width = width;
        key.height = height;
        key.format = kFloat;
        return key;
    }

    Kernels& k = *SharedKernels::get();
    const size_t w = 6;
    const size_t h = 5;
};

} // namespace

TEST(ImageSet, AllocatesZeroedBlocksAndClearsToAnEmptyList)
{
    ImageSet set;
    // Each allocate call adds to the list: two blocks of 3 x 2 x 4 = 24 floats here, then one of
    // 6, which makes three.
    set.allocate(3, 2, 4, 2);
    set.allocate(3, 2, 1, 1);
    ASSERT_EQ(set.images.size(), 3);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(set.images[i], nullptr);
        EXPECT_TRUE(std::all_of(set.images[i], set.images[i] + 24, [](float v) { return v == 0.0f; }));
    }
    set.clear();
    EXPECT_TRUE(set.images.isEmpty());
    // Clearing an already empty set must work too.
    set.clear();
}

// Image i lands in destination i, in list order; images beyond the count stay on the host and
// their destinations keep what they held.
TEST_F(ImageSetUpload, UploadsImagesInListOrderUpToTheCount)
{
    ImageSet set;
    set.allocate(w, h, 4, 3);
    fill(set);
    const std::vector<float> marker(w * h * 4, -7.0f);
    TestImage d0(k, w, h, kFloat, marker.data());
    TestImage d1(k, w, h, kFloat, marker.data());
    TestImage d2(k, w, h, kFloat, marker.data());
    const cl_mem destinations[3] = {d0.mem, d1.mem, d2.mem};
    const int requestsBefore = ResourceManager::imageRequestCount(k.context, stagingKey(w, h));
    const int inUseBefore = ResourceManager::counters(k.context).inUseImages;
    set.upload(&k, destinations, w, h, 2);
    // Two images went up, yet only one staging image was requested: it serves the whole list.
    EXPECT_EQ(ResourceManager::imageRequestCount(k.context, stagingKey(w, h)), requestsBefore + 1);
    EXPECT_EQ(ResourceManager::counters(k.context).inUseImages, inUseBefore);
    const TestImage* uploaded[2] = {&d0, &d1};
    for (int i = 0; i < 2; ++i) {
        const std::vector<float> result = uploaded[i]->read<float>();
        EXPECT_TRUE(std::equal(result.begin(), result.end(), set.images[i])) << "destination " << i;
    }
    EXPECT_EQ(d2.read<float>(), marker);
}

// A destination larger than the images receives them at its origin.
TEST_F(ImageSetUpload, FillsTheCornerOfALargerDestination)
{
    ImageSet set;
    set.allocate(w, h, 4, 1);
    fill(set);
    // The destination is 9 x 7 pixels, so its rows are 9 pixels apart but those of the host block
    // only 6; mixing up the two row lengths would break the position checks below.
    const std::vector<float> marker((w + 3) * (h + 2) * 4, -7.0f);
    TestImage large(k, w + 3, h + 2, kFloat, marker.data());
    set.upload(&k, &large.mem, w, h, 1);
    const std::vector<float> result = large.read<float>();
    for (size_t y = 0; y < h + 2; ++y) {
        for (size_t x = 0; x < w + 3; ++x) {
            const float* p = &result[(y * (w + 3) + x) * 4];
            if (x < w && y < h) {
                EXPECT_EQ(p[1], static_cast<float>(x));
                EXPECT_EQ(p[2], static_cast<float>(y));
            } else {
                EXPECT_EQ(p[0], -7.0f) << x << "," << y;
            }
        }
    }
}

TEST_F(ImageSetUpload, CountZeroTakesAndGivesBackTheStagingImageOnly)
{
    ImageSet set;
    const int requestsBefore = ResourceManager::imageRequestCount(k.context, stagingKey(w + 1, h));
    const int inUseBefore = ResourceManager::counters(k.context).inUseImages;
    // The width w + 1 sets this test's request key apart from that of the w by h uploads. With a
    // count of 0, neither the null destinations nor the empty set may be read.
    set.upload(&k, nullptr, w + 1, h, 0);
    EXPECT_EQ(ResourceManager::imageRequestCount(k.context, stagingKey(w + 1, h)), requestsBefore + 1);
    EXPECT_EQ(ResourceManager::counters(k.context).inUseImages, inUseBefore);
}

// A failed write raises its OpenCL status after the copies before it; the staging image goes
// back either way. Asking for more images than the set holds is refused before any work.
TEST_F(ImageSetUpload, FailuresRaiseAndGiveBackTheStagingImage)
{
    ImageSet set;
    set.allocate(w, h, 4, 2);
    fill(set);
    std::free(set.images[1]);
    // The null entry keeps the list size at 2, so the count is accepted and it is the second write
    // that fails: OpenCL answers a null host pointer with CL_INVALID_VALUE.
    set.images[1] = nullptr;
    const std::vector<float> marker(w * h * 4, -7.0f);
    TestImage d0(k, w, h, kFloat, marker.data());
    TestImage d1(k, w, h, kFloat, marker.data());
    const cl_mem destinations[2] = {d0.mem, d1.mem};
    const int inUseBefore = ResourceManager::counters(k.context).inUseImages;
    {
        MessageCapture capture;
        try {
            set.upload(&k, destinations, w, h, 2);
            ADD_FAILURE() << "a missing block was uploaded";
        } catch (const StitcherException& e) {
            EXPECT_EQ(e.code, CL_INVALID_VALUE);
        }
        EXPECT_TRUE(capture.contains("\"clEnqueueWriteImage\"")) << capture.lines().join('\n').toStdString();
    }
    EXPECT_EQ(ResourceManager::counters(k.context).inUseImages, inUseBefore);
    const std::vector<float> first = d0.read<float>();
    EXPECT_TRUE(std::equal(first.begin(), first.end(), set.images[0]));

    MessageCapture capture;
    try {
        // destinations holds only two entries, so the refusal has to come before a third is read.
        // Its code 1 cannot be mistaken for an OpenCL error, as those are negative.
        set.upload(&k, destinations, w, h, 3);
        ADD_FAILURE() << "three of two images were uploaded";
    } catch (const StitcherException& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_TRUE(capture.contains("\"ImageSet::upload\"")) << capture.lines().join('\n').toStdString();
    EXPECT_EQ(ResourceManager::counters(k.context).inUseImages, inUseBefore);
}
