/*
 * Drives the OpenCL context through its life against a real driver: configuration, init, use of
 * its queues, storage and profiler, and release. Most checks compare raw OpenCL handles or ask the
 * driver itself, so they do not depend on the context's own bookkeeping alone. The tests build
 * their own handles, and the order within them matters: settings go in before init, and device or
 * queue lookups succeed only after it. Stdout is captured around several init calls because
 * opening a device prints a listing, which some tests also inspect. The failing init runs in a
 * child process, since it changes the environment that the driver loader reads.
 */
#include "Context_Cpu.h"
#include "Context_OpenCl.h"
#include "DataTransfer.h"
#include "Exception.h"
#include "Format.h"
#include "Image.h"
#include "ImageContext_Cpu.h"
#include "OpenClCpuAllocator.h"
#include "OpenClTestHandle.h"
#include "RndFeatures.h"
#include "Rnd_AlgoTimer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

using namespace IxaIsp;
using IxaIspTest::OpenClTestHandle;

namespace {

// Asks the driver for its own count. Passing the raw handle takes no reference, so the question
// does not alter the answer.
cl_uint referenceCount(cl_context context)
{
    cl_uint count = 0;
    clGetContextInfo(context, CL_CONTEXT_REFERENCE_COUNT, sizeof(count), &count, nullptr);
    return count;
}

// Returns the driver's bit field, in which 0 means an in-order queue without profiling.
cl_command_queue_properties propertiesOf(const cl::CommandQueue& queue)
{
    return queue.getInfo<CL_QUEUE_PROPERTIES>();
}

// A context of our own over the machine's first device, as the application would hand one over.
struct ExternalContext
{
    cl::Device device;
    cl::Context context;

