/*
 * Checks the cache of OpenCL buffers and images: what is reused, what is destroyed, and what the
 * counters say. Each fixture test starts with a fresh context, so that counters and free lists
 * begin empty. An object counts as used from its creation until it is given back, then moves to a
 * free list, from which a matching request takes it again. Destruction is observed through watches
 * on the memory objects, set while the handles are still alive. The last test has several threads
 * work on two contexts at once.
 */
#include "ResourceManager.h"
#include "ClTestSupport.h"
#include "ImageFormatMapping.h"
#include "MessageCapture.h"
#include "StitcherException.h"

#include <QDebug>
#include <future>
#include <thread>
#include <vector>

namespace {

constexpr size_t kMiB = 1024 * 1024;
// The part of the device memory that the manager leaves to others; its limit is the memory size
// less this amount.
constexpr uint64_t kReserve = 4864ull * kMiB;

class ResourceManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        IXA_REQUIRE_OPENCL();
        context = ClTestDevice::instance().freshContext();
        ASSERT_NE(context, nullptr);
    }

    // The name "test" is the label under which these objects appear in the printed resource list.
    cl_mem buffer(size_t size, cl_mem_flags flags = CL_MEM_READ_WRITE, void* host = nullptr)
    {
        return ResourceManager::createBuffer(context, flags, size, host, nullptr, "test");
    }
    cl_mem image(size_t width, size_t height, cl_image_format format, cl_mem_flags flags = CL_MEM_READ_WRITE,
                 void* host = nullptr)
    {
        return ResourceManager::createImage2D(context, flags, &format, width, height, 0, host, nullptr, "test");
    }
    // Makes limit the context's memory limit.
    void limitTo(uint64_t limit)
    {
        // The manager subtracts the reserve from the memory size it is given, so adding it here
        // leaves exactly the wanted limit.
        ResourceManager::setMemoryLimit(context, ClTestDevice::instance().id(), kReserve + limit);
    }
    ResourceManager::Counters counters() const { return ResourceManager::counters(context); }

    cl_context context = nullptr;
};

} // namespace

TEST_F(ResourceManagerTest, AGivenBackBufferComesBackForTheSameSizeOnly)
{
    cl_mem first = buffer(kMiB, CL_MEM_READ_ONLY);
    ASSERT_EQ(ResourceManager::releaseMemObject(first), CL_SUCCESS);
    EXPECT_EQ(counters().freeBufferBytes, kMiB);

    // Flags are not compared: a read-only buffer serves a read-write request.
    cl_int status = -1;
    cl_mem again = ResourceManager::createBuffer(context, CL_MEM_READ_WRITE, kMiB, nullptr, &status, "again");
    EXPECT_EQ(again, first);
    EXPECT_EQ(status, CL_SUCCESS);
    EXPECT_EQ(counters().usedBytes, kMiB);
    EXPECT_EQ(counters().freeBufferBytes, 0u);
    // Requests are counted by size, whether served from the cache or newly made. Eviction uses
    // this count.
    EXPECT_EQ(ResourceManager::bufferRequestCount(context, kMiB), 2);

    ResourceManager::releaseMemObject(again);
    cl_mem larger = buffer(kMiB + 1);
    // One byte more is already a different size, so the cached buffer stays in the free list and a
    // second one is made.
    EXPECT_NE(larger, first);
    EXPECT_EQ(counters().freeBuffers, 1);
    EXPECT_EQ(counters().usedBytes, kMiB + 1);
    ResourceManager::releaseMemObject(larger);
}

