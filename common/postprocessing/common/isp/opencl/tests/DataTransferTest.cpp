/*
 * Checks the asynchronous transfer between host and device storage: slots, completion callbacks,
 * readiness events, errors and destruction. A typical test puts pixels on one side, ties the
 * device storage to a user event, starts a transfer and looks at the state while the copy cannot
 * run, then completes the event and compares bytes. This makes the in-between states reproducible
 * without sleeping. The suite shares one open context and its kernel program, while the tests have
 * their own transfer object and thus their own slots and pending errors. Callbacks arrive on other
 * threads, so results pass through a locked recorder or atomics.
 */
#include "Context.h"
#include "Context_OpenCl.h"
#include "CountingSemaphore.h"
#include "DataTransfer_OpenCl.h"
#include "DownloadCompleteCallback.h"
#include "Exception.h"
#include "Format.h"
#include "Image.h"
#include "ImageContext_Cpu.h"
#include "ImageContext_OpenCl.h"
#include "OpenClTestHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace IxaIsp;
using IxaIspTest::OpenClTestHandle;

namespace {

// Adding one makes the output differ from the input, which tells a kernel that ran from a mere
// copy. The store into uchar wraps, so 255 becomes 0, as the uint8_t cast in the test does.
const char* const transferKernels = R"CL(
kernel void add_one(global const uchar* input, global uchar* output)
{
    const size_t i = get_global_id(0);
    output[i] = input[i] + 1;
}
)CL";

constexpr auto patience = std::chrono::seconds(10);

// Polls a state that another thread or the driver changes, for at most a few seconds.
template <class Predicate>
bool eventually(Predicate predicate)
{
    // The steady clock does not follow changes of the system time. The limit turns a state that is
    // never reached into a false result instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

std::vector<uint8_t> pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // The i >> 8 term shifts each block of 256 bytes by one, since 11 * 256 is a multiple of
        // 256 and would otherwise repeat the block. With seed 1, byte 0 is 1, byte 1 is 12 and
        // byte 256 is 2, not 1.
        bytes[i] = static_cast<uint8_t>(seed + 11 * i + (i >> 8));
    }
    return bytes;
}

// Counts completions, on whichever driver thread they come; optionally does something first.
class Recorder : public DownloadCompleteCallback
{
public:
    void onDownloadComplete(const std::shared_ptr<Image>& image, void* userData) override
    {
        // Runs before the lock is taken and before the call is counted, so an action that throws
        // leaves the count as it was.
        if (action) {
            action(image);
        }
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(userData);
        changed.notify_all();
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
    // `wanted` is the total since the recorder was made, not the number of further calls. The
    // predicate is tested first, so completions that came before the wait are not missed; false
    // means that the time ran out.
    bool awaitCount(size_t wanted)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, patience, [&] { return calls.size() >= wanted; });
    }
    std::vector<void*> userData()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    // Read without the lock, so it must be set before the recorder is handed to a transfer.
    std::function<void(const std::shared_ptr<Image>&)> action;

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<void*> calls;
};

// A user event that holds commands back. A test that ends early completes it, so the transfer
// never waits for it forever.
class Hold
{
public:
    explicit Hold(const cl::Context& context)
        : event(context)
    {
    }
    ~Hold()
    {
        // OpenCL lets a user event's status be set only once, so the destructor must leave an
        // event alone that release() has already settled.
        if (!released) {
            event.setStatus(CL_COMPLETE);
        }
    }
    // A copy would share the event but have its own `released` flag, and both destructors would
    // try to set the status.
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    // CL_COMPLETE lets the waiting commands run. A negative status marks the event as failed, and
    // with it the commands that wait for it.
    void release(cl_int status = CL_COMPLETE)
    {
        released = true;
        event.setStatus(status);
    }

    cl::UserEvent event;

private:
    bool released = false;
};

std::vector<uint8_t> deviceBytes(ImageContext_OpenCl& storage)
{
    std::vector<uint8_t> bytes(storage.getFormat().byteSize());
    storage.read(bytes.data());
    return bytes;
}

