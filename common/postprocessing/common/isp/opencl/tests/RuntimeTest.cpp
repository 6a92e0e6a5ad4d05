/*
 * Runs kernels on a real OpenCL device and checks argument passing, launch sizes, image movement,
 * events, failures and timing. Tests create images on the device or the host, bind them to a
 * KernelImpl, run it and read the result back with contents. OpenClRuntime shares one context with
 * a precompiled program across its tests, so they must not depend on adding sources; the test that
 * compiles its own code opens a separate handle. OpenClRuntimeProfiling has a further context,
 * because its timer must be on before init. Passing true as the last argument of run empties the
 * image arguments afterwards, so kernels are bound again before each such launch.
 */
#include "Context_Cpu.h"
#include "Context_OpenCl.h"
#include "DataTransfer.h"
#include "Exception.h"
#include "Format.h"
#include "FuncImpl.h"
#include "Image.h"
#include "ImageContext_Cpu.h"
#include "ImageContext_OpenCl.h"
#include "ImagePool.h"
#include "ItemFactory_Default.h"
#include "KernelCollectionImpl.h"
#include "KernelImpl.h"
#include "OpenClTestHandle.h"
#include "ParamImpl.h"
#include "RndFeatures.h"
#include "Rnd_AlgoTimer.h"
#include "Runtime_OpenCl.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace IxaIsp;
using IxaIspTest::OpenClTestHandle;

namespace {

// The test program. probe copies what it was given into `out`; shape reports the launch as the
// device saw it; scale and fused_scale write in * gain.
const char* const testKernels = R"CL(
__constant sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

kernel void probe(read_only image2d_t image, float f, int flag, int i, global int* out)
{
    out[0] = get_image_width(image);
    out[1] = get_image_height(image);
    out[2] = as_int(read_imagef(image, nearest, (int2)(1, 0)).x);
    out[3] = as_int(f);
    out[4] = flag;
    out[5] = i;
}

kernel void shape(global int* out)
{
    if (get_global_id(0) == 0 && get_global_id(1) == 0 && get_global_id(2) == 0) {
        out[0] = (int)get_work_dim();
        for (uint d = 0; d < 3; ++d) {
            out[1 + d] = (int)get_global_size(d);
            out[4 + d] = (int)get_local_size(d);
        }
    }
}

kernel void scale(read_only image2d_t in, write_only image2d_t out, float gain)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    write_imagef(out, p, read_imagef(in, nearest, p) * gain);
}

kernel void fused_scale(read_only image2d_t in, write_only image2d_t out, float gain)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    write_imagef(out, p, read_imagef(in, nearest, p) * gain);
}
)CL";

// Holds 64 floats when packed, matching ramp(64, ...) and launches over 8 x 8 items.
const Format plane = Format::packed2d(8, 8, DataType::R32_FLOAT);

// Neighbouring values differ by one, so a pixel that is misplaced, skipped or left from another
// image shows up in a comparison. For example, ramp(64, 3.0f) runs from 3 to 66.
std::vector<float> ramp(size_t count, float first)
{
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        values[i] = first + static_cast<float>(i);
    }
    return values;
}

// T has to match the stored element type, and the image size has to be a multiple of its size: the
// vector is sized by division, while read fills it with the whole image.
template <class T>
std::vector<T> contents(const std::shared_ptr<Image>& image)
{
    std::vector<T> values(image->getSize() / sizeof(T));
    image->read(values.data());
    return values;
}

// The kernel gets a name but no source, which is enough when the context's program already
// contains it. Otherwise the caller adds source and compiles before running.
std::shared_ptr<KernelImpl> kernelNamed(const std::string& name)
{
    auto kernel = std::make_shared<KernelImpl>();
    kernel->setName(name);
    return kernel;
}

// The indices follow the parameter order of scale and fused_scale in the test program. All three
// have to be set before a launch.
void bindScale(KernelImpl& kernel, const std::shared_ptr<Image>& in, const std::shared_ptr<Image>& out, float gain)
{
    kernel.setImageArg(0, in, 0);
    kernel.setImageArg(1, out, 0);
    kernel.setArg<float>(2, gain);
}

// Asking for the device storage also makes it the image's current one, so this is meant for images
// that a launch has already left on the device.
cl::Event readiness(const std::shared_ptr<Image>& image)
{
    return image->getContext<ImageContext_OpenCl>()->getEvent();
}