TEST_F(ResourceManagerTest, AHostPointerRequestReplacesTheCachedBuffer)
{
    cl_mem cached = buffer(4096);
    ResourceManager::releaseMemObject(cached);
    // The cached buffer is still alive in the free list here. The watch must be set before the
    // next request destroys it.
    DestructionWatch cachedGone(cached);

    std::vector<uint8_t> host(4096, 7);
    MessageCapture capture;
    cl_mem copied = buffer(4096, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, host.data());
    EXPECT_TRUE(cachedGone.destroyedWithin(2000));
    EXPECT_TRUE(
        capture.lines(QtDebugMsg).contains("WARNING: cl_mem with host_ptr cannot be cached at ResourceManager"));
    EXPECT_EQ(counters().freeBuffers, 0);

    // A copy of host memory is an ordinary buffer once made.
    ResourceManager::releaseMemObject(copied);
    EXPECT_EQ(counters().freeBuffers, 1);

    // A buffer over the caller's memory must not outlive its give-back: that memory may be gone
    // by the next request of the same size.
    cl_mem over = buffer(8192, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, std::vector<uint8_t>(8192).data());
    DestructionWatch overGone(over);
    ResourceManager::releaseMemObject(over);
    EXPECT_TRUE(overGone.destroyedWithin(2000));
    // The one free buffer is still the 4096-byte copy from above; the buffer over host memory did
    // not join it.
    EXPECT_EQ(counters().freeBuffers, 1);
    EXPECT_EQ(counters().usedBytes, 0u);
}

TEST_F(ResourceManagerTest, ImagesAreReusedOnlyForTheSameSizeAndFormat)
{
    cl_mem half = image(64, 32, {CL_RGBA, CL_HALF_FLOAT});
    ResourceManager::releaseMemObject(half);
    cl_mem asFloat = image(64, 32, {CL_RGBA, CL_FLOAT});
    EXPECT_NE(asFloat, half);
    cl_mem wider = image(65, 32, {CL_RGBA, CL_HALF_FLOAT});
    EXPECT_NE(wider, half);
    cl_mem same = image(64, 32, {CL_RGBA, CL_HALF_FLOAT});
    EXPECT_EQ(same, half);
    // Three images are in use, since same is the reused half. They take 8 bytes a pixel for half
    // and 16 for float: 16384 + 32768 + 16640.
    EXPECT_EQ(counters().usedBytes, 64u * 32 * 8 + 64u * 32 * 16 + 65u * 32 * 8);
    EXPECT_EQ(ResourceManager::imageRequestCount(context, {64, 32, {CL_RGBA, CL_HALF_FLOAT}}), 2);
    // The handle same is not given back separately, because it is the same object as half and a
    // second give-back would be refused.
    for (cl_mem mem : {half, asFloat, wider}) {
        ResourceManager::releaseMemObject(mem);
    }
}