// Going through getContext makes the host storage current, so a check of where the pixels are has
// to come before this call.
std::vector<uint8_t> hostBytes(Image& image)
{
    std::shared_ptr<ImageContext_Cpu> host = image.getContext<ImageContext_Cpu>();
    return std::vector<uint8_t>(host->getData(), host->getData() + host->getFormat().byteSize());
}

// One open context with its program for the whole suite; every test has a transfer of its own
// over it, so bounds and lists start fresh.
class Transfer : public testing::Test
{
protected:
    static void SetUpTestSuite() { shared = IxaIspTest::openSuiteHandle("transfer_test", transferKernels); }
    static void TearDownTestSuite() { shared.reset(); }

    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        context = shared->context;
        // Starts with the default bounds and no pending error. It gets a bare pointer to the
        // handle, which `shared` keeps alive until the suite is torn down.
        transfer = std::make_shared<DataTransfer_OpenCl>(shared->handle.get());
    }

    // An image whose pixels are on the host only.
    std::shared_ptr<Image> hostImage(const Format& format, const void* data, uint32_t flags)
    {
        std::shared_ptr<Image> image = shared->handle->createImage(false);
        image->addContext(shared->handle->getContext("Cpu")->createImageContext(format, data, flags));
        return image;
    }

    // Gives a host image its device storage now, keeps the host current, and lets nothing run on
    // the storage before `hold` completes.
    std::shared_ptr<ImageContext_OpenCl> holdDeviceStorage(Image& image, const cl::Event& hold)
    {
        // The order matters. The first call creates the device storage and makes it current;
        // discarding the content then lets the host become current again without a copy back. The
        // event is set last, so that it delays just the commands enqueued after this function.
        std::shared_ptr<ImageContext_OpenCl> storage = image.getContext<ImageContext_OpenCl>();
        image.discardContent();
        image.getContext<ImageContext_Cpu>();
        storage->setEvent(hold);
        return storage;
    }

    // An image whose pixels are current on the device, where nothing runs before `hold` completes.
    std::shared_ptr<Image> deviceImage(const Format& format, const void* data, uint32_t flags, const cl::Event& hold)
    {
        std::shared_ptr<Image> image = hostImage(format, data, flags);
        // The pixels are brought to the device by getContext before the event is set, so the hold
        // applies to the download and not to this preparation.
        image->getContext<ImageContext_OpenCl>()->setEvent(hold);
        return image;
    }

    // Released in TearDownTestSuite, so the OpenCL objects do not linger until static destruction.
    static std::unique_ptr<OpenClTestHandle> shared;
    std::shared_ptr<Context_OpenCl> context;
    std::shared_ptr<DataTransfer_OpenCl> transfer;
};

std::unique_ptr<OpenClTestHandle> Transfer::shared;

// 8 x 8 pixels of 4 bytes make 256 bytes.
const Format bytes8x8 = Format::packed2d(8, 8, DataType::RGBA8_UNORM);