    // Takes the first device of the first platform, of whatever type. The at() calls throw on an
    // empty list, so the constructor is meant to run after the test's OpenCL requirement check.
    ExternalContext()
    {
        std::vector<cl::Platform> platforms;
        cl::Platform::get(&platforms);
        std::vector<cl::Device> devices;
        platforms.at(0).getDevices(CL_DEVICE_TYPE_ALL, &devices);
        device = devices.at(0);
        context = cl::Context(device);
    }
};

TEST(Context_OpenCl, InitWithDefaultsOpensTheDeviceWithThreeQueues)
{
    IXAISP_REQUIRE_OPENCL();
    OpenClTestHandle t;
    EXPECT_FALSE(t.context->isInitialized());
    EXPECT_EQ(t.context->getDeviceCount(), 0u);
    EXPECT_EQ(t.context->getTypeName(), "OpenCl");
    EXPECT_EQ(t.context->getHandle(), t.handle.get());

    // The capture encloses init alone, so the text holds nothing but what opening the device
    // printed.
    testing::internal::CaptureStdout();
    t.context->init();
    const std::string listing = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(t.context->isInitialized());
    ASSERT_GE(t.context->getDeviceCount(), 1u);
    EXPECT_EQ(t.context->getDefaultDevice(), 0u);
    // The listing marks what was chosen with a trailing " *"; the checks below look for that mark
    // on a line end and, in particular, on the line of the default device.
    EXPECT_NE(listing.find("Platform 0: "), std::string::npos) << listing;
    EXPECT_NE(listing.find(" *\n"), std::string::npos) << listing;
    const std::string deviceName = t.context->getClDevice(-1).getInfo<CL_DEVICE_NAME>();
    EXPECT_NE(listing.find("Device 0: " + deviceName + " *\n"), std::string::npos) << listing;

    // The kernel queue runs in order; transfers may overtake each other where the device allows.
    const cl::Device device = t.context->getClDevice(-1);
    // Out-of-order execution is optional for a device, so the expected value comes from its
    // capabilities instead of being fixed to true.
    const bool outOfOrder =
        (device.getInfo<CL_DEVICE_QUEUE_PROPERTIES>() & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE) != 0;
    // Comparing the whole field with 0 also shows that profiling is off, as the timer was not
    // enabled before init.
    EXPECT_EQ(propertiesOf(t.context->getQueue(-1)), 0u);
    EXPECT_EQ((propertiesOf(t.context->getUploadQueue(-1)) & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE) != 0, outOfOrder);
    EXPECT_EQ((propertiesOf(t.context->getDownloadQueue(-1)) & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE) != 0,
              outOfOrder);
    // Index -1 stands for the default device, here device 0, so both lookups must yield the same
    // driver queue. The extra call operator unwraps the raw handle for the comparison.
    EXPECT_EQ(t.context->getQueue(-1)(), t.context->getQueue(0)());
    EXPECT_NE(t.context->getQueue(-1)(), t.context->getUploadQueue(-1)());
    EXPECT_NE(t.context->getUploadQueue(-1)(), t.context->getDownloadQueue(-1)());
    EXPECT_EQ(t.context->getClContext().getInfo<CL_CONTEXT_DEVICES>().size(), t.context->getDeviceCount());

    // A second init changes nothing.
    const cl_context before = t.context->getClContext()();
    t.context->init();
    EXPECT_EQ(t.context->getClContext()(), before);
}

// Init first runs with a name that matches no device, which makes it fall back to a single one.
// Every configuration call is then expected to throw, and the device count is checked once more at
// the end.
TEST(Context_OpenCl, ConfigurationAfterInitIsRefusedAndKept)
{
    IXAISP_REQUIRE_OPENCL();
    OpenClTestHandle t;
    t.context->getDeviceSelector().deviceNames = {"no such device"};
    testing::internal::CaptureStdout();
    t.context->init();
    const std::string listing = testing::internal::GetCapturedStdout();
    EXPECT_NE(listing.find("No matching devices found, falling back to first"), std::string::npos);

    // getDeviceSelector() is in the list although it looks like a getter: it hands out the
    // selector for changing, as the assignment before init does.
    const std::vector<std::function<void()>> configuration = {
        [&] { t.context->getDeviceSelector(); },     [&] { t.context->setUseOpenClHostAllocator(true); },
        [&] { t.context->setMaxPendingUploads(1); }, [&] { t.context->setMaxPendingDownloads(1); },
        [&] { t.context->setClContext(nullptr); },   [&] { t.context->setClDevice(nullptr); },
    };
    for (size_t i = 0; i < configuration.size(); ++i) {
        try {
            configuration[i]();
            // Reached only when the step did not throw. The failure is recorded and the loop goes
            // on, so one run names every step that was wrongly accepted.
            ADD_FAILURE() << "configuration step " << i << " was accepted after init";
        } catch (const Exceptions::InvalidState& error) {
            EXPECT_STREQ(error.what(), "Invalid state") << i;
        }
    }
    EXPECT_EQ(t.context->getDeviceCount(), 1u);
}

TEST(Context_OpenCl, DeviceAndQueueIndicesAreChecked)
{
    IXAISP_REQUIRE_OPENCL();
    OpenClTestHandle t;
    // Before init there are no devices, so even index 0 and the default index -1 are out of range.
    // The context getter differs: it returns an empty handle and does not throw.
    EXPECT_THROW(t.context->setDefaultDevice(0), Exceptions::OutOfRange);
    EXPECT_THROW(t.context->getQueue(-1), Exceptions::OutOfRange);
    EXPECT_EQ(t.context->getClContext()(), nullptr);

    t.open();
    const int count = static_cast<int>(t.context->getDeviceCount());
    // Valid indices end at count - 1, which makes `count` the first one refused.
    EXPECT_THROW(t.context->setDefaultDevice(static_cast<uint32_t>(count)), Exceptions::OutOfRange);
    // 0xFFFFFFFF is -1 converted to uint32_t. The setter gives it no special meaning, unlike the
    // lookups, where -1 selects the default device.
    EXPECT_THROW(t.context->setDefaultDevice(0xFFFFFFFFu), Exceptions::OutOfRange);
    EXPECT_THROW(t.context->getClDevice(count), Exceptions::OutOfRange);
    EXPECT_THROW(t.context->getQueue(count), Exceptions::OutOfRange);
    EXPECT_THROW(t.context->getUploadQueue(count), Exceptions::OutOfRange);
    // -1 is the lowest index a lookup accepts, so -2 checks the lower bound.
    EXPECT_THROW(t.context->getDownloadQueue(-2), Exceptions::OutOfRange);
    t.context->setDefaultDevice(0);
    EXPECT_EQ(t.context->getDefaultDevice(), 0u);
}

TEST(Context_OpenCl, HoldsExactlyOneReferenceOnTheContextItWasGiven)
{
    IXAISP_REQUIRE_OPENCL();
    ExternalContext first;
    ExternalContext second;
    {
        OpenClTestHandle t;
        // ExternalContext holds one reference and the setter adds its own, hence 2. Setting
        // another context must give the first one back its count of 1.
        t.context->setClContext(first.context());
        EXPECT_EQ(referenceCount(first.context()), 2u);
        t.context->setClContext(second.context());
        EXPECT_EQ(referenceCount(first.context()), 1u);
        EXPECT_EQ(referenceCount(second.context()), 2u);
        // Setting the same context again must leave the count at 2: a missing release would show
        // as 3, a missing retain as 1.
        t.context->setClContext(second.context());
        EXPECT_EQ(referenceCount(second.context()), 2u);
        t.context->setClDevice(second.device());

        testing::internal::CaptureStdout();
        t.context->init();
        // Adopting prints no listing: nothing was chosen.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(t.context->getClContext()(), second.context());
        EXPECT_EQ(t.context->getClDevice(-1)(), second.device());
        EXPECT_EQ(t.context->getDeviceCount(), 1u);
    }
    // The inner scope has destroyed the handle by now, so just the references of the two
    // ExternalContext objects may remain.
    EXPECT_EQ(referenceCount(first.context()), 1u);
    EXPECT_EQ(referenceCount(second.context()), 1u);

    // Clearing with null must release the reference at once, while the handle is still alive.
    OpenClTestHandle cleared;
    cleared.context->setClContext(first.context());
    cleared.context->setClContext(nullptr);
    EXPECT_EQ(referenceCount(first.context()), 1u);
}

TEST(Context_OpenCl, CreatingStorageInitialisesButAdoptingMemoryDoesNot)
{
    IXAISP_REQUIRE_OPENCL();
    ExternalContext external;
    const Format format = Format::packed2d(4, 4, DataType::R32_FLOAT);
    cl::Buffer memory(external.context, CL_MEM_READ_WRITE, format.byteSize());
    OpenClTestHandle t;
    // The buffer belongs to a context made outside the library, so wrapping it needs no device of
    // the library's own; the next check confirms that init has not run.
    std::shared_ptr<Image> wrapped = t.context->createImageFromMemory(format, memory(), 0x100);
    EXPECT_FALSE(t.context->isInitialized());
    EXPECT_EQ(wrapped->getCurrentContextType(), "OpenCl");
    EXPECT_EQ(wrapped->getFlags(), 0x100u);

    // New storage needs a device, so this call runs init by itself. The capture keeps the listing
    // out of the test output, and its text is dropped.
    testing::internal::CaptureStdout();
    std::shared_ptr<ImageContext> storage = t.context->createImageContext(format, nullptr, 0x100);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(t.context->isInitialized());
    EXPECT_EQ(storage->getTypeName(), "OpenCl");
}

TEST(Context_OpenCl, CreateImageMakesTheDeviceStorageCurrentWithTheCallersPixels)
{
    IXAISP_REQUIRE_OPENCL();
    OpenClTestHandle t;
    t.open();
    const Format format = Format::packed2d(8, 2, DataType::R8_UNSIGNED);
    std::vector<uint8_t> pixels(format.byteSize());
    // The 16 bytes run from 1 to 46 in steps of 3. All differ, so a shifted or swapped row would
    // show in the comparison.
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(3 * i + 1);
    }
    std::shared_ptr<Image> image = t.context->createImage(format, pixels.data(), 0x100);
    EXPECT_EQ(image->getCurrentContextType(), "OpenCl");
    std::vector<uint8_t> back(format.byteSize());
    image->read(back.data());
    EXPECT_EQ(back, pixels);