// Opens a handle's context quietly (init lists the platforms and devices) and builds its program.
void open(Context_OpenCl& context, bool precompiled)
{
    testing::internal::CaptureStdout();
    context.init();
    testing::internal::GetCapturedStdout();
    // With false the context is initialised but holds no source, which leaves it free to take code
    // compiled by the test.
    if (precompiled) {
        // The length leaves out the terminating zero, so the source is exactly the text.
        context.setPrecompiledSource(testKernels, std::strlen(testKernels));
        context.build();
    }
}

// One handle for the whole suite over the default factory, its context holding the test program
// as its precompiled program, built once.
class OpenClRuntime : public testing::Test
{
protected:
    // Runs once before the first test of the suite. Without a platform shared stays null, and
    // SetUp turns that into a skip for each test.
    static void SetUpTestSuite()
    {
        if (!IxaIspTest::hasOpenClPlatform()) {
            return;
        }
        shared = std::make_unique<OpenClTestHandle>();
        open(*shared->context, true);
    }
    // Releases the OpenCL objects while the program is still running normally, not during static
    // destruction, when a driver may already have shut down.
    static void TearDownTestSuite() { shared.reset(); }

    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        ASSERT_TRUE(shared);
    }
    // Also runs after a skip, when shared is null. Waiting here keeps uploads begun by one test
    // from overlapping the next one on the shared context.
    void TearDown() override
    {
        if (shared) {
            shared->context->getDataTransfer()->waitUploads();
        }
    }

    Handle* handle() const { return shared->handle.get(); }
    const std::shared_ptr<Context_OpenCl>& context() const { return shared->context; }
    // Null data is used for outputs, whose pixels the kernel writes before anyone reads them.
    std::shared_ptr<Image> deviceImage(const Format& format, const void* data, uint32_t flags = 0)
    {
        return context()->createImage(format, data, flags);
    }
    // The new image is current on the host, so a kernel that takes it has to upload it first.
    std::shared_ptr<Image> hostImage(const Format& format, const void* data)
    {
        return shared->handle->getContext(Context_Cpu::typeName())->createImage(format, data, 0);
    }
    // A buffer of `count` ints for a kernel to write its findings into.
    std::shared_ptr<Image> findings(uint32_t count)
    {
        // Zeroed so that an entry the kernel did not write reads as 0. The buffer flag is needed
        // because the kernels take a global int pointer, which cannot be bound to an image object.
        const std::vector<int32_t> zeros(count, 0);
        return deviceImage(Format::packed1d(count, DataType::R32_SIGNED), zeros.data(),
                           ImageContext_OpenCl::BufferFlag);
    }

    static std::unique_ptr<OpenClTestHandle> shared;
};

std::unique_ptr<OpenClTestHandle> OpenClRuntime::shared;

// Each value comes back through the buffer as an int. Floats travel as their raw bits, so a value
// converted on the way, such as 0.5 arriving as 0, would be noticed.
TEST_F(OpenClRuntime, ArgumentsReachTheKernelAsTheirTypesBytes)
{
    struct Case
    {
        float f;
        bool flag;
        int32_t i;
    };
    for (const Case& c : {Case{0.5f, true, 7}, Case{-2.25f, false, -123456}}) {
        std::vector<float> pixels(4 * 2, 0.0f);
        // Index 1 is the pixel at (1, 0), the one probe samples. The rest stay 0.
        pixels[1] = 0.75f;
        auto image = deviceImage(Format::packed2d(4, 2, DataType::R32_FLOAT), pixels.data());
        auto out = findings(6);
        auto probe = kernelNamed("probe");
        probe->setImageArg(0, image, 0);
        probe->setArg<float>(1, c.f);
        // OpenCL C allows no bool kernel parameter, so the kernel declares an int. The one-byte
        // host value has to be widened to four bytes, or setting the argument fails for its size.
        auto flag = std::make_shared<ParamImpl<bool>>(c.flag, c.flag);
        flag->setName("flag");
        probe->setArg(2, flag);
        probe->setArg<int>(3, c.i);
        probe->setImageArg(4, out, 0);
        probe->run(context(), 1, 1, 1, false);

        const std::vector<int32_t> seen = contents<int32_t>(out);
        // The image's own memory object: its size and a pixel of it.
        EXPECT_EQ(seen[0], 4) << c.f;
        EXPECT_EQ(seen[1], 2) << c.f;
        float pixel = 0.0f;
        // Copies the bits back into a float; a cast would convert the integer value instead.
        std::memcpy(&pixel, &seen[2], sizeof pixel);
        EXPECT_EQ(pixel, 0.75f) << c.f;
        int32_t floatBits = 0;
        std::memcpy(&floatBits, &c.f, sizeof floatBits);
        EXPECT_EQ(seen[3], floatBits) << c.f;
        EXPECT_EQ(seen[4], c.flag ? 1 : 0) << c.f;
        EXPECT_EQ(seen[5], c.i) << c.f;
    }
}