// The first upload keeps the only slot because its copy is held, so a second one has to block in
// its own thread. Completing the event must run the first callback, free the slot and let the
// second upload through, in that order.
TEST_F(Transfer, WithBoundOneASecondUploadWaitsUntilTheFirstHasFreedItsSlot)
{
    transfer->setMaxPendingUploads(1);
    const std::vector<uint8_t> first = pattern(bytes8x8.byteSize(), 1);
    const std::vector<uint8_t> second = pattern(bytes8x8.byteSize(), 2);
    std::shared_ptr<Image> a = hostImage(bytes8x8, first.data(), ImageContext_OpenCl::BufferFlag);
    std::shared_ptr<Image> b = hostImage(bytes8x8, second.data(), 0);
    Hold hold(context->getClContext());
    holdDeviceStorage(*a, hold.event);
    auto recorder = std::make_shared<Recorder>();
    int tagA = 0;
    int tagB = 0;

    // Returns although the copy cannot run yet; the slot count of 0 shows that it is still in
    // flight.
    transfer->upload(a, recorder, &tagA);
    CountingSemaphore& slots = transfer->getUploadSlots();
    EXPECT_EQ(slots.available(), 0u);
    std::atomic<size_t> callbacksWhenSecondReturned{0};
    std::thread secondCaller([&] {
        // The count is taken the moment upload() returns. It must be at least 1, as the slot is
        // freed after the first callback, and it may be 2 if the second copy has finished as well.
        transfer->upload(b, recorder, &tagB);
        callbacksWhenSecondReturned = recorder->count();
    });
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that was not joined,
    // which ends the process.
    EXPECT_TRUE(eventually([&] { return slots.waiting() == 1; })) << "the second upload never waited";
    EXPECT_EQ(recorder->count(), 0u);
    hold.release();
    EXPECT_TRUE(recorder->awaitCount(2));
    secondCaller.join();
    EXPECT_GE(callbacksWhenSecondReturned.load(), 1u);
    EXPECT_EQ(recorder->userData(), (std::vector<void*>{&tagA, &tagB}));

    // The recorder's count tells that the callbacks ran, not that the last slot is back, so the
    // wait has to come before the slots are read.
    transfer->waitUploads();
    EXPECT_EQ(slots.available(), 1u);
    EXPECT_EQ(a->getCurrentContextType(), "OpenCl");
    EXPECT_EQ(deviceBytes(*a->getContext<ImageContext_OpenCl>()), first);
    EXPECT_EQ(deviceBytes(*b->getContext<ImageContext_OpenCl>()), second);
}

// Builds a chain across two queues: the hold, the write on the upload queue, then the kernel. The
// storage's readiness event is what links them, as separate queues give no order of their own.
TEST_F(Transfer, KernelEnqueuedAfterAnUploadRunsOnTheUploadedPixels)
{
    const Format format = Format::packed2d(64, 1, DataType::R8_UNSIGNED);
    const std::vector<uint8_t> pixels = pattern(64, 40);
    // The device starts with zeros, the host then gets the pixels to upload.
    const std::vector<uint8_t> zeros(64, 0);
    std::shared_ptr<Image> image = hostImage(format, zeros.data(), ImageContext_OpenCl::BufferFlag);
    Hold hold(context->getClContext());
    std::shared_ptr<ImageContext_OpenCl> storage = holdDeviceStorage(*image, hold.event);
    // Written straight into the host storage, so the device still has its zeros. The first pixel
    // is 40, so the kernel must give 41; had it run on the old content, it would give 1.
    std::memcpy(image->getContext<ImageContext_Cpu>()->getData(), pixels.data(), pixels.size());

    transfer->upload(image, nullptr, nullptr);
    // The storage's readiness event is now the write on the upload queue, still held.
    const cl::Event write = storage->getEvent();
    // If the hold were still the readiness event, the kernel would wait for that alone and could
    // overtake the write.
    ASSERT_NE(write(), hold.event());
    EXPECT_EQ(write.getInfo<CL_EVENT_COMMAND_TYPE>(), static_cast<cl_command_type>(CL_COMMAND_WRITE_BUFFER));
    EXPECT_EQ(write.getInfo<CL_EVENT_COMMAND_QUEUE>()(), context->getUploadQueue(-1)());
    EXPECT_NE(write.getInfo<CL_EVENT_COMMAND_EXECUTION_STATUS>(), CL_COMPLETE);

    cl::Kernel kernel = context->getKernel("add_one");
    cl::Buffer output(context->getClContext(), CL_MEM_READ_WRITE, 64);
    kernel.setArg(0, storage->getBuffer());
    kernel.setArg(1, output);
    const cl::CommandQueue kernels = context->getQueue(-1);
    cl::Event run;
    // The wait list carries the write's event to the kernel queue. Without it the kernel could
    // start before the pixels have arrived.
    kernels.enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange(64), cl::NullRange, storage->waitList(), &run);
    kernels.flush();
    // The kernel reads the storage, so later commands on it have to wait for this run as well.
    storage->setEvent(run);
    hold.release();

    std::vector<uint8_t> result(64);
    // Needs no wait list: the kernel queue runs in order, so the blocking read follows the kernel.
    kernels.enqueueReadBuffer(output, CL_TRUE, 0, 64, result.data());
    for (size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(result[i], static_cast<uint8_t>(pixels[i] + 1)) << i;
    }
    transfer->waitUploads();
}

