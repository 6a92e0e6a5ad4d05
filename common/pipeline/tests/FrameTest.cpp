/*
 * Checks a single Frame: the layout computed from its Dimensions, its state cycle, its host and
 * device memory, and the events that order OpenCL commands on it. The cycle runs from
 * allocateDevice through beginWrite and writeDone to readDone, and a RecordingPool notes in ready
 * and done what the frame reports to its pool. Tests that work on the device call REQUIRE_OPENCL()
 * before they use record. Many of them query OpenCL directly for offsets, parents, map counts and
 * reference counts, so ownership is checked from outside the frame.
 */
#include "Frame.h"
#include "ClContextRecord.h"
#include "DimensionsFactory.h"
#include "FrameImageFormat.h"
#include "OpenCLContext.h"
#include "OpenClTestSupport.h"
#include "RecordingPool.h"

#include <CL/opencl.hpp>
#include <QBuffer>
#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>

namespace {

// Builds a buffer description by default; passing 1 for image asks for an OpenCL image instead.
Dimensions dimensions(int width, int height, int channels, int layout, int bits, int image = 0)
{
    Dimensions d;
    d.width = width;
    d.height = height;
    d.channels = channels;
    d.layout = layout;
    d.bitDepth = bits;
    // The container is the smallest of 8, 16 and 32 bits that holds a sample, so 10-bit data gets
    // 16 bits, or two bytes per element. A test that needs another container must override it
    // afterwards.
    d.containerBits = bits <= 8 ? 8 : (bits <= 16 ? 16 : 32);
    d.image = image;
    return d;
}

// Adds one to every 16-bit element; built once per process.
const cl::Program& addOneProgram(ClContextRecord* record)
{
    // The static is initialised on the first call, so the program belongs to the context of the
    // record passed then. A later call with another record gets the same program.
    static const cl::Program program = [&] {
        // Passing true makes the wrapper retain the context, so its destructor gives up its own
        // reference and not the record's.
        cl::Program p(
            cl::Context(record->context, true),
            "__kernel void addOne(__global ushort* data) { size_t i = get_global_id(0); data[i] += (ushort)1; }");
        p.build();
        return p;
    }();
    return program;
}

// GoogleTest creates a new fixture object per test, so each test starts with an empty pool record.
struct FrameCycle : ::testing::Test
{
    std::shared_ptr<RecordingPool> pool = std::make_shared<RecordingPool>();

    std::shared_ptr<Frame> hostFrame(bool persistent = false)
    {
        auto frame = std::make_shared<Frame>(pool, dimensions(8, 4, 1, Dimensions::Planar, 8), "Pool#0", persistent);
        // Without events and with the host-only flag set, no OpenCL is needed. The allocation
        // can't be left out, because beginWrite refuses a frame that was never allocated.
        EXPECT_EQ(frame->allocateDevice(nullptr, true, false), CL_SUCCESS);
        return frame;
    }
};

} // namespace

TEST(FrameLayout, StridesFollowTheLayoutAndPackedFourChannelsReportThree)
{
    struct Case
    {
        Dimensions d;
        // Strides count elements, not bytes; multiply by bytesPerElement to get bytes.
        int channels, xStride, rowStride, planeStride, elementCount, bytesPerElement;
        size_t byteSize, planeByteSize;
    };
    // In the first case a row is 2048 * 4 = 8192 elements, and 8192 * 2048 * 2 bytes gives the
    // byte size. The channel count drops to 3 while xStride stays 4, so the fourth element still
    // takes up space. In the Bayer case xStride is 1 and the four planes lie one after another,
    // each 1024 * 512 elements long.
    const std::vector<Case> cases = {
        {dimensions(2048, 2048, 4, Dimensions::Packed, 10), 3, 4, 8192, 1, 4 * 2048 * 2048, 2, 2048u * 2048 * 8, 2},
        {dimensions(16, 8, 3, Dimensions::Packed, 8), 3, 3, 48, 1, 384, 1, 384, 1},
        {dimensions(1024, 512, 4, Dimensions::BayerGBRG, 10), 4, 1, 1024, 1024 * 512, 4 * 1024 * 512, 2,
         1024u * 512 * 8, 1024u * 512 * 2},
        {dimensions(10, 10, 1, Dimensions::Planar, 32), 1, 1, 10, 100, 100, 4, 400, 400},
        // Undefined sizes count as one.
        {Dimensions(), 1, 1, 1, 1, 1, 0, 0, 0},
    };
    auto pool = std::make_shared<RecordingPool>();
    for (const Case& c : cases) {
        Frame frame(pool, c.d, "p#0", false);
        const FrameLayout& l = *frame.layout();
        EXPECT_EQ(l.channels, c.channels);
        EXPECT_EQ(l.xStride, c.xStride);
        EXPECT_EQ(l.rowStride, c.rowStride);
        EXPECT_EQ(l.planeStride, c.planeStride);
        EXPECT_EQ(l.elementCount, c.elementCount);
        EXPECT_EQ(l.bytesPerElement, c.bytesPerElement);
        EXPECT_EQ(l.depth, 1);
        EXPECT_EQ(frame.byteSize(), c.byteSize);
        EXPECT_EQ(frame.planeByteSize(), c.planeByteSize);
        // allocateDevice was not called, so the layout comes from the constructor alone and no
        // memory is attached yet.
        EXPECT_EQ(l.deviceMemory, nullptr);
        EXPECT_EQ(l.hostData, nullptr);
        EXPECT_STREQ(frame.name(), "p#0");
    }
}