TEST_F(ResourceManagerTest, UnsupportedFormatsAreMadeInTheirMappingWithTheSamePixels)
{
    struct Case
    {
        cl_image_format asked;
        cl_image_format made;
    };
    const Case cases[] = {
        {{CL_RG, CL_HALF_FLOAT}, {CL_RGBA, CL_HALF_FLOAT}},
        {{CL_RG, CL_FLOAT}, {CL_RGBA, CL_FLOAT}},
        {{CL_RGB, CL_UNORM_INT_101010}, {CL_RGBA, CL_UNORM_INT16}},
        {{CL_INTENSITY, CL_FLOAT}, {CL_RGBA, CL_FLOAT}},
        {{CL_R, CL_FLOAT}, {CL_R, CL_FLOAT}},
    };
    const std::vector<cl_image_format> supported = ImageFormatMapping::supportedFormats(context);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.image_channel_order);
        if (ImageFormatMapping::isSupported(supported, c.asked)) {
            continue; // a device with the format itself makes it as asked
        }
        const size_t width = 5;
        const size_t height = 3;
        const size_t pixel = ImageFormatMapping::pixelBytes(c.asked);
        // A row pitch wider than the pixels, as callers with padded rows pass it.
        const size_t pitch = width * pixel + 4;
        std::vector<uint8_t> host(pitch * height);
        // Neighbouring bytes differ, so that shifted rows or swapped channels show up in the
        // comparison.
        for (size_t i = 0; i < host.size(); ++i) {
            host[i] = static_cast<uint8_t>(i * 37 + 11);
        }
        if (c.asked.image_channel_data_type == CL_UNORM_INT_101010) {
            for (size_t y = 0; y < height; ++y) {
                for (size_t x = 0; x < width; ++x) {
                    host[y * pitch + x * 4 + 3] &= 0x3f; // the two spare bits stay clear
                }
            }
        }
        if (c.asked.image_channel_data_type == CL_FLOAT || c.asked.image_channel_data_type == CL_HALF_FLOAT) {
            // Every odd byte is masked, which includes the top byte of each little-endian half or
            // float. Clearing bit 6 there keeps the exponent from being all ones, the pattern of
            // infinities and NaN.
            for (size_t i = 0; i < host.size(); i += 2) {
                host[i + 1] &= 0x3b; // finite values, so the bytes survive a round trip
            }
        }
        cl_int status = -1;
        cl_mem mem = ResourceManager::createImage2D(context, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, &c.asked, width,
                                                    height, pitch, host.data(), &status, "mapped");
        ASSERT_EQ(status, CL_SUCCESS);
        cl_image_format made{};
        clGetImageInfo(mem, CL_IMAGE_FORMAT, sizeof(made), &made, nullptr);
        EXPECT_EQ(made.image_channel_order, c.made.image_channel_order);
        EXPECT_EQ(made.image_channel_data_type, c.made.image_channel_data_type);
        // The counter goes by the format really made. A 5 x 3 image asked for with two half
        // channels counts 5 * 3 * 8 = 120 bytes, not 60.
        EXPECT_EQ(counters().usedBytes, ResourceManager::imageBytes(width, height, &c.made));

        cl_command_queue queue = clCreateCommandQueue(context, ClTestDevice::instance().id(), 0, &status);
        std::vector<uint8_t> read(ImageFormatMapping::pixelBytes(made) * width * height);
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {width, height, 1};
        ASSERT_EQ(clEnqueueReadImage(queue, mem, CL_TRUE, origin, region, 0, 0, read.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
        clReleaseCommandQueue(queue);
        // Turns the pixels read from the device back into the layout asked for, without padding
        // between the rows.
        const std::vector<uint8_t> back = ImageFormatMapping::unpack(c.asked, made, width, height, read.data());
        for (size_t y = 0; y < height; ++y) {
            // Compares the pixels only: the rows read back are tightly packed, while each host row
            // ends in 4 bytes of padding.
            EXPECT_EQ(std::vector<uint8_t>(back.begin() + y * width * pixel, back.begin() + (y + 1) * width * pixel),
                      std::vector<uint8_t>(host.begin() + y * pitch, host.begin() + y * pitch + width * pixel))
                << "row " << y;
        }
        ResourceManager::releaseMemObject(mem);
        // Repacked into memory of its own, the image is cached like any other.
        EXPECT_EQ(counters().usedBytes, 0u);
        // Images from earlier cases may still be in the free list, so the count is at least one.
        EXPECT_GE(counters().freeImages, 1);
    }
}

TEST_F(ResourceManagerTest, GivingBackAnUnknownHandleChangesNothing)
{
    EXPECT_EQ(ResourceManager::releaseMemObject(nullptr), CL_SUCCESS);
    cl_int status = CL_SUCCESS;
    cl_mem foreign = clCreateBuffer(context, CL_MEM_READ_WRITE, 64, nullptr, &status);
    // A handle the manager did not make is refused and stays with the caller, who releases it
    // directly.
    EXPECT_EQ(ResourceManager::releaseMemObject(foreign), CL_INVALID_MEM_OBJECT);
    clReleaseMemObject(foreign);

    cl_mem mem = buffer(64);
    EXPECT_EQ(ResourceManager::releaseMemObject(mem), CL_SUCCESS);
    // A second give-back must not enter the buffer twice, or two later requests could be handed
    // the same memory.
    EXPECT_EQ(ResourceManager::releaseMemObject(mem), CL_INVALID_MEM_OBJECT);
    EXPECT_EQ(counters().freeBuffers, 1);
    EXPECT_EQ(counters().freeBufferBytes, 64u);
}