TEST_F(OpenClRuntime, LocalSizeIsPassedOnlyWhenCompleteForTheDimensions)
{
    // The local size counts only in the used dimensions and must be complete there. With one
    // dimension over 24, {3, 0, 0} is passed, since the zeros are unused, but {0, 4, 4} is not.
    // With two, {8, 2, 0} fits 32 x 4 as 4 x 2 groups, while {16, 0, 0} over 1920 x 1080 is
    // dropped entirely although 16 divides 1920. Global sizes beyond the dimensions are ignored
    // too: {24, 5, 7} in one dimension is seen as 24, 1, 1.
    struct Case
    {
        uint32_t dimensions;
        std::array<uint32_t, 3> global;
        std::array<uint32_t, 3> local;
        std::array<int32_t, 3> seenGlobal;
        std::array<int32_t, 3> seenLocal; // all 0: the driver's choice
    };
    // A local size that would have been passed incomplete (a 0 in a used dimension, or 16 that
    // does not divide 24) is an invalid work-group size: those launches succeed only without it.
    const std::vector<Case> cases = {
        {1, {24, 5, 7}, {3, 0, 0}, {24, 1, 1}, {3, 1, 1}},
        {1, {24, 1, 1}, {0, 4, 4}, {24, 1, 1}, {0, 0, 0}},
        {2, {24, 1, 1}, {16, 0, 0}, {24, 1, 1}, {0, 0, 0}},
        {2, {32, 4, 1}, {8, 2, 0}, {32, 4, 1}, {8, 2, 1}},
        {2, {1920, 1080, 1}, {16, 0, 0}, {1920, 1080, 1}, {0, 0, 0}},
        {3, {4, 4, 2}, {2, 2, 0}, {4, 4, 2}, {0, 0, 0}},
        {3, {4, 4, 2}, {2, 1, 2}, {4, 4, 2}, {2, 1, 2}},
    };
    for (const Case& c : cases) {
        auto out = findings(7);
        auto shape = kernelNamed("shape");
        shape->setImageArg(0, out, 0);
        shape->setDimensions(static_cast<int32_t>(c.dimensions));
        shape->setLocalSize(c.local[0], c.local[1], c.local[2]);
        // An invalid work-group size surfaces here as an exception from the launch, before there
        // is any output to compare.
        ASSERT_NO_THROW(shape->run(context(), c.global[0], c.global[1], c.global[2], true)) << c.dimensions;
        const std::vector<int32_t> seen = contents<int32_t>(out);
        EXPECT_EQ(seen[0], static_cast<int32_t>(c.dimensions));
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(seen[1 + d], c.seenGlobal[d]) << "dimensions " << c.dimensions << ", global of " << d;
            // The driver's own choice of local size differs between devices, so it is checked only
            // where the test passed one.
            if (c.seenLocal != std::array<int32_t, 3>{0, 0, 0}) {
                EXPECT_EQ(seen[4 + d], c.seenLocal[d]) << "dimensions " << c.dimensions << ", local of " << d;
            }
        }
    }
}

// Lets the table below carry an exception type as a value, which EXPECT_THROW cannot do since it
// needs the type at compile time. Types derived from E match as well.
template <class E>
bool isA(const std::exception& error)
{
    return dynamic_cast<const E*>(&error) != nullptr;
}