// The argument decides only the return value of a misplaced call: true gives false, false gives
// true. In both cases the state stays Free and the pool hears nothing.
TEST_F(FrameCycle, WriteDoneOutsideWritingIsIgnoredAndReportedOnlyWhenStrict)
{
    auto frame = hostFrame();
    EXPECT_FALSE(frame->writeDone(true));
    EXPECT_TRUE(frame->writeDone(false));
    EXPECT_EQ(frame->state, Free);
    EXPECT_TRUE(pool->ready.empty());

    ASSERT_TRUE(frame->beginWrite());
    EXPECT_TRUE(frame->writeDone(true));
    EXPECT_EQ(frame->state, Ready);
    ASSERT_EQ(pool->ready.size(), 1u);
    EXPECT_EQ(pool->ready[0], frame);
}

TEST_F(FrameCycle, ARetainedFrameNeedsTwoReadDonesInEveryCycle)
{
    auto frame = hostFrame();
    frame->retain();
    for (int cycle = 1; cycle <= 2; ++cycle) {
        ASSERT_TRUE(frame->beginWrite());
        ASSERT_TRUE(frame->writeDone(true));
        // The first readDone only moves the frame to Retained. The second one frees it and reports
        // it to the pool, so done grows by one per cycle.
        frame->readDone();
        EXPECT_EQ(frame->state, Retained);
        EXPECT_EQ(pool->done.size(), static_cast<size_t>(cycle - 1));
        frame->readDone();
        EXPECT_EQ(frame->state, Free);
        EXPECT_EQ(pool->done.size(), static_cast<size_t>(cycle));
    }
    // The retained mark survives the return to Free, which is why the second cycle needs two calls
    // again.
    EXPECT_TRUE(frame->isRetained());
}

TEST_F(FrameCycle, APersistentFrameIsNeverReturned)
{
    auto frame = hostFrame(true);
    ASSERT_TRUE(frame->beginWrite());
    ASSERT_TRUE(frame->writeDone(true));
    // However often readers finish, the frame stays Ready and is not reported as done.
    for (int i = 0; i < 3; ++i) {
        frame->readDone();
    }
    EXPECT_EQ(frame->state, Ready);
    EXPECT_TRUE(pool->done.empty());
}

TEST_F(FrameCycle, AFrameOutlivingItsPoolStillChangesState)
{
    // The frame is built before the pool pointer is dropped, since hostFrame passes that pointer
    // to the constructor.
    auto frame = hostFrame();
    pool.reset();
    ASSERT_TRUE(frame->beginWrite());
    EXPECT_TRUE(frame->writeDone(true));
    EXPECT_EQ(frame->state, Ready);
    frame->readDone();
    EXPECT_EQ(frame->state, Free);
}

TEST_F(FrameCycle, TheTicketTravelsWithTheFrame)
{
    auto frame = hostFrame();
    Ticket ticket;
    ticket.clipName = "clip";
    ticket.frameNumber = 12;
    std::shared_ptr<WritableFrame> writable = frame;
    // The ticket is assigned through the writer's interface and read through the reader's. Both
    // must reach the same object inside the frame.
    writable->ticket() = ticket;
    std::shared_ptr<ReadableFrame> readable = frame;
    EXPECT_EQ(readable->ticket().clipName, "clip");
    EXPECT_EQ(readable->ticket().frameNumber, 12);
    EXPECT_EQ(readable->layout(), frame->layout());
}