TEST_F(ResourceManagerTest, AFailedCreationRaisesAndLeavesTheCountersAlone)
{
    MessageCapture capture;
    cl_int status = CL_SUCCESS;
    try {
        ResourceManager::createBuffer(context, CL_MEM_READ_WRITE, 0, nullptr, &status, "empty");
        ADD_FAILURE() << "no exception";
    } catch (const StitcherException& e) {
        EXPECT_EQ(e.code, 1);
    }
    // The caller's status holds the OpenCL error, while the exception for a buffer has the fixed
    // code 1. For an image, below, the exception has the OpenCL error itself.
    EXPECT_EQ(status, CL_INVALID_BUFFER_SIZE);
    EXPECT_TRUE(capture.contains("\"ResourceManager::createBufferLocal\""));
    // The failed request is counted as well, though no memory is added to the counters.
    EXPECT_EQ(ResourceManager::bufferRequestCount(context, 0), 1);

    const cl_image_format format{CL_RGBA, CL_FLOAT};
    try {
        // Reset, so that the error of the buffer request above cannot pass for that of the image.
        status = CL_SUCCESS;
        ResourceManager::createImage2D(context, CL_MEM_READ_WRITE, &format, 0, 8, 0, nullptr, &status, "empty");
        ADD_FAILURE() << "no exception";
    } catch (const StitcherException& e) {
        EXPECT_NE(e.code, CL_SUCCESS);
        EXPECT_EQ(e.code, status);
    }
    EXPECT_TRUE(capture.contains("\"clCreateImage2D\""));
    const ResourceManager::Counters after = counters();
    EXPECT_EQ(after.usedBytes, 0u);
    EXPECT_EQ(after.inUseBuffers + after.inUseImages, 0);
}

TEST_F(ResourceManagerTest, ImageBytesCountChannelsTimesChannelSize)
{
    struct Case
    {
        cl_image_format format;
        size_t bytes;
        const char* logged;
    };
    // Bytes are channels times channel size: 2048 * 2048 * 4 * 2 = 33554432 for half RGBA. The
    // 101010 type packs the pixel into 4 bytes whatever the channel order. An unknown order counts
    // as one channel and an unknown type as one byte a channel, each with a logged message.
    const Case cases[] = {
        {{CL_RGBA, CL_HALF_FLOAT}, 33554432, nullptr},
        {{CL_RGB, CL_UNORM_INT_101010}, 2048u * 2048 * 4, nullptr},
        {{CL_R, CL_UNORM_INT_101010}, 2048u * 2048 * 4, nullptr},
        {{CL_LUMINANCE, CL_FLOAT}, 2048u * 2048 * 4, "ERROR! Unknown image_channel_order:  4281"},
        {{CL_RG, CL_FLOAT}, 2048u * 2048 * 8, nullptr},
        {{CL_BGRA, CL_UNSIGNED_INT8}, 2048u * 2048 * 4, nullptr},
        {{CL_INTENSITY, CL_UNSIGNED_INT16}, 2048u * 2048 * 2, nullptr},
        {{CL_RGBA, CL_UNORM_INT16}, 2048u * 2048 * 8, nullptr},
        {{CL_RGBA, CL_UNORM_SHORT_565}, 2048u * 2048 * 4, "ERROR! Unknown image_channel_data_type:  4308"},
    };
    for (const Case& c : cases) {
        MessageCapture capture;
        EXPECT_EQ(ResourceManager::imageBytes(2048, 2048, &c.format), c.bytes);
        if (c.logged != nullptr) {
            EXPECT_EQ(capture.lines(), QStringList{c.logged});
        } else {
            EXPECT_TRUE(capture.lines().isEmpty());
        }
    }
}

