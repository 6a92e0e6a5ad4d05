/*
 * Checks how OpenCL devices are chosen for stitching, and how an array of per-device kernel sets
 * shares contexts, copies images between them and gives up its references. The choice tests work
 * on hand-made device records and compare the resulting order of ids. The device tests start from
 * the shared kernel set; the second pairs it with another context on the same device to act as a
 * second GPU. That test must take the borrowed main set out of the array before releasing it.
 */
#include "GPUArray.h"
#include "ComputingDeviceInfo.h"
#include "ImageFormatMapping.h"
#include "KernelTestSupport.h"
#include "MessageCapture.h"
#include "StitcherException.h"
#include "StitcherParameters.h"

namespace {

// The id and platform are plain integers cast to handles, fit for comparing and printing but not
// for an OpenCL call.
ComputingDeviceList::Device device(uintptr_t id, uint32_t units, uint32_t clock, uint64_t memory, bool display = false,
                                   uintptr_t platform = 1)
{
    auto d = std::make_shared<ComputingDeviceInfo>();
    d->deviceId = reinterpret_cast<cl_device_id>(id);
    d->platformId = reinterpret_cast<cl_platform_id>(platform);
    d->computeUnits = units;
    d->clock = clock;
    d->globalMemSize = memory;
    d->displayConnected = display;
    d->deviceName = "gpu" + std::to_string(id);
    return d;
}

// Drops the platform, so equal ids on two platforms come out as equal numbers, as in the expected
// {1, 1} below.
std::vector<uintptr_t> ids(const ComputingDeviceList& list)
{
    std::vector<uintptr_t> result;
    for (const auto& d : list) {
        result.push_back(reinterpret_cast<uintptr_t>(d->deviceId));
    }
    return result;
}

constexpr uint64_t GiB = 1ull << 30;

} // namespace

TEST(GPUArrayChoice, MainFirstThenTheStrongestLargeDevicesUpToTheLimit)
{
    // Units times clock gives 10,000 for main, 60,000 for strong, 20,000 for both weak and tieA,
    // 160,000 for almost and 180,000 for otherPlatform.
    const auto main = device(1, 10, 1000, 4 * GiB, true);
    const auto strong = device(2, 40, 1500, 16 * GiB);
    const auto weak = device(3, 20, 1000, 8 * GiB);
    const auto almost = device(4, 80, 2000, 8 * GiB - 1); // 7 whole GiB
    const auto tieA = device(5, 20, 1000, 12 * GiB);
    const auto otherPlatform = device(1, 90, 2000, 32 * GiB, false, 2);
    struct Case
    {
        const char* name;
        ComputingDeviceList context;
        ComputingDeviceList preferred;
        bool useContextDevices;
        bool smoothseams;
        // The limit counts the main device too, so 1 leaves no room for another.
        int maxgpus;
        std::vector<uintptr_t> chosen;
    };
    // In the first case almost has the greatest power but only 7 whole GiB, so it drops out, and
    // strong (60,000) comes before weak (20,000). Main leads with its 4 GiB because the size rule
    // does not apply to it, and its second mention in the preferred list adds no duplicate. With
    // useContextDevices the preferred list is ignored.
    const Case cases[] = {
        {"sorted by units x clock, main first though small",
         {main},
         {weak, main, strong, almost},
         false,
         true,
         6,
         {1, 2, 3}},
        {"maxgpus 1 keeps the main GPU only", {main}, {weak, strong}, false, true, 1, {1}},
        {"no large device: the main GPU alone", {main}, {almost, device(6, 8, 800, 2 * GiB)}, false, true, 6, {1}},
        {"without smooth seams 1 GiB is enough", {main}, {almost}, false, false, 6, {1, 4}},
        {"equal power keeps the list order", {main}, {tieA, weak}, false, true, 6, {1, 5, 3}},
        {"the same id on another platform is another device", {main}, {otherPlatform}, false, true, 6, {1, 1}},
        {"the context's devices, display one first", {weak, main, strong}, {almost}, true, true, 6, {1, 2, 3}},
        {"no display: the context's first", {weak, strong}, {}, true, true, 2, {3, 2}},
    };
    for (const Case& c : cases) {
        StitcherParameters parameters;
        parameters.useContextDevices = c.useContextDevices;
        parameters.smoothseams = c.smoothseams;
        parameters.maxgpus = c.maxgpus;
        EXPECT_EQ(ids(GPUArray::chooseDevices(c.context, c.preferred, parameters)), c.chosen) << c.name;
    }
    StitcherParameters parameters;
    // The main device comes from the context, so an empty context list raises even when the
    // preferred list offers a strong device.
    EXPECT_THROW(GPUArray::chooseDevices({}, {strong}, parameters), StitcherException);
}