    // Back in the pool, the same image serves the next request of its format and flags.
    ImageContext* firstStorage = image->getContext("OpenCl").get();
    // Dropping the test's reference has to come before the next request, or the image would still
    // be in use and could not be handed out again. `firstStorage` is a raw pointer kept for
    // comparing addresses.
    image.reset();
    // 0xEE is 238 and occurs nowhere in the first pattern, whose largest byte is 46, so a leftover
    // pixel would be noticed.
    std::vector<uint8_t> others(format.byteSize(), 0xEE);
    std::shared_ptr<Image> again = t.context->createImage(format, others.data(), 0x100);
    EXPECT_EQ(again->getContext("OpenCl").get(), firstStorage);
    // The reused image holds the new caller's pixels, not those of its last use.
    again->read(back.data());
    EXPECT_EQ(back, others);
}

// The compiler is the context object itself seen through another base, so its shared pointer must
// share ownership. Once the test handle and the local pointer are gone, it is the last owner; the
// weak pointer watches without adding one.
TEST(Context_OpenCl, CompilerFaceKeepsTheContextAlive)
{
    IXAISP_REQUIRE_OPENCL();
    std::shared_ptr<Compiler> compiler;
    std::weak_ptr<Context_OpenCl> watched;
    {
        OpenClTestHandle t;
        auto context = t.context;
        watched = context;
        compiler = context->getCompiler();
        EXPECT_EQ(dynamic_cast<Context_OpenCl*>(compiler.get()), context.get());
        // Two calls must return one and the same transfer object, not a new one each time.
        EXPECT_EQ(context->getDataTransfer(), context->getDataTransfer());
        EXPECT_NE(context->getDataTransfer(), nullptr);
    }
    EXPECT_FALSE(watched.expired());
    compiler.reset();
    EXPECT_TRUE(watched.expired());
}