TEST_F(Transfer, BoundsChangeOnlyWhileTheirDirectionIsIdle)
{
    // With a bound of zero there would be no slot for any transfer, so the value is refused in
    // both directions.
    EXPECT_THROW(transfer->setMaxPendingUploads(0), Exceptions::InvalidArg);
    EXPECT_THROW(transfer->setMaxPendingDownloads(0), Exceptions::InvalidArg);
    EXPECT_EQ(transfer->getUploadSlots().available(), 8u);
    EXPECT_EQ(transfer->getDownloadSlots().available(), 4u);
    transfer->setMaxPendingUploads(8);
    transfer->setMaxPendingDownloads(3);
    EXPECT_EQ(transfer->getDownloadSlots().available(), 3u);

    // One held transfer in each direction takes one slot of each: 8 uploads become 7 and 3
    // downloads become 2. A refused change must leave these numbers as they are.
    const std::vector<uint8_t> pixels = pattern(bytes8x8.byteSize(), 7);
    Hold uploadHold(context->getClContext());
    std::shared_ptr<Image> up = hostImage(bytes8x8, pixels.data(), 0);
    holdDeviceStorage(*up, uploadHold.event);
    transfer->upload(up, nullptr, nullptr);
    Hold downloadHold(context->getClContext());
    std::shared_ptr<Image> down = deviceImage(bytes8x8, pixels.data(), 0, downloadHold.event);
    transfer->download(down, nullptr, nullptr);

    try {
        transfer->setMaxPendingUploads(2);
        ADD_FAILURE() << "the upload bound changed during an upload";
    } catch (const Exceptions::InvalidState& error) {
        EXPECT_STREQ(error.what(), "Uploading already started");
    }
    EXPECT_THROW(transfer->setMaxPendingDownloads(1), Exceptions::InvalidState);
    EXPECT_EQ(transfer->getUploadSlots().available(), 7u);
    EXPECT_EQ(transfer->getDownloadSlots().available(), 2u);

    uploadHold.release();
    downloadHold.release();
    // Polled before the waits are called, which shows that completion itself returns the slots.
    // The bounds are accepted again once both directions are idle.
    ASSERT_TRUE(eventually([&] { return transfer->getUploadSlots().available() == 8; }));
    ASSERT_TRUE(eventually([&] { return transfer->getDownloadSlots().available() == 3; }));
    transfer->waitUploads();
    transfer->waitDownloads();
    transfer->setMaxPendingUploads(2);
    EXPECT_EQ(transfer->getUploadSlots().available(), 2u);
}

TEST_F(Transfer, UploadWithoutCallbackStillFreesItsSlot)
{
    transfer->setMaxPendingUploads(1);
    const std::vector<uint8_t> pixels = pattern(bytes8x8.byteSize(), 3);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::shared_ptr<Image> image = hostImage(bytes8x8, pixels.data(), round % 2 ? 0 : 0x100);
        transfer->upload(image, nullptr, nullptr);
        // With a bound of 1, a lost slot would block the next round's upload for good. The ASSERT
        // ends the test before that can happen.
        ASSERT_TRUE(eventually([&] { return transfer->getUploadSlots().available() == 1; }));
        transfer->waitUploads();
        EXPECT_EQ(deviceBytes(*image->getContext<ImageContext_OpenCl>()), pixels);
    }
}