TEST_F(FrameCycle, HostOnlyFramesGetHeapMemoryEvenWhenMappable)
{
    auto frame = std::make_shared<Frame>(pool, dimensions(64, 64, 1, Dimensions::Planar, 16), "Host#0", false);
    ASSERT_EQ(frame->allocateDevice(nullptr, true, true), CL_SUCCESS);
    // The pinned flag reports true until the first hostData call, which allocates the memory. A
    // host-only frame gets heap memory then, so the flag turns false, while later calls return the
    // same pointer.
    EXPECT_TRUE(frame->hasPinnedHostMemory());
    void* host = frame->hostData();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(frame->hostData(), host);
    EXPECT_FALSE(frame->hasPinnedHostMemory());
    EXPECT_EQ(frame->pinnedHostBuffer(), nullptr);
    std::memset(host, 0x5a, frame->byteSize());
    EXPECT_FALSE(frame->copyToDevice());
    EXPECT_EQ(frame->deviceMemory(), nullptr);
    // Having no device memory is no obstacle here, as the frame was allocated as host-only.
    EXPECT_TRUE(frame->beginWrite());

    // Also when the pool hands the frame the shared context's events.
    REQUIRE_OPENCL();
    auto withEvents = std::make_shared<Frame>(pool, dimensions(64, 64, 1, Dimensions::Planar, 16), "Host#1", false);
    ASSERT_EQ(withEvents->allocateDevice(std::make_unique<FrameEvents>(record), true, true), CL_SUCCESS);
    ASSERT_NE(withEvents->hostData(), nullptr);
    EXPECT_FALSE(withEvents->hasPinnedHostMemory());
    EXPECT_EQ(withEvents->pinnedHostBuffer(), nullptr);
    EXPECT_EQ(withEvents->deviceMemory(), nullptr);
}

TEST_F(FrameCycle, AFrameWithoutItsDeviceMemoryNeverGoesOut)
{
    // No shared context: the allocation fails instead of leaving a frame without memory.
    auto orphan = std::make_shared<Frame>(pool, dimensions(8, 8, 1, Dimensions::Planar, 8), "P#0", false);
    EXPECT_EQ(orphan->allocateDevice(std::make_unique<FrameEvents>(nullptr), false, false), CL_INVALID_CONTEXT);
    // After a failed allocation beginWrite refuses the frame and leaves it Free, so no producer
    // can write to missing memory.
    EXPECT_FALSE(orphan->beginWrite());
    EXPECT_EQ(orphan->state, Free);

    auto unallocated = std::make_shared<Frame>(pool, dimensions(8, 8, 1, Dimensions::Planar, 8), "P#1", false);
    EXPECT_FALSE(unallocated->beginWrite());

    REQUIRE_OPENCL();
    // Two-channel images need CL_RG, which not every device offers.
    cl_uint count = 0;
    // The first call asks only for the number of formats, the second fills a vector of that size.
    clGetSupportedImageFormats(record->context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, &count);
    std::vector<cl_image_format> formats(count);
    clGetSupportedImageFormats(record->context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, count, formats.data(),
                               nullptr);
    const bool hasRg = std::any_of(formats.begin(), formats.end(), [](const cl_image_format& f) {
        return f.image_channel_order == CL_RG && f.image_channel_data_type == CL_UNORM_INT16;
    });
    // Where the format is supported the allocation would succeed, so the failure can't be
    // provoked. The checks above have already run by then.
    if (hasRg) {
        GTEST_SKIP() << "the device supports every format the frame table names";
    }
    auto image = std::make_shared<Frame>(pool, dimensions(8, 8, 2, Dimensions::Planar, 16, 1), "P#2", false);
    EXPECT_NE(image->allocateDevice(std::make_unique<FrameEvents>(record), false, false), CL_SUCCESS);
    EXPECT_EQ(image->deviceMemory(), nullptr);
    EXPECT_FALSE(image->beginWrite());
}