TEST_F(ResourceManagerTest, NothingIsDestroyedWithinTheBudget)
{
    std::vector<cl_mem> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(buffer(kMiB));
    }
    held.push_back(image(128, 128, {CL_RGBA, CL_FLOAT}));
    for (cl_mem mem : held) {
        ResourceManager::releaseMemObject(mem);
    }
    // The five objects were held together before the first give-back, so the peak is their sum: 4
    // MiB and 262144 bytes for the image.
    EXPECT_EQ(counters().peakUsedBytes, 4 * kMiB + 128 * 128 * 16);
    EXPECT_EQ(counters().freeBuffers, 4);
    EXPECT_EQ(counters().freeImages, 1);
}

TEST_F(ResourceManagerTest, EvictionTakesTheHighestBytesPerRequestAndBuffersOnTies)
{
    struct Case
    {
        int imageRequests;
        size_t bufferBytes;
        uint64_t limit;
        bool imageSurvives;
        bool bufferSurvives;
    };
    // The image is 256 * 256 * 16 bytes = 1 MiB in each case. A free object's score is its size
    // divided by the number of requests for that size, and the highest score is destroyed first.
    const Case cases[] = {
        // 1 MiB image asked for 8 times scores 128 KiB; the 512 KiB buffer asked once scores more.
        {8, kMiB / 2, kMiB + kMiB / 4, true, false},
        // Equal scores: the buffer goes.
        {1, kMiB, kMiB + kMiB / 2, true, false},
        // The image scores more: it goes, and what remains fits.
        {1, kMiB / 2, kMiB, false, true},
    };
    for (const Case& c : cases) {
        // A new context for each case starts the request counts and the free lists from zero.
        context = ClTestDevice::instance().freshContext();
        cl_mem img = nullptr;
        // Asks and gives back all but one time, so that the same cached image collects the
        // requests; the last request, after the loop, holds it.
        for (int i = 1; i < c.imageRequests; ++i) {
            img = image(256, 256, {CL_RGBA, CL_FLOAT});
            ResourceManager::releaseMemObject(img);
        }
        img = image(256, 256, {CL_RGBA, CL_FLOAT});
        cl_mem buf = buffer(c.bufferBytes);
        // A small buffer whose give-back comes after the limit is set. Its own score of 4096 bytes
        // is the lowest, so it survives and is included in the free buffers expected below.
        cl_mem trigger = buffer(4096);
        DestructionWatch imageGone(img);
        DestructionWatch bufferGone(buf);
        ResourceManager::releaseMemObject(img);
        ResourceManager::releaseMemObject(buf);
        limitTo(c.limit);
        EXPECT_EQ(ResourceManager::releaseMemObject(trigger), CL_SUCCESS);
        const ResourceManager::Counters after = counters();
        EXPECT_EQ(after.freeImages, c.imageSurvives ? 1 : 0);
        EXPECT_EQ(after.freeBuffers, c.bufferSurvives ? 2 : 1);
        // In the first case 1.5 MiB and 4 KiB exceed the limit of 1.25 MiB. Without the buffer 1
        // MiB and 4 KiB remain, which fits, so eviction stops there.
        EXPECT_LE(after.usedBytes + after.freeBufferBytes + after.freeImageBytes, c.limit);
        // A survivor is checked without waiting. An evicted object gets up to two seconds, as its
        // destruction is reported by a callback that may come late.
        EXPECT_EQ(imageGone.destroyedWithin(c.imageSurvives ? 0 : 2000), !c.imageSurvives);
        EXPECT_EQ(bufferGone.destroyedWithin(c.bufferSurvives ? 0 : 2000), !c.bufferSurvives);
    }
}