// Each case starts from a probe kernel that could run and breaks one thing, so the exception type
// and message can be traced to that change.
TEST_F(OpenClRuntime, UnlaunchableKernelsFailWithTheirReason)
{
    struct Case
    {
        const char* what;
        // False leaves index 3 unset while index 4 is set, a gap in the middle of the argument
        // list.
        bool bindThird;
        // Applied after the arguments are bound, so it can undo one of them, as the case that
        // clears the image at index 4 does.
        std::function<void(KernelImpl&)> change;
        // Decides whether the caught exception has the expected type; filled with an instance of
        // isA.
        std::function<bool(const std::exception&)> is;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no dimensions", true, [](KernelImpl& k) { k.setDimensions(0); }, isA<Exceptions::NotSupported>,
         "Unsupported kernel dimensions"},
        {"four dimensions", true, [](KernelImpl& k) { k.setDimensions(4); }, isA<Exceptions::NotSupported>,
         "Unsupported kernel dimensions"},
        {"index without argument", false, [](KernelImpl&) {}, isA<Exceptions::InternalError>,
         "Trying to run probe, but parameter at index 3 is not defined"},
        {"image argument without image", true, [](KernelImpl& k) { k.getArg(4)->setImage(nullptr); },
         isA<Exceptions::InvalidState>, "Image not set"},
        {"name the program lacks", true, [](KernelImpl& k) { k.setName("absent"); }, isA<cl::Error>, "clCreateKernel"},
    };
    for (const Case& c : cases) {
        const std::vector<float> pixels(8, 1.0f);
        auto image = hostImage(Format::packed2d(4, 2, DataType::R32_FLOAT), pixels.data());
        KernelImpl probe;
        probe.setName("probe");
        probe.setImageArg(0, image, 0);
        probe.setArg<float>(1, 1.0f);
        probe.setArg<int>(2, 1);
        if (c.bindThird) {
            probe.setArg<int>(3, 1);
        }
        probe.setImageArg(4, findings(6), 0);
        c.change(probe);
        // The missing kernel name is also reported on stderr, which would clutter the output of a
        // passing test.
        testing::internal::CaptureStderr();
        try {
            probe.run(context(), 1, 1, 1, true);
            ADD_FAILURE() << c.what << ": ran";
        } catch (const std::exception& error) {
            EXPECT_TRUE(c.is(error)) << c.what << ": " << error.what();
            // message is a std::string, so this compares the text and not two pointers.
            EXPECT_EQ(error.what(), c.message) << c.what;
        }
        testing::internal::GetCapturedStderr();
        // A failed run resets nothing.
        EXPECT_EQ(probe.getArg(0)->getImage(), image) << c.what;
    }
}

// The shape is checked only after the arguments are bound. The refused launch has therefore
// already moved the host image to the device, and that is where it stays.
TEST_F(OpenClRuntime, ArgumentsBoundBeforeAnUnsupportedShapeStayBoundAndUploaded)
{
    const std::vector<float> pixels = ramp(64, 0.0f);
    auto in = hostImage(plane, pixels.data());
    auto scale = kernelNamed("scale");
    bindScale(*scale, in, deviceImage(plane, nullptr), 2.0f);
    scale->setDimensions(4);
    EXPECT_THROW(scale->run(context(), 8, 8, 1, true), Exceptions::NotSupported);
    EXPECT_EQ(in->getCurrentContextType(), "OpenCl");
    // Reading gives the original pixels, so the upload was completed and not merely recorded.
    EXPECT_EQ(contents<float>(in), pixels);
}

TEST_F(OpenClRuntime, EveryImageArgumentIsReadyWithTheLaunch)
{
    const std::vector<float> pixels = ramp(64, 1.0f);
    auto in = deviceImage(plane, pixels.data());
    auto out = deviceImage(plane, nullptr);
    auto scale = kernelNamed("scale");
    // Starts as a null event, so the first comparison passes. Later it keeps the earlier launch
    // alive, so its handle cannot be reused and a differing handle really means a new event.
    cl::Event previous;
    for (float gain : {2.0f, -0.5f}) {
        bindScale(*scale, in, out, gain);
        scale->run(context(), 8, 8, 1, false);
        const cl::Event launch = readiness(out);
        ASSERT_NE(launch(), nullptr);
        // The input carries the launch event as well as the output. Work that later overwrites the
        // input can then wait until the kernel has finished reading it.
        EXPECT_EQ(readiness(in)(), launch());
        EXPECT_NE(launch(), previous());
        // Shows that the event is the launch itself and not that of an upload or another command.
        EXPECT_EQ(launch.getInfo<CL_EVENT_COMMAND_TYPE>(), static_cast<cl_command_type>(CL_COMMAND_NDRANGE_KERNEL));
        previous = launch;
        const std::vector<float> result = contents<float>(out);
        for (size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_EQ(result[i], pixels[i] * gain) << "gain " << gain << ", pixel " << i;
        }
    }
}

TEST_F(OpenClRuntime, ImageCurrentOnTheDeviceIsUsedInPlace)
{
    // The image also has host storage, holding other pixels. Uploading would first bring the
    // device's pixels to the host storage, so those other pixels would be gone.
    const std::vector<float> pixels = ramp(64, 1.0f);
    const std::vector<float> other(64, -7.0f);
    auto in = deviceImage(plane, pixels.data());
    // Without this, switching to the host storage would first copy the device's pixels into it.
    // After a discard the switch moves nothing.
    in->discardContent();
    in->getContext<ImageContext_Cpu>();
    in->write(other.data());
    // The same step in the other direction: the device storage becomes current again with its old
    // pixels 1 to 64, while the host storage keeps -7.
    in->discardContent();
    in->getContext<ImageContext_OpenCl>();

    auto out = deviceImage(plane, nullptr);
    auto scale = kernelNamed("scale");
    bindScale(*scale, in, out, 2.0f);
    scale->run(context(), 8, 8, 1, true);
    EXPECT_EQ(in->getCurrentContextType(), "OpenCl");
    const std::vector<float> result = contents<float>(out);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Twice the ramp proves that the device's pixels were used; the host's would have given
        // -14 everywhere.
        ASSERT_EQ(result[i], pixels[i] * 2.0f) << "pixel " << i;
    }
    // Discards once more, so that the host storage is looked at as it is and not refreshed from
    // the device.
    in->discardContent();
    in->getContext<ImageContext_Cpu>();
    EXPECT_EQ(contents<float>(in), other);
}