TEST(Context_OpenCl, HostAllocatorGivesHostImagesMappedDeviceMemory)
{
    IXAISP_REQUIRE_OPENCL();
    OpenClTestHandle t;
    // Has to precede open(), because the setting is refused once the context is initialised.
    t.context->setUseOpenClHostAllocator(true);
    t.open();

    OpenClCpuAllocator allocator(t.context->getClContext(), t.context->getUploadQueue(-1));
    const Format format = Format::packed2d(16, 16, DataType::RGBA8_UNORM);
    void* first = allocator.allocate(nullptr, format);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x5A, format.byteSize());
    // The first block is still in use, so the second must have an address of its own.
    void* second = allocator.allocate(nullptr, format);
    EXPECT_NE(second, first);
    // A pointer that the allocator did not hand out must be left alone. free() takes its argument
    // by reference: it nulls the pointer of a block it owned, as checked for `replaced`, but
    // leaves `foreign` unchanged.
    int notABlock = 0;
    void* foreign = &notABlock;
    allocator.free(foreign);
    EXPECT_EQ(foreign, &notABlock);
    // Passing an earlier block asks for its replacement. From here on `first` must not be used;
    // the returned pointer is the one to free.
    void* replaced = allocator.allocate(first, format);
    ASSERT_NE(replaced, nullptr);
    allocator.free(replaced);
    EXPECT_EQ(replaced, nullptr);
    void* none = nullptr;
    allocator.free(none);

    // The handle's host images now live in mapped memory; they still hold what is written.
    std::vector<uint8_t> pixels(format.byteSize());
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(i);
    }
    std::shared_ptr<Image> host = t.handle->getContext<Context_Cpu>()->createImage(format, pixels.data(), 0);
    std::shared_ptr<ImageContext_Cpu> storage = host->getContext<ImageContext_Cpu>();
    EXPECT_EQ(std::memcmp(storage->getData(), pixels.data(), pixels.size()), 0);
}