TEST(GPUArrayChoice, LargeMemoryIsEightWholeGiB)
{
    const ComputingDeviceList small{device(1, 1, 1, 8 * GiB - 1)};
    const ComputingDeviceList large{device(1, 1, 1, 8 * GiB - 1), device(2, 1, 1, 8 * GiB)};
    // Of the flag pairs tried here, only (true, false) makes the answer depend on the list; the
    // other two give true even for a device one byte short of 8 GiB.
    EXPECT_TRUE(GPUArray::largeMemoryDeviceAvailable(false, false, small));
    EXPECT_TRUE(GPUArray::largeMemoryDeviceAvailable(true, true, small));
    EXPECT_FALSE(GPUArray::largeMemoryDeviceAvailable(true, false, small));
    EXPECT_TRUE(GPUArray::largeMemoryDeviceAvailable(true, false, large));
}

TEST(GPUArrayChoice, PrintsOneLinePerDevice)
{
    // The id appears in two bases in the expected line: 0xabc0 is 43968 in the name.
    auto d = device(0xabc0, 1, 1, GiB, true);
    d->pciBusId = "0000:65:00.0";
    MessageCapture capture;
    GPUArray::printDevices(ComputingDeviceList{d});
    EXPECT_EQ(capture.lines(), (QStringList{"Stitcher will use following GPUs (first is the main):",
                                            "  - gpu43968, OpenCL: 0xabc0, display: 1, pci: 0000:65:00.0"}));
}

TEST(GPUArrayOnDevice, OneGpuHoldsTheSharedContextWithOneMoreReference)
{
    IXA_REQUIRE_KERNELS();
    SharedKernels& shared = SharedKernels::instance();
    ASSERT_EQ(shared.array.contexts.size(), 1);
    EXPECT_EQ(shared.array.contexts[0], shared.context);
    EXPECT_EQ(shared.array.kernels[0]->context, shared.context);
    // The array and its kernel set hold references (PoCL's queues and program hold more of their
    // own); a copy of the array shares its vectors and takes none.
    EXPECT_GE(shared.referencesAfter, shared.referencesBefore + 2);
    const auto count = [&] {
        cl_uint n = 0;
        clGetContextInfo(shared.context, CL_CONTEXT_REFERENCE_COUNT, sizeof(n), &n, nullptr);
        return n;
    };
    const cl_uint held = count();
    {
        // The copy lives in its own scope so that the count can be taken during its life and after
        // it: neither making nor destroying it may change the references.
        const GPUArray copy = shared.array;
        EXPECT_EQ(copy.kernels[0], shared.array.kernels[0]);
        EXPECT_EQ(count(), held);
    }
    EXPECT_EQ(count(), held);
    EXPECT_FALSE(shared.array.hasMultipleContexts());
    const ResourceManager::Counters counters = ResourceManager::counters(shared.context);
    cl_ulong memory = 0;
    clGetDeviceInfo(ClTestDevice::instance().id(), CL_DEVICE_GLOBAL_MEM_SIZE, sizeof(memory), &memory, nullptr);
    EXPECT_EQ(counters.limit, memory - 4864ull * 1024 * 1024);
    EXPECT_NO_THROW(shared.array.finish());
}