// Completes the user event when the test leaves, so a failing check cannot leave the device
// waiting forever.
struct Gate
{
    cl::UserEvent event;
    explicit Gate(const cl::Context& context)
        : event(context)
    {
    }
    ~Gate() { open(); }
    // Safe to call twice, once by the test and once by the destructor. OpenCL lets the status of a
    // user event be set only once, and a second attempt would raise an error, which inside a
    // destructor would end the program.
    void open()
    {
        if (event.getInfo<CL_EVENT_COMMAND_EXECUTION_STATUS>() != CL_COMPLETE) {
            event.setStatus(CL_COMPLETE);
        }
    }
};

TEST_F(OpenClRuntime, HostImageIsUploadedFirstAndTheLaunchWaitsForIt)
{
    // The image's device storage holds stale pixels behind a closed gate; its host storage holds
    // the fresh ones. The upload has to wait for the gate, so a kernel that did not wait for the
    // upload would read the stale pixels.
    const std::vector<float> stale(64, -100.0f);
    const std::vector<float> fresh = ramp(64, 3.0f);
    auto in = deviceImage(plane, stale.data());
    // Taken while the device storage is current, because asking for it after the host write would
    // move the image back to the device.
    std::shared_ptr<ImageContext_OpenCl> device = in->getContext<ImageContext_OpenCl>();
    in->discardContent();
    in->getContext<ImageContext_Cpu>();
    in->write(fresh.data());
    // Declared after the image, so it is destroyed earlier and opens before the image's storage is
    // released.
    Gate gate(context()->getClContext());
    // Stands in for unfinished device work on this storage. Commands that touch it have to wait
    // until the gate opens.
    device->setEvent(gate.event);
    // Attaching the event to the storage must not change where the image is current, or the run
    // would have nothing to upload.
    ASSERT_EQ(in->getCurrentContextType(), Context_Cpu::typeName());

    auto out = deviceImage(plane, nullptr);
    auto scale = kernelNamed("scale");
    bindScale(*scale, in, out, 3.0f);
    // Has to return while the gate is still closed. If run blocked until the upload was done, the
    // test would hang here, since the gate is opened further down.
    scale->run(context(), 8, 8, 1, true);
    EXPECT_EQ(in->getCurrentContextType(), "OpenCl");
    const cl::Event launch = readiness(out);
    // The launch depends on the upload and the upload on the gate, so it cannot have completed
    // yet.
    EXPECT_NE(launch.getInfo<CL_EVENT_COMMAND_EXECUTION_STATUS>(), CL_COMPLETE);

    gate.open();
    const std::vector<float> result = contents<float>(out);
    for (size_t i = 0; i < fresh.size(); ++i) {
        // Fresh pixels give 9 to 198, whereas the stale ones would give -300.
        ASSERT_EQ(result[i], fresh[i] * 3.0f) << "pixel " << i;
    }
    EXPECT_EQ(contents<float>(in), fresh);
}

TEST_F(OpenClRuntime, RunWithResetLeavesImageArgumentsEmpty)
{
    const std::vector<float> pixels = ramp(64, 0.0f);
    auto out = deviceImage(plane, nullptr);
    auto scale = kernelNamed("scale");
    // The test keeps no pointer of its own to the input image; the kernel argument holds it until
    // the reset.
    bindScale(*scale, deviceImage(plane, pixels.data()), out, 0.5f);
    scale->run(context(), 8, 8, 1, true);
    // The last pixel is 63, and half of it is 31.5, so the kernel ran before its arguments were
    // emptied.
    EXPECT_EQ(contents<float>(out)[63], 31.5f);
    for (uint32_t i : {0u, 1u}) {
        EXPECT_THROW(scale->getArg(i)->getImage(), Exceptions::InvalidState) << i;
    }
    try {
        // Running again without binding fails with a clear message instead of using the images of
        // the previous launch.
        scale->run(context(), 8, 8, 1, true);
        ADD_FAILURE() << "ran without images";
    } catch (const Exceptions::InvalidState& error) {
        EXPECT_STREQ(error.what(), "Image not set");
    }
}