// Packed 10-bit RGB in a 32-bit word: where the device has no such image format the frame still
// exists, holding each pixel's word unchanged in one 32-bit channel.
TEST_F(FrameCycle, PackedTenBitImageFrameKeepsItsWordsWhereTheDeviceLacksTheFormat)
{
    REQUIRE_OPENCL();
    Dimensions packed = dimensions(16, 8, 1, Dimensions::Packed, 10, 1);
    // dimensions() would give 10 bits a 16-bit container, but here one 32-bit word holds all three
    // components of a pixel.
    packed.containerBits = 32;
    cl_uint count = 0;
    clGetSupportedImageFormats(record->context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, &count);
    std::vector<cl_image_format> formats(count);
    clGetSupportedImageFormats(record->context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, count, formats.data(),
                               nullptr);
    const bool hasPacked = std::any_of(formats.begin(), formats.end(), [](const cl_image_format& f) {
        return f.image_channel_order == CL_RGB && f.image_channel_data_type == CL_UNORM_INT_101010;
    });

    auto frame = std::make_shared<Frame>(pool, packed, "Packed#0", false);
    ASSERT_EQ(frame->allocateDevice(std::make_unique<FrameEvents>(record), false, false), CL_SUCCESS);
    ASSERT_NE(frame->deviceMemory(), nullptr);
    cl_image_format held{};
    ASSERT_EQ(clGetImageInfo(frame->deviceMemory(), CL_IMAGE_FORMAT, sizeof(held), &held, nullptr), CL_SUCCESS);
    // The format depends on the device: the native packed RGB one if it is listed, otherwise a
    // single unsigned 32-bit channel.
    EXPECT_EQ(held.image_channel_order, hasPacked ? cl_channel_order(CL_RGB) : cl_channel_order(CL_R));
    EXPECT_EQ(held.image_channel_data_type,
              hasPacked ? cl_channel_type(CL_UNORM_INT_101010) : cl_channel_type(CL_UNSIGNED_INT32));

    std::vector<uint32_t> words(16 * 8);
    for (size_t i = 0; i < words.size(); ++i) {
        // The mask keeps the low 30 bits, three components of 10 bits each. The top two bits carry
        // no data in the native packed format, so a pattern that set them might not come back
        // unchanged.
        words[i] = uint32_t((i * 0x0123457u) & 0x3fffffffu);
    }
    ASSERT_EQ(frame->byteSize(), words.size() * sizeof(uint32_t));
    const FrameImageRegion region = frameImageRegion(packed);
    const size_t origin[3] = {0, 0, 0};
    // Both transfers are blocking, so the vectors can be used as soon as the calls return.
    ASSERT_EQ(clEnqueueWriteImage(record->transferQueue(), frame->deviceMemory(), CL_TRUE, origin, region.region.data(),
                                  region.rowPitch, 0, words.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    std::vector<uint32_t> back(words.size());
    ASSERT_EQ(clEnqueueReadImage(record->transferQueue(), frame->deviceMemory(), CL_TRUE, origin, region.region.data(),
                                 region.rowPitch, 0, back.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    EXPECT_EQ(back, words);
}

TEST_F(FrameCycle, PlaneBuffersAreCachedAndOnlyForPlanesTheBufferHolds)
{
    REQUIRE_OPENCL();
    // Each plane is 256 * 64 * 2 = 32768 bytes, so planes 1 to 3 start at 32768, 65536 and 98304.
    // OpenCL demands that a sub-buffer's origin meet the device's base address alignment, so much
    // smaller planes could make creation fail.
    auto frame = std::make_shared<Frame>(pool, dimensions(256, 64, 4, Dimensions::BayerRGGB, 16), "Planes#0", false);
    ASSERT_EQ(frame->allocateDevice(std::make_unique<FrameEvents>(record), false, false), CL_SUCCESS);
    cl_mem plane0 = frame->planeBuffer(0);
    ASSERT_NE(plane0, nullptr);
    EXPECT_EQ(frame->planeBuffer(0), plane0);
    for (int plane = 1; plane < 4; ++plane) {
        cl_mem sub = frame->planeBuffer(plane);
        ASSERT_NE(sub, nullptr);
        size_t offset = 0;
        clGetMemObjectInfo(sub, CL_MEM_OFFSET, sizeof(offset), &offset, nullptr);
        EXPECT_EQ(offset, plane * frame->planeByteSize());
    }
    EXPECT_EQ(frame->planeBuffer(4), nullptr);
    EXPECT_EQ(frame->planeBuffer(-1), nullptr);

    auto single = std::make_shared<Frame>(pool, dimensions(256, 64, 1, Dimensions::Planar, 16), "Planes#1", false);
    ASSERT_EQ(single->allocateDevice(std::make_unique<FrameEvents>(record), false, false), CL_SUCCESS);
    EXPECT_NE(single->planeBuffer(0), nullptr);
    EXPECT_EQ(single->planeBuffer(1), nullptr);
    // Asked twice on purpose: the refusal must be the same once the first attempt is over.
    EXPECT_EQ(single->planeBuffer(1), nullptr);

    auto image = std::make_shared<Frame>(pool, dimensions(32, 32, 4, Dimensions::Packed, 8, 1), "Planes#2", false);
    ASSERT_EQ(image->allocateDevice(std::make_unique<FrameEvents>(record), false, false), CL_SUCCESS);
    // Plane buffers are regions of a buffer, so a frame backed by an image has none, not even for
    // plane 0.
    EXPECT_EQ(image->planeBuffer(0), nullptr);
}

TEST_F(FrameCycle, PlaneBuffersFollowSwappedDeviceMemory)
{
    REQUIRE_OPENCL();
    auto frame = std::make_shared<Frame>(pool, dimensions(64, 16, 4, Dimensions::BayerRGGB, 16), "Planes#3", false);
    ASSERT_EQ(frame->allocateDevice(std::make_unique<FrameEvents>(record), false, false), CL_SUCCESS);
    // OpenCL names the buffer a sub-buffer was cut from, or null for a buffer that is not a
    // sub-buffer. Plane 0 must therefore be a sub-buffer too, not the frame's memory itself.
    auto parentOf = [](cl_mem sub) {
        cl_mem parent = nullptr;
        clGetMemObjectInfo(sub, CL_MEM_ASSOCIATED_MEMOBJECT, sizeof(parent), &parent, nullptr);
        return parent;
    };
    const cl_mem original = frame->deviceMemory();
    ASSERT_EQ(parentOf(frame->planeBuffer(2)), original);

    cl_int status = CL_SUCCESS;
    cl_mem other = clCreateBuffer(record->context, CL_MEM_READ_WRITE, frame->byteSize(), nullptr, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    // A copy of the handle is kept because swapDeviceMemory overwrites its argument with the
    // memory the frame held before.
    const cl_mem replacement = other;
    frame->swapDeviceMemory(other);
    // A plane asked for after the swap is a region of the new memory, not of the one handed back.
    EXPECT_EQ(parentOf(frame->planeBuffer(2)), replacement);
    EXPECT_EQ(parentOf(frame->planeBuffer(0)), replacement);
    // Swapping back returns the original to the frame and puts the test's own buffer into other
    // again, so the release below frees the right one.
    frame->swapDeviceMemory(other);
    EXPECT_EQ(parentOf(frame->planeBuffer(2)), original);
    clReleaseMemObject(other);
}

TEST_F(FrameCycle, BuffersAndImagesRoundTripThroughPinnedHostMemory)
{
    REQUIRE_OPENCL();
    for (int image : {0, 1}) {
        auto frame = std::make_shared<Frame>(pool, dimensions(64, 16, 4, Dimensions::Packed, 16, image), "Rt#0", false);
        ASSERT_EQ(frame->allocateDevice(std::make_unique<FrameEvents>(record), false, true), CL_SUCCESS);
        ASSERT_NE(frame->deviceMemory(), nullptr);
        EXPECT_TRUE(frame->hasPinnedHostMemory());
        auto* host = static_cast<uint16_t*>(frame->hostData());
        ASSERT_NE(host, nullptr);
        EXPECT_TRUE(frame->hasPinnedHostMemory());
        EXPECT_NE(frame->pinnedHostBuffer(), nullptr);
        const size_t elements = frame->byteSize() / 2;
        std::vector<uint16_t> pattern(elements);
        // The 64 * 16 * 4 = 4096 elements get the values 3 to 4098, so a shifted or swapped
        // element is noticed.
        std::iota(pattern.begin(), pattern.end(), uint16_t(3));
        std::memcpy(host, pattern.data(), frame->byteSize());
        ASSERT_TRUE(frame->copyToDevice());
        EXPECT_TRUE(frame->layout()->uploaded);

        // Clearing the host side after the upload means the pattern can reach the dump only from
        // device memory.
        std::memset(host, 0, frame->byteSize());
        QBuffer dump;
        dump.open(QIODevice::WriteOnly);
        frame->writeTo(&dump);
        EXPECT_TRUE(frame->layout()->hostCopy);
        ASSERT_EQ(static_cast<size_t>(dump.data().size()), frame->byteSize()) << image;
        EXPECT_EQ(std::memcmp(dump.data().constData(), pattern.data(), frame->byteSize()), 0) << image;
    }
}

TEST_F(FrameCycle, CommandsOnTwoQueuesRunInFrameOrder)
{
    REQUIRE_OPENCL();
    auto frame = std::make_shared<Frame>(pool, dimensions(512, 256, 1, Dimensions::Planar, 16), "Ev#0", false);
    ASSERT_EQ(frame->allocateDevice(std::make_unique<FrameEvents>(record), false, true), CL_SUCCESS);
    auto* host = static_cast<uint16_t*>(frame->hostData());
    const size_t elements = frame->byteSize() / 2;
    for (size_t i = 0; i < elements; ++i) {
        host[i] = static_cast<uint16_t>(i % 1000);
    }
    ASSERT_TRUE(frame->copyToDevice());

    // A user event stands in for earlier work on the frame: the kernels on the other queue may
    // only start once it completes. It is completed on this thread after every enqueue, since
    // PoCL does not take a status change racing with an enqueue that waits on the event.
    cl_int status = CL_SUCCESS;
    cl_event gate = clCreateUserEvent(record->context, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    clRetainEvent(gate); // the frame's events release their reference at the next swap
    FrameEvents* events = frame->events();
    *events->newEventSlot() = gate;
    // The swap turns the event in the new slot into the one that later commands wait for.
    ASSERT_TRUE(events->swapEvents());
    EXPECT_EQ(events->waitListSize(), 1u);

    cl::Kernel kernel(addOneProgram(record), "addOne");
    cl_mem memory = frame->deviceMemory();
    kernel.setArg(0, sizeof(cl_mem), &memory);
    // Retained by the wrapper, so the record keeps its own reference to the queue.
    const cl::CommandQueue other(record->queues[1], true);
    // Each pass waits for the event of the one before and leaves its own for the next, which
    // chains gate, first kernel and second kernel.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(clEnqueueNDRangeKernel(other(), kernel(), 1, nullptr, &elements, nullptr, events->waitListSize(),
                                         events->waitList(), events->newEventSlot()),
                  CL_SUCCESS);
        ASSERT_TRUE(events->swapEvents());
    }
    // Flushing submits the kernels, so only the gate holds them back and the status check below
    // means something. OpenCL also requires the flush before a command on another queue may wait
    // for their events.
    clFlush(other());
    cl_int lastKernel = CL_COMPLETE;
    // After the last swap the wait list holds the second kernel's event.
    ASSERT_EQ(clGetEventInfo(*events->waitList(), CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof(lastKernel), &lastKernel,
                             nullptr),
              CL_SUCCESS);
    EXPECT_NE(lastKernel, CL_COMPLETE) << "the kernels ran before the frame's event allowed them";
    ASSERT_EQ(clSetUserEventStatus(gate, CL_COMPLETE), CL_SUCCESS);
    clReleaseEvent(gate);
    // The read-back on the transfer queue waits for both kernels through the frame's event.
    QBuffer dump;
    dump.open(QIODevice::WriteOnly);
    frame->writeTo(&dump);
    const auto* back = reinterpret_cast<const uint16_t*>(dump.data().constData());
    ASSERT_EQ(static_cast<size_t>(dump.data().size()), frame->byteSize());
    size_t wrong = 0;
    for (size_t i = 0; i < elements; ++i) {
        // Both kernels add one, so element 1999 starts as 999 and must read 1001. Mismatches are
        // counted so that a failure gives one message instead of thousands.
        wrong += back[i] != static_cast<uint16_t>(i % 1000 + 2);
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(events->waitAndSwap());
    EXPECT_EQ(events->waitListSize(), 0u);
    // OpenCL rejects an empty wait list with a non-null pointer, so the pointer must become null
    // together with the size.
    EXPECT_EQ(events->waitList(), nullptr);
}

TEST(FrameEvents, AdoptAndReleaseHandOverAndDropTheirEvents)
{
    REQUIRE_OPENCL();
    FrameEvents a(record);
    FrameEvents b(record);
    cl_int status = CL_SUCCESS;
    cl_event first = clCreateUserEvent(record->context, &status);
    cl_event second = clCreateUserEvent(record->context, &status);
    // Each event now has two references, one for the test and one that its FrameEvents object
    // takes over through the slot.
    clRetainEvent(first);
    clRetainEvent(second);
    *a.newEventSlot() = first;
    a.swapEvents();
    *b.newEventSlot() = second;
    b.swapEvents();

    const auto references = [](cl_event event) {
        cl_uint count = 0;
        clGetEventInfo(event, CL_EVENT_REFERENCE_COUNT, sizeof(count), &count, nullptr);
        return count;
    };
    // Adopting drops the event a waited for, so first falls from 2 to 1. The event of b moves over
    // without an extra retain, so second stays at 2.
    ASSERT_TRUE(a.adoptWaitEvent(b));
    EXPECT_EQ(a.waitEvent, second);
    EXPECT_EQ(b.waitEvent, nullptr);
    EXPECT_EQ(references(first), 1u);
    EXPECT_EQ(references(second), 2u);

    *a.newEventSlot() = first;
    // The slot takes over a reference again, which brings first back to 2. releaseEvents must then
    // drop both the waiting and the new event, leaving each with the test's single reference.
    clRetainEvent(first);
    EXPECT_TRUE(a.releaseEvents());
    EXPECT_EQ(a.waitEvent, nullptr);
    EXPECT_EQ(a.newEvent, nullptr);
    EXPECT_EQ(references(first), 1u);
    EXPECT_EQ(references(second), 1u);
    clSetUserEventStatus(first, CL_COMPLETE);
    clSetUserEventStatus(second, CL_COMPLETE);
    clReleaseEvent(first);
    clReleaseEvent(second);
}

TEST_F(FrameCycle, SwappingDeviceMemoryMarksAHostCopy)
{
    REQUIRE_OPENCL();
    auto frame = std::make_shared<Frame>(pool, dimensions(16, 16, 1, Dimensions::Planar, 8), "Sw#0", false);
    ASSERT_EQ(frame->allocateDevice(std::make_unique<FrameEvents>(record), false, false), CL_SUCCESS);
    cl_mem original = frame->deviceMemory();
    cl_mem other = nullptr;
    // The return value is the memory the frame holds after the swap, here null, while the argument
    // receives the previous handle.
    EXPECT_EQ(frame->swapDeviceMemory(other), nullptr);
    EXPECT_EQ(other, original);
    EXPECT_FALSE(frame->layout()->hostCopy);
    // The second swap differs only in that host memory now exists, and that is what makes it set
    // hostCopy.
    frame->hostData();
    // This also gives the original buffer back to the frame, so the test is left with nothing to
    // release.
    EXPECT_EQ(frame->swapDeviceMemory(other), original);
    EXPECT_EQ(other, nullptr);
    EXPECT_TRUE(frame->layout()->hostCopy);
}

TEST_F(FrameCycle, DestroyingAFrameUnmapsItsPinnedMemoryBeforeReleasingIt)
{
    REQUIRE_OPENCL();
    auto frame = std::make_shared<Frame>(pool, dimensions(128, 32, 1, Dimensions::Planar, 16), "Pin#0", false);
    ASSERT_EQ(frame->allocateDevice(std::make_unique<FrameEvents>(record), false, true), CL_SUCCESS);
    ASSERT_NE(frame->hostData(), nullptr);
    cl_mem pinned = frame->pinnedHostBuffer();
    ASSERT_NE(pinned, nullptr);
    // The extra reference keeps the buffer alive after the frame is gone, so its counts can still
    // be queried.
    clRetainMemObject(pinned);
    // Both properties asked for are of type cl_uint, so one helper serves for the two.
    const auto info = [&](cl_mem_info what) {
        cl_uint value = 0;
        clGetMemObjectInfo(pinned, what, sizeof(value), &value, nullptr);
        return value;
    };
    EXPECT_EQ(info(CL_MEM_MAP_COUNT), 1u);
    frame.reset();
    // Had the frame released the buffer without unmapping it, the map count would still be 1. The
    // remaining reference is the one the test took.
    EXPECT_EQ(info(CL_MEM_MAP_COUNT), 0u);
    EXPECT_EQ(info(CL_MEM_REFERENCE_COUNT), 1u);
    clReleaseMemObject(pinned);
}