TEST_F(ResourceManagerTest, ALimitOfZeroEmptiesTheFreeListsAndNeverTouchesObjectsInUse)
{
    limitTo(0);
    EXPECT_EQ(counters().limit, 0u);
    cl_mem kept = buffer(kMiB);
    cl_mem given = buffer(kMiB);
    DestructionWatch givenGone(given);
    EXPECT_EQ(ResourceManager::releaseMemObject(given), CL_SUCCESS);
    EXPECT_TRUE(givenGone.destroyedWithin(2000));
    EXPECT_EQ(counters().freeBuffers, 0);
    // The buffer still held counts in full although the limit is zero: the limit can only be kept
    // by destroying free objects.
    EXPECT_EQ(counters().usedBytes, kMiB);
    EXPECT_EQ(ResourceManager::releaseMemObject(kept), CL_SUCCESS);
}

TEST_F(ResourceManagerTest, TheLimitIsDeviceMemoryLessTheReserve)
{
    struct Case
    {
        uint64_t memory;
        uint64_t limit;
        const char* logged;
    };
    const Case cases[] = {
        {8ull << 30, 3328ull * kMiB, "memory 8192 MB.  Setting ResourceManager limit at 3328 MB."},
        {4ull << 30, (4ull << 30) - kReserve, "memory 4096 MB.  Setting ResourceManager limit at 1.75922e+13 MB."},
        {kReserve, 0, "Setting ResourceManager limit at 0 MB.  Assuming rest of Kestrova reserves 4864 MB."},
    };
    for (const Case& c : cases) {
        MessageCapture capture;
        ResourceManager::setMemoryLimit(context, ClTestDevice::instance().id(), c.memory);
        EXPECT_EQ(counters().limit, c.limit);
        EXPECT_TRUE(capture.contains(c.logged)) << capture.lines().join('\n').toStdString();
    }
    // The device's own figure.
    ResourceManager::setMemoryLimit(context, ClTestDevice::instance().id());
    cl_ulong memory = 0;
    clGetDeviceInfo(ClTestDevice::instance().id(), CL_DEVICE_GLOBAL_MEM_SIZE, sizeof(memory), &memory, nullptr);
    EXPECT_EQ(counters().limit, memory - kReserve);
}

TEST_F(ResourceManagerTest, FlushingFreesTheCacheAndKeepsWhatIsInUse)
{
    cl_mem used = buffer(3000);
    cl_mem img = image(16, 16, {CL_RGBA, CL_HALF_FLOAT});
    cl_mem freed = buffer(2000);
    ResourceManager::releaseMemObject(freed);
    // This image is given back at once, so that the free lists hold both a buffer and an image
    // when they are flushed.
    ResourceManager::releaseMemObject(ResourceManager::createImage2D(
        context, CL_MEM_READ_WRITE, std::vector<cl_image_format>{{CL_R, CL_FLOAT}}.data(), 8, 8, 0, nullptr, nullptr,
        "small"));
    const uint64_t peak = counters().peakUsedBytes;
    ResourceManager::releaseFreeResources();
    const ResourceManager::Counters after = counters();
    EXPECT_EQ(after.freeBuffers + after.freeImages, 0);
    EXPECT_EQ(after.freeBufferBytes + after.freeImageBytes, 0u);
    // Flushing empties the free lists only. The peak and the request counts are kept, so later
    // eviction scores still include the earlier requests.
    EXPECT_EQ(after.peakUsedBytes, peak);
    EXPECT_EQ(ResourceManager::bufferRequestCount(context, 2000), 1);

    MessageCapture capture;
    ResourceManager::printAllResources();
    const QStringList lines = capture.lines();
    QString header;
    // The report covers the manager's contexts, so the lines are searched from the header with
    // this context's address. The temporary QDebug writes its text when the statement ends, with a
    // trailing blank that is trimmed.
    QDebug(&header) << "ResourceManager for cl_context" << static_cast<const void*>(context);
    const int at = lines.indexOf(header.trimmed());
    ASSERT_GE(at, 0) << lines.join('\n').toStdString();
    // In use are the 3000-byte buffer and an image of 16 * 16 * 8 = 2048 bytes, together 5.048 kB.
    // Images are listed before buffers.
    EXPECT_EQ(lines.mid(at + 1, 5),
              (QStringList{"Total resources:  \"5.048 kB\"",
                           "RESOURCES CURRENTLY IN USE: ", "    Image resource:  \"2.048 kB\"   \"test\"",
                           "    Buffer resource:  \"3 kB\"   \"test\"", "FREE RESOURCES AVAILABLE: "}));
    ResourceManager::releaseMemObject(used);
    ResourceManager::releaseMemObject(img);
}