TEST_F(Transfer, WaitDownloadsReturnsOnlyOnceEveryDownloadHasCompleted)
{
    // With nothing in flight the wait must return at once.
    transfer->waitDownloads();
    const std::vector<uint8_t> first = pattern(bytes8x8.byteSize(), 4);
    const std::vector<uint8_t> second = pattern(bytes8x8.byteSize(), 5);
    Hold holdFirst(context->getClContext());
    Hold holdSecond(context->getClContext());
    std::shared_ptr<Image> a = deviceImage(bytes8x8, first.data(), 0, holdFirst.event);
    std::shared_ptr<Image> b = deviceImage(bytes8x8, second.data(), ImageContext_OpenCl::BufferFlag, holdSecond.event);
    auto recorder = std::make_shared<Recorder>();
    transfer->download(a, recorder, nullptr);
    transfer->download(b, recorder, nullptr);
    // The host storage becomes current as soon as download() has returned, although the held
    // copies have not delivered a byte yet.
    EXPECT_EQ(a->getCurrentContextType(), "Cpu");

    std::atomic<bool> returned{false};
    std::atomic<size_t> callbacksWhenReturned{0};
    CountingSemaphore& slots = transfer->getDownloadSlots();
    std::thread waiter([&] {
        transfer->waitDownloads();
        // Stored before `returned` is set, so the number belongs to the moment the wait ended.
        callbacksWhenReturned = recorder->count();
        returned = true;
    });
    EXPECT_TRUE(eventually([&] { return slots.waiting() == 1; }));
    holdFirst.release();
    EXPECT_TRUE(recorder->awaitCount(1));
    // The second download is still held, so the waiter cannot have returned, however late this
    // line runs.
    EXPECT_FALSE(returned.load());
    holdSecond.release();
    EXPECT_TRUE(eventually([&] { return returned.load(); }));
    waiter.join();
    EXPECT_EQ(callbacksWhenReturned.load(), 2u);
    EXPECT_EQ(hostBytes(*a), first);
    EXPECT_EQ(hostBytes(*b), second);
}

TEST_F(Transfer, PlanarHostImageDownloadsAndIsLeftPackedWithTheDevicePixels)
{
    const std::vector<uint8_t> packed = pattern(bytes8x8.byteSize(), 6);
    std::shared_ptr<Image> image = hostImage(bytes8x8, packed.data(), 0);
    // Copies the packed pixels to the device while the host layout still matches them.
    image->getContext<ImageContext_OpenCl>();
    // The host storage is marked Planar, as a caller that had planes there would leave it.
    std::shared_ptr<ImageContext_Cpu> host = image->getContext<ImageContext_Cpu>();
    // Makes the device current again without uploading the host content, so the device keeps the
    // pixels it has.
    image->discardContent();
    image->getContext<ImageContext_OpenCl>();
    host->setDataLayout(DataLayout::Planar, false);
    // Clears the host, so the expected bytes can come only from the download.
    std::memset(host->getData(), 0, bytes8x8.byteSize());
    ASSERT_EQ(host->getFormat().dataLayout(), DataLayout::Planar);

    auto recorder = std::make_shared<Recorder>();
    transfer->download(image, recorder, nullptr);
    ASSERT_TRUE(recorder->awaitCount(1));
    transfer->waitDownloads();
    EXPECT_EQ(host->getFormat().dataLayout(), DataLayout::Packed);
    EXPECT_EQ(std::vector<uint8_t>(host->getData(), host->getData() + bytes8x8.byteSize()), packed);
}