// A second GPU as a context of its own on the same device, with queues only: copies use nothing else.
TEST(GPUArrayOnDevice, CopiesImagesBetweenContextsThroughTheHost)
{
    IXA_REQUIRE_KERNELS();
    Kernels& main = *SharedKernels::get();
    cl_context other = ClTestDevice::instance().freshContext();
    GPUArray pair;
    pair.kernels.append(&main);
    pair.kernels.append(new Kernels());
    pair.kernels[1]->context = other;
    clRetainContext(other);
    pair.kernels[1]->createCommandQueues(other, ClTestDevice::instance().id(), false);
    // Positions in contexts match those in kernels; the indices 0 and 1 passed to
    // createCopyImage2D refer to them.
    pair.contexts = {main.context, other};
    EXPECT_TRUE(pair.hasMultipleContexts());

    struct Case
    {
        cl_image_format format;
        size_t pixelBytes;
    };
    const Case cases[] = {{{CL_RGBA, CL_HALF_FLOAT}, 8}, {{CL_RG, CL_FLOAT}, 8}, {{CL_R, CL_UNSIGNED_INT8}, 1}};
    for (const Case& c : cases) {
        const size_t w = 12;
        const size_t h = 5;
        std::vector<uint8_t> pixels(w * h * c.pixelBytes);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // The mask keeps bytes at 63 or below, so no half or float gets the all-ones exponent
            // of an infinity or NaN, and the guard value 0xee cannot occur in the pattern.
            pixels[i] = static_cast<uint8_t>((i * 7 + 1) & 0x3f);
        }
        TestImage source(main, w, h, c.format, pixels.data());
        std::vector<uint8_t> staging(w * h * c.pixelBytes + 16, 0xee);
        MessageCapture capture;
        cl_mem copy = pair.createCopyImage2D(0, 1, source.mem, c.format, w, h, staging.data());
        EXPECT_FALSE(capture.contains("unnecessary copy"));
        cl_context owner = nullptr;
        clGetMemObjectInfo(copy, CL_MEM_CONTEXT, sizeof(owner), &owner, nullptr);
        EXPECT_EQ(owner, other);
        cl_image_format made{};
        clGetImageInfo(copy, CL_IMAGE_FORMAT, sizeof(made), &made, nullptr);
        // The image may be made in another format than the one asked for, so the buffer is sized
        // by the made format and unpack brings the pixels back to the asked one.
        std::vector<uint8_t> read(w * h * ImageFormatMapping::pixelBytes(made));
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {w, h, 1};
        ASSERT_EQ(clEnqueueReadImage(pair.kernels[1]->transferQueue, copy, CL_TRUE, origin, region, 0, 0, read.data(),
                                     0, nullptr, nullptr),
                  CL_SUCCESS);
        EXPECT_EQ(ImageFormatMapping::unpack(c.format, made, w, h, read.data()), pixels);
        // The caller's staging memory served when the image is held as asked, and never past its end.
        const bool asAsked = made.image_channel_order == c.format.image_channel_order;
        EXPECT_EQ(std::vector<uint8_t>(staging.begin(), staging.begin() + pixels.size()) == pixels, asAsked);
        EXPECT_EQ(staging.back(), 0xee);
        ResourceManager::releaseMemObject(copy);
    }

    MessageCapture capture;
    const std::vector<uint8_t> pixels(8 * 8 * 16, 0);
    TestImage source(main, 8, 8, {CL_RGBA, CL_FLOAT}, pixels.data());
    cl_mem same = pair.createCopyImage2D(0, 0, source.mem, {CL_RGBA, CL_FLOAT}, 8, 8, nullptr);
    EXPECT_NE(same, source.mem);
    EXPECT_TRUE(capture.contains("WARNING: copying image between same context, unnecessary copy ?"));
    ResourceManager::releaseMemObject(same);

    // Hand the main set back to its owner before this array lets go of the rest.
    pair.kernels.removeFirst();
    // Both lists must lose their first entry together, or the remaining set and context would no
    // longer share an index.
    pair.contexts.removeFirst();
    cl_uint before = 0;
    clGetContextInfo(other, CL_CONTEXT_REFERENCE_COUNT, sizeof(before), &before, nullptr);
    clRetainContext(other); // keep it queryable after release
    pair.contexts[0] = other;
    pair.release();
    cl_uint after = 0;
    clGetContextInfo(other, CL_CONTEXT_REFERENCE_COUNT, sizeof(after), &after, nullptr);
    // The extra retain raised the count to before + 1, so a smaller value shows that release()
    // dropped at least one reference.
    EXPECT_LT(after, before + 1); // the set's and the array's references went
    EXPECT_TRUE(pair.kernels.isEmpty());
    pair.release();
    EXPECT_TRUE(pair.contexts.isEmpty());
}