TEST(ResourceManagerText, FormatsBytesInDecimalUnits)
{
    // Units step by 1000, not 1024, and values show six significant digits: 33554432 bytes are
    // 33.5544 MB.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 B"}, {999, "999 B"}, {1000, "1 kB"}, {1500, "1.5 kB"}, {1500000, "1.5 MB"}, {33554432, "33.5544 MB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResourceManager::formatBytes(c.first), QString::fromUtf8(c.second));
    }
}

// Flow jobs and the stage call the manager together, on two GPUs' contexts.
TEST_F(ResourceManagerTest, TwoContextsServeManyThreadsAndBalanceTheirCounters)
{
    const cl_context contexts[2] = {context, ClTestDevice::instance().freshContext()};
    const int threads = 8;
    const int rounds = 60;
    MessageCapture quiet; // the reports of the threads
    std::vector<std::future<int>> done;
    for (int t = 0; t < threads; ++t) {
        // The launch policy forces real threads; a deferred task would never report ready to the
        // timed wait below. The thread number is copied because the loop variable goes on
        // changing.
        done.push_back(std::async(std::launch::async, [&, t] {
            int failures = 0;
            cl_context own = contexts[t % 2];
            for (int r = 0; r < rounds; ++r) {
                // Sizes rotate through 1, 2 and 3 KiB, shifted by the thread number, so threads on
                // one context ask for the same and for different sizes.
                const size_t size = 1024 * (1 + (r + t) % 3);
                const cl_image_format format{CL_RGBA, cl_channel_type((r % 2) != 0 ? CL_FLOAT : CL_HALF_FLOAT)};
                cl_mem b = ResourceManager::createBuffer(own, CL_MEM_READ_WRITE, size, nullptr, nullptr, "thread");
                cl_mem i = ResourceManager::createImage2D(own, CL_MEM_READ_WRITE, &format, 8 + r % 2, 8, 0, nullptr,
                                                          nullptr, "thread");
                // Failures are counted and returned, and the test thread does the checking.
                failures += ResourceManager::releaseMemObject(b) != CL_SUCCESS;
                failures += ResourceManager::releaseMemObject(i) != CL_SUCCESS;
                // Each thread flushes in three of its rounds, such as 2, 22 and 42 for thread 2,
                // while the others are still taking and giving back objects.
                if (r % 20 == t) {
                    ResourceManager::releaseFreeResources();
                }
                if (r % 25 == t) {
                    ResourceManager::printAllResources();
                }
            }
            return failures;
        }));
    }
    for (auto& f : done) {
        ASSERT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(f.get(), 0);
    }
    for (cl_context c : contexts) {
        const ResourceManager::Counters after = ResourceManager::counters(c);
        EXPECT_EQ(after.usedBytes, 0u);
        EXPECT_EQ(after.inUseBuffers + after.inUseImages, 0);
        // Four threads share a context, and each holds at most one buffer of 3072 bytes and one
        // float image of 9 * 8 * 16 = 1152 bytes. The peak can therefore not pass 4 * 4224 =
        // 16896.
        EXPECT_LE(after.peakUsedBytes, uint64_t(threads / 2) * (3 * 1024 + 9 * 8 * 16));
        // One buffer request a round makes 4 * 60 = 240 for each context, spread over the three
        // sizes. A lost update between threads or a count reset by a flush would make the sum
        // smaller.
        EXPECT_EQ(ResourceManager::bufferRequestCount(c, 1024) + ResourceManager::bufferRequestCount(c, 2048) +
                      ResourceManager::bufferRequestCount(c, 3072),
                  threads / 2 * rounds);
    }
}