TEST_F(OpenClRuntime, PrecompiledProgramIgnoresCompiledAndAddedCode)
{
    // These copies hold references, so the handles compared further down cannot have been released
    // and given to new objects.
    const cl::Program program = context()->getClProgram();
    const cl::Kernel probe = context()->getKernel("probe");

    KernelImpl sourceless;
    sourceless.setName("sourceless");
    // Compiling a kernel that has no source is accepted here, because the precompiled program may
    // already contain it.
    EXPECT_NO_THROW(sourceless.compile(context()));

    auto function = std::make_shared<FuncImpl>();
    function->setName("broken");
    // Text that no compiler accepts, in the function as well as the kernel: if any of it reached
    // the context, a later build would fail.
    function->addSource("OpenCl", "this is not OpenCL C");
    KernelImpl broken;
    broken.setName("broken_kernel");
    broken.addSource("OpenCl", "neither is this");
    broken.setFunctions(std::make_shared<std::vector<Func>>(std::vector<Func>{Func{function}}));
    EXPECT_NO_THROW(broken.compile(context()));

    Runtime_OpenCl runtime(handle());
    runtime.addCode("extra", "nor this");
    // Unchanged handles show that nothing was added, since adding a source normally throws the
    // program and its kernels away.
    EXPECT_EQ(context()->getClProgram()(), program());
    EXPECT_EQ(context()->getKernel("probe")(), probe());

    try {
        // The id is checked even though the code would be ignored, so a caller's mistake shows up
        // with a precompiled program too.
        runtime.addCode("", "kernel void k() {}");
        ADD_FAILURE() << "took an empty id";
    } catch (const Exceptions::InternalError& error) {
        EXPECT_STREQ(error.what(), "Combined code block id cannot be empty");
    }
}

// A launch left open on a CPU device, large enough for rows of 64 (64 x units^2 of them), reaches
// the kernel in those rows, and every item of it runs once.
TEST_F(OpenClRuntime, OpenLaunchOnACpuDeviceRunsInBalancedRowsOverEveryItem)
{
    const cl::Device device = context()->getClDevice(-1);
    // The device type is a bit field and may carry further bits, so the CPU bit is tested on its
    // own.
    if ((device.getInfo<CL_DEVICE_TYPE>() & CL_DEVICE_TYPE_CPU) == 0) {
        GTEST_SKIP() << "the rows are for CPU devices";
    }
    const uint32_t units = device.getInfo<CL_DEVICE_MAX_COMPUTE_UNITS>();
    if (units < 2) {
        GTEST_SKIP() << "a single thread has nothing to balance";
    }
    // With 8 compute units the side is 512, giving 262144 items, or 4096 rows of 64.
    const uint32_t side = 64 * units;
    auto out = findings(7);
    auto shape = kernelNamed("shape");
    shape->setImageArg(0, out, 0);
    shape->setDimensions(2);
    // All zeros leave the local size open, which is the condition for the rows to be chosen by the
    // library.
    shape->setLocalSize(0, 0, 0);
    shape->run(context(), side, side, 1, true);
    const std::vector<int32_t> seen = contents<int32_t>(out);
    // Skips the first entry, the number of dimensions, and compares the three global sizes and
    // then the three local ones. A row is 64 items wide and one high.
    EXPECT_EQ(std::vector<int32_t>(seen.begin() + 1, seen.end()),
              (std::vector<int32_t>{int32_t(side), int32_t(side), 1, 64, 1, 1}));

    const Format large = Format::packed2d(side, side, DataType::R32_FLOAT);
    // The shape kernel reports from one item only, so this second launch over the same size proves
    // that each pixel is written.
    const std::vector<float> pixels = ramp(size_t(side) * side, -100.0f);
    auto in = deviceImage(large, pixels.data());
    auto scaled = deviceImage(large, nullptr);
    auto scale = kernelNamed("scale");
    bindScale(*scale, in, scaled, 0.5f);
    scale->run(context(), side, side, 1, true);
    const std::vector<float> result = contents<float>(scaled);
    for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(result[i], pixels[i] * 0.5f) << "pixel " << i;
    }
}

TEST_F(OpenClRuntime, OnlyKernelsRun)
{
    KernelCollectionImpl collection;
    // The program does contain a kernel of this name, so the refusal comes from running a
    // collection and not from a failed lookup.
    collection.setName("scale");
    try {
        collection.run(context(), true);
        ADD_FAILURE() << "ran a collection";
    } catch (const Exceptions::NotSupported& error) {
        EXPECT_STREQ(error.what(), "Only kernels run");
    }
}