// A copy the driver refuses is thrown by the call itself, not reported by a later wait. With a
// bound of 1 in both directions, a slot lost to the failure would block the retry.
TEST_F(Transfer, FailedEnqueueFreesItsSlotAndLeavesThePixelsWhereTheyWere)
{
    transfer->setMaxPendingUploads(1);
    transfer->setMaxPendingDownloads(1);
    const std::vector<uint8_t> pixels = pattern(bytes8x8.byteSize(), 8);
    std::shared_ptr<Image> image = hostImage(bytes8x8, pixels.data(), ImageContext_OpenCl::BufferFlag);
    std::shared_ptr<ImageContext_OpenCl> storage = holdDeviceStorage(*image, cl::Event());
    // A buffer too small for the format makes the driver refuse the copies.
    cl::Memory memory = cl::Buffer(context->getClContext(), CL_MEM_READ_WRITE, 16);
    // Exchanges the two: the storage gets the 16-byte buffer and `memory` keeps the full-sized
    // one. The same call later puts it back, so the swaps must stay paired. A copy of 256 bytes
    // does not fit into 16.
    storage->swapMemory(memory);

    EXPECT_THROW(transfer->upload(image, nullptr, nullptr), cl::Error);
    EXPECT_EQ(transfer->getUploadSlots().available(), 1u);
    EXPECT_EQ(image->getCurrentContextType(), "Cpu");
    EXPECT_EQ(hostBytes(*image), pixels);

    storage->swapMemory(memory);
    auto recorder = std::make_shared<Recorder>();
    transfer->upload(image, recorder, nullptr);
    ASSERT_TRUE(recorder->awaitCount(1));
    transfer->waitUploads();
    EXPECT_EQ(deviceBytes(*storage), pixels);

    // Repeats the failure for the other direction; this time the pixels must stay current on the
    // device.
    storage->swapMemory(memory);
    EXPECT_THROW(transfer->download(image, recorder, nullptr), cl::Error);
    EXPECT_EQ(transfer->getDownloadSlots().available(), 1u);
    EXPECT_EQ(image->getCurrentContextType(), "OpenCl");
    storage->swapMemory(memory);
    transfer->download(image, recorder, nullptr);
    // The recorder has served the upload too, so 2 stands for one upload and one download.
    ASSERT_TRUE(recorder->awaitCount(2));
    transfer->waitDownloads();
}

TEST_F(Transfer, FailedCopyOrCallbackIsReportedOnceByTheNextWaitAndFreesItsSlot)
{
    const std::vector<uint8_t> pixels = pattern(bytes8x8.byteSize(), 9);
    auto recorder = std::make_shared<Recorder>();

    // The driver fails a copy whose readiness event failed (and some drivers then call no handler).
    Hold failing(context->getClContext());
    std::shared_ptr<Image> up = hostImage(bytes8x8, pixels.data(), 0);
    holdDeviceStorage(*up, failing.event);
    // The command is queued without error, since the event it waits for has not failed yet. The
    // failure reaches the caller only through the next wait.
    transfer->upload(up, recorder, nullptr);
    failing.release(-1);
    try {
        transfer->waitUploads();
        ADD_FAILURE() << "the failed upload went unreported";
    } catch (const Exceptions::InternalError& error) {
        EXPECT_STREQ(error.what(), "OpenCL upload failed");
    }
    // Must not throw: the first wait has already handed the error over.
    transfer->waitUploads();
    EXPECT_EQ(transfer->getUploadSlots().available(), 8u);

    Hold failingDownload(context->getClContext());
    std::shared_ptr<Image> down = deviceImage(bytes8x8, pixels.data(), 0x100, failingDownload.event);
    transfer->download(down, recorder, nullptr);
    failingDownload.release(-1);
    try {
        transfer->waitDownloads();
        ADD_FAILURE() << "the failed download went unreported";
    } catch (const Exceptions::InternalError& error) {
        EXPECT_STREQ(error.what(), "OpenCL download failed");
    }
    EXPECT_EQ(transfer->getDownloadSlots().available(), 4u);
    // Neither failed copy may call the callback, whose receiver would otherwise take the pixels
    // for complete.
    EXPECT_EQ(recorder->count(), 0u);

    // A callback that throws on the driver's thread is reported by the next wait of either direction.
    auto refusing = std::make_shared<Recorder>();
    refusing->action = [](const std::shared_ptr<Image>&) { throw std::runtime_error("callback refused"); };
    // The image is a temporary, so after this call the test has no reference to it and the
    // transfer must keep what the copy needs.
    transfer->upload(hostImage(bytes8x8, pixels.data(), 0), refusing, nullptr);
    // waitDownloads() need not wait for an upload, so the slot is polled first to be sure that the
    // callback has thrown. It also shows that a throwing callback still frees the slot.
    EXPECT_TRUE(eventually([&] { return transfer->getUploadSlots().available() == 8; }));
    try {
        transfer->waitDownloads();
        ADD_FAILURE() << "the throwing callback went unreported";
    } catch (const Exceptions::InternalError& error) {
        EXPECT_STREQ(error.what(), "callback refused");
    }
    // The error was reported through the download side, so the upload side must not report it
    // again.
    transfer->waitUploads();
}