TEST(Context_OpenCl, ProfilerHandsKernelTimesToTheTimerOfTheAlgorithmTimedThen)
{
    IXAISP_REQUIRE_OPENCL();
    OpenClTestHandle t;
    Rnd_AlgoTimer* timer = t.handle->getRndFeatures()->getAlgoTimer();
    // Must come before open(): profiling is a property given to a queue when it is created, so
    // enabling the timer later would not bring timestamps to these queues.
    timer->enable();
    t.open();
    EXPECT_NE(propertiesOf(t.context->getQueue(-1)) & CL_QUEUE_PROFILING_ENABLE, 0u);
    EXPECT_NE(propertiesOf(t.context->getUploadQueue(-1)) & CL_QUEUE_PROFILING_ENABLE, 0u);

    t.context->addSource("touch", "kernel void touch(global int* out) { out[get_global_id(0)] = 7; }");
    cl::Kernel kernel = t.context->getKernel("touch");
    // One int for each of the 64 work items started below.
    cl::Buffer out(t.context->getClContext(), CL_MEM_READ_WRITE, 64 * sizeof(int));
    kernel.setArg(0, out);
    // Returns as soon as the kernel is queued, so the event handed to the profiler may still be
    // running.
    auto launch = [&] {
        cl::Event event;
        t.context->getQueue(-1).enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange(64), cl::NullRange, nullptr,
                                                     &event);
        return event;
    };

    Context_OpenCl_Profiler& profiler = t.context->getProfiler();
    // Nobody is being timed: the event is dropped.
    profiler.record("touch", launch());
    // With no algorithm set there is no timer entry to charge, and the report must stay empty even
    // though the timer is enabled.
    profiler.flush();
    std::ostringstream empty;
    timer->report(empty, 1);
    EXPECT_EQ(empty.str(), "");

    // Set before the launches are recorded, since their times are to be charged to the algorithm
    // current at that moment.
    timer->setCurrentAlgorithm("Levels");
    profiler.record("touch", launch());
    profiler.record("touch", launch());
    profiler.flush();
    std::ostringstream filled;
    timer->report(filled, 1);
    EXPECT_NE(filled.str().find("Levels"), std::string::npos) << filled.str();

    // Flushed events are gone: a second flush adds nothing.
    timer->clear();
    // The timer was cleared just before, so any text in the next report could come only from
    // events this second flush still found.
    profiler.flush();
    std::ostringstream again;
    timer->report(again, 1);
    EXPECT_EQ(again.str(), "");
}

TEST(Context_OpenCl, FlushWithTheTimerOffAddsNothingAndEmptiesTheProfiler)
{
    IXAISP_REQUIRE_OPENCL();
    OpenClTestHandle t;
    t.open();
    Rnd_AlgoTimer* timer = t.handle->getRndFeatures()->getAlgoTimer();
    // An algorithm is named on purpose: the empty report can then be put down to the disabled
    // timer and not to a missing name.
    timer->setCurrentAlgorithm("Levels");
    // A user event completes only when the program sets its status, so a flush that waited for it
    // here would hang.
    cl::UserEvent neverCompleted(t.context->getClContext());
    // Filed while the timer is off (as the runtime never does): flush must not wait for it.
    t.context->getProfiler().record("touch", neverCompleted);
    t.context->getProfiler().flush();
    std::ostringstream report;
    timer->report(report, 1);
    EXPECT_EQ(report.str(), "");

    // Had the event stayed filed, this flush would ask a user event for profiling times and fail.
    neverCompleted.setStatus(CL_COMPLETE);
    // The timer is enabled only now, so that the flush below would read times if anything were
    // still filed. The event is already complete, so a leftover would end in an error and not in
    // an endless wait.
    timer->enable();
    EXPECT_NO_THROW(t.context->getProfiler().flush());
}

// In a process of its own, where the driver loader finds no vendor at all.
TEST(Context_OpenClDeathTest, FailedInitLeavesNothingBehindAndRunsAgain)
{
    // This style starts the test binary afresh for the child. A plain fork would inherit a driver
    // loader that earlier tests had already set up, and the changed variable would come too late.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("OCL_ICD_VENDORS", "/nonexistent-ixaisp-vendors", 1);
            OpenClTestHandle t;
            int failures = 0;
            for (int attempt = 0; attempt < 2; ++attempt) {
                // Both attempts must throw. If the second returned quietly, `failures` would stay
                // at 1 and the child would exit with 1, not 0.
                try {
                    t.context->init();
                } catch (const std::exception&) {
                    ++failures;
                }
            }
            const bool clean = failures == 2 && !t.context->isInitialized() && t.context->getDeviceCount() == 0 &&
                               t.context->getClContext()() == nullptr;
            // Still configurable: a failed init is not an initialised context.
            t.context->setUseOpenClHostAllocator(true);
            std::exit(clean ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