// Needs a context without a precompiled program, since that would ignore compiled code. It
// therefore stands outside the fixture and opens its own handle.
TEST(OpenClRuntimeSources, CompiledFunctionsComeBeforeTheKernelInTheBuiltProgram)
{
    IXAISP_REQUIRE_OPENCL();
    OpenClTestHandle t;
    open(*t.context, false);
    // OpenCL C has no implicit declarations: the program builds only with the function first.
    auto twice = std::make_shared<FuncImpl>();
    twice->setName("twice");
    // The prefix and the name together give fn_twice, the name the source defines and the kernel
    // calls.
    twice->addPrefix("fn_");
    twice->addSource("OpenCl", "float fn_twice(float v) { return 2.0f * v; }\n");
    auto doubled = kernelNamed("doubled");
    doubled->addSource("OpenCl", "kernel void doubled(global float* data)\n"
                                 "{ const size_t i = get_global_id(0); data[i] = fn_twice(data[i]); }\n");
    doubled->setFunctions(std::make_shared<std::vector<Func>>(std::vector<Func>{Func{twice}}));
    doubled->compile(t.context);
    // Compiling again adds nothing: every block is known by its name.
    doubled->compile(t.context);

    const std::vector<float> values = ramp(16, -4.0f);
    // The kernel takes a global float pointer, so the data has to be a buffer and not an image
    // object.
    auto data = t.context->createImage(Format::packed1d(16, DataType::R32_FLOAT), values.data(),
                                       ImageContext_OpenCl::BufferFlag);
    doubled->setImageArg(0, data, 0);
    doubled->setDimensions(1);
    doubled->run(t.context, 16, 1, 1, true);
    const std::vector<float> result = contents<float>(data);
    for (size_t i = 0; i < values.size(); ++i) {
        // The kernel doubles the buffer in place, so -4 to 11 becomes -8 to 22. A second doubling
        // or a skipped item would differ.
        EXPECT_EQ(result[i], 2.0f * values[i]) << i;
    }
}

// A timer that keeps every time handed to it, and can be switched off again.
class RecordingTimer : public Rnd_AlgoTimer
{
public:
    struct Entry
    {
        std::string algorithm;
        std::string part;
        double microseconds;
    };

    void enable() override { enabled = true; }
    // Not part of the timer interface it overrides, so it is reached through the concrete type
    // only.
    void disable() { enabled = false; }
    bool isEnabled() const override { return enabled; }
    void addTime(const std::string& algorithm, const std::string& part, double microseconds) override
    {
        entries.push_back({algorithm, part, microseconds});
    }
    // Drops the recorded entries but leaves the switch and the current algorithm as they are.
    void clear() override { entries.clear(); }
    void report(std::ostream&, unsigned) override {}
    void setCurrentAlgorithm(const std::string& name) override { current = name; }
    const std::string& getCurrentAlgorithm() const override { return current; }
    void clearCurrentAlgorithm() override { current.clear(); }

    // Kept in the order of arrival, which the profiling test compares.
    std::vector<Entry> entries;

private:
    bool enabled = false;
    std::string current;
};

// A handle that forwards to a real one but times with a RecordingTimer and owns an OpenCL context
// made over itself, so that its runtime and profiler report to that timer.
class TimedHandle : public Handle, public RndFeatures
{
public:
    TimedHandle()
        : inner(createHandle(createDefaultFactory()))
    {
    }
    using Handle::getContext;
    // The using declaration above keeps the typed getContext template visible, which this override
    // would otherwise hide. Only the OpenCL context is this handle's own; other types come from
    // the inner handle.
    std::shared_ptr<Context> getContext(const std::string& typeName) override
    {
        if (typeName != Context_OpenCl::typeName()) {
            return inner->getContext(typeName);
        }
        // Made on the first request and then kept, so every caller gets the same context and with
        // it the same program and profiler.
        if (!context) {
            context = std::make_shared<Context_OpenCl>(this);
        }
        return context;
    }
    std::shared_ptr<PipeConfigurer> getPipeConfigurer(const std::string& name) override
    {
        return inner->getPipeConfigurer(name);
    }
    std::shared_ptr<ImagePool> getImagePool() override { return inner->getImagePool(); }
    std::shared_ptr<RndFeatures> getRndFeatures() override
    {
        // A shared pointer that points here but owns nothing. An owning one would try to delete
        // the handle a second time. The result is valid only as long as this handle lives.
        return std::shared_ptr<RndFeatures>(std::shared_ptr<RndFeatures>(), this);
    }
    std::shared_ptr<Algorithm> createAlgorithm(const std::string& typeName) override
    {
        return inner->createAlgorithm(typeName);
    }
    std::shared_ptr<Pipe> createPipe(const std::string& typeName) override { return inner->createPipe(typeName); }
    std::shared_ptr<PipeConfigurer> createPipeConfigurer(const std::string& name) override
    {
        return inner->createPipeConfigurer(name);
    }
    std::shared_ptr<Image> createImage(bool pooled) override { return inner->createImage(pooled); }
    std::shared_ptr<SettingsPool> createSettingsPool() override { return inner->createSettingsPool(); }
    std::shared_ptr<ImageSettings> createImageSettings() override { return inner->createImageSettings(); }
    std::shared_ptr<Ticket> createTicket() override { return inner->createTicket(); }
    std::shared_ptr<AlgorithmContainer> createAlgorithmContainer() override
    {
        return inner->createAlgorithmContainer();
    }