TEST_F(Transfer, DestructionWaitsForTheTransfersInFlight)
{
    const std::vector<uint8_t> pixels = pattern(bytes8x8.byteSize(), 10);
    Hold hold(context->getClContext());
    std::shared_ptr<Image> a = deviceImage(bytes8x8, pixels.data(), 0, hold.event);
    std::shared_ptr<Image> b = deviceImage(bytes8x8, pixels.data(), ImageContext_OpenCl::BufferFlag, hold.event);
    auto recorder = std::make_shared<Recorder>();
    transfer->download(a, recorder, nullptr);
    transfer->download(b, recorder, nullptr);

    // Taken before the other thread resets the pointer. The semaphore belongs to the transfer, so
    // it may be used only while the hold keeps the destructor waiting.
    CountingSemaphore& slots = transfer->getDownloadSlots();
    std::atomic<size_t> callbacksWhenDestroyed{0};
    std::thread destroyer([&] {
        // The fixture has the only reference, so the reset runs the destructor on this thread and
        // returns when it is done.
        transfer.reset();
        callbacksWhenDestroyed = recorder->count();
    });
    // The destructor is waiting for the downloads; the object is alive until they complete.
    EXPECT_TRUE(eventually([&] { return slots.waiting() == 1; }));
    hold.release();
    destroyer.join();
    // Both callbacks must have run before the destructor returned, not merely before the bytes are
    // compared below.
    EXPECT_EQ(callbacksWhenDestroyed.load(), 2u);
    EXPECT_EQ(hostBytes(*a), pixels);
    EXPECT_EQ(hostBytes(*b), pixels);
}

TEST_F(Transfer, TwoChannelImageRoundTripsThroughUploadAndDownload)
{
    for (uint32_t dataType : {DataType::RG16_UNORM, DataType::RG8_SIGNED, DataType::RG32_FLOAT}) {
        SCOPED_TRACE(dataTypeName(dataType));
        const Format format = Format::packed2d(8, 4, dataType);
        std::vector<uint8_t> pixels = pattern(format.byteSize(), 12);
        // Arbitrary bytes could form NaNs, whose bits need not survive handling as floats. The 64
        // values run from -3.0 to 12.75 in steps of 0.25, which a float holds exactly.
        if (dataType == DataType::RG32_FLOAT) {
            for (size_t i = 0; i < pixels.size() / 4; ++i) {
                const float value = 0.25f * static_cast<float>(i) - 3.0f;
                std::memcpy(&pixels[4 * i], &value, sizeof(value));
            }
        }
        std::shared_ptr<Image> image = hostImage(format, pixels.data(), 0);
        // Held, so the copy runs only after upload() has returned: the staging block must outlive it.
        Hold hold(context->getClContext());
        std::shared_ptr<ImageContext_OpenCl> storage = holdDeviceStorage(*image, hold.event);
        auto recorder = std::make_shared<Recorder>();
        transfer->upload(image, recorder, nullptr);
        hold.release();
        ASSERT_TRUE(recorder->awaitCount(1));
        transfer->waitUploads();
        EXPECT_EQ(deviceBytes(*storage), pixels);

        std::shared_ptr<ImageContext_Cpu> host = image->getContext<ImageContext_Cpu>();
        // Switches to the device without another upload, and the host is then cleared, so the
        // final comparison can pass only with downloaded pixels.
        image->discardContent();
        image->getContext<ImageContext_OpenCl>();
        std::memset(host->getData(), 0, format.byteSize());
        Hold holdDownload(context->getClContext());
        // Holds the download too, so its copy into host memory runs only after the call has
        // returned.
        storage->setEvent(holdDownload.event);
        transfer->download(image, recorder, nullptr);
        holdDownload.release();
        ASSERT_TRUE(recorder->awaitCount(2));
        transfer->waitDownloads();
        EXPECT_EQ(hostBytes(*image), pixels);
    }
}

} // namespace