    Rnd_RawDump* getRawDump() override { return inner->getRndFeatures()->getRawDump(); }
    // The one feature that is replaced. The raw dump and the logger still come from the inner
    // handle.
    Rnd_AlgoTimer* getAlgoTimer() override { return &timer; }
    Rnd_Logger* getLogger() override { return inner->getRndFeatures()->getLogger(); }

    // Declared before the context, so it is destroyed after it and is still there while the
    // context shuts down.
    RecordingTimer timer;

private:
    std::shared_ptr<Handle> inner;
    std::shared_ptr<Context> context;
};

class OpenClRuntimeProfiling : public testing::Test
{
protected:
    // Follows the same skip pattern as OpenClRuntime, but with a handle of its own, whose queues
    // are made for timing.
    static void SetUpTestSuite()
    {
        if (!IxaIspTest::hasOpenClPlatform()) {
            return;
        }
        shared = std::make_unique<TimedHandle>();
        // On before init, so that the queues are made with profiling.
        shared->timer.enable();
        open(*shared->getContext<Context_OpenCl>(), true);
    }
    static void TearDownTestSuite() { shared.reset(); }

    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        ASSERT_TRUE(shared);
    }

    static std::unique_ptr<TimedHandle> shared;
};

std::unique_ptr<TimedHandle> OpenClRuntimeProfiling::shared;

TEST_F(OpenClRuntimeProfiling, EveryLaunchIsFiledUnderItsQualifiedNameOnlyWhileTheTimerIsOn)
{
    std::shared_ptr<Context_OpenCl> context = shared->getContext<Context_OpenCl>();
    RecordingTimer& timer = shared->timer;
    const std::vector<float> pixels = ramp(64, 0.0f);
    auto in = context->createImage(plane, pixels.data(), 0);
    auto out = context->createImage(plane, nullptr, 0);
    auto fused = kernelNamed("scale");
    // With the prefix the kernel resolves to fused_scale, so the recorded part must be the full
    // name and not the shared short one.
    fused->addPrefix("fused_");
    auto plain = kernelNamed("scale");
    // Binds before every launch, because running with reset empties the image arguments each time.
    auto launch = [&](KernelImpl& kernel, int times) {
        for (int i = 0; i < times; ++i) {
            bindScale(kernel, in, out, 2.0f);
            kernel.run(context, 8, 8, 1, true);
        }
    };

    // Set before the launches, so that they are filed under this algorithm.
    timer.setCurrentAlgorithm("Sharpen");
    launch(*plain, 1);
    launch(*fused, 3);
    // The recorded times are compared only after the flush, which hands the collected launches to
    // the timer.
    context->getProfiler().flush();
    // Per algorithm, the kernels in byte order, each one's launches in order.
    const std::vector<std::string> filed = {"fused_scale", "fused_scale", "fused_scale", "scale"};
    // The plain kernel ran first but is filed last, because 'f' sorts before 's'. The order
    // therefore comes from the names and not from the launches.
    ASSERT_EQ(timer.entries.size(), filed.size());
    for (size_t i = 0; i < filed.size(); ++i) {
        EXPECT_EQ(timer.entries[i].algorithm, "Sharpen") << i;
        EXPECT_EQ(timer.entries[i].part, filed[i]) << i;
        // Durations vary from run to run, so only a negative one counts as wrong.
        EXPECT_GE(timer.entries[i].microseconds, 0.0) << i;
    }

    // Off: the launches are not filed, so turning the timer back on before the flush finds none.
    timer.clear();
    timer.disable();
    launch(*fused, 2);
    timer.enable();
    context->getProfiler().flush();
    EXPECT_TRUE(timer.entries.empty());
    // The timer is shared by the suite, so the name is cleared to keep later launches from being
    // filed under it.
    timer.clearCurrentAlgorithm();
}

} // namespace
