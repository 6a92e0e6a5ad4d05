// Runtime_OpenCl::run of a small kernel over a 64 x 64 image against the bare
// clEnqueueNDRangeKernel of the same kernel with the same arguments on the same queue, each in
// batches of 100 launches ended by clFinish.
#include "Context_OpenCl.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "ItemFactory_Default.h"
#include "KernelImpl.h"
#include "TestKernelCache.h"
#include "RatioReporter.h"
#include "Runtime_OpenCl.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

using namespace IxaIsp;

namespace {

const char* const source = R"CL(
__constant sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

kernel void gain(read_only image2d_t in, write_only image2d_t out, float factor)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    write_imagef(out, p, read_imagef(in, nearest, p) * factor);
}
)CL";

constexpr uint32_t side = 64;
constexpr int batch = 100;

struct Setup
{
    std::shared_ptr<Handle> handle;
    std::shared_ptr<Context_OpenCl> context;
    std::shared_ptr<Image> in;
    std::shared_ptr<Image> out;
    KernelImpl kernel;
    cl::CommandQueue queue;
    // A kernel object of its own for the reference, so that the two never rebind each other's.
    cl::Kernel bare;
    std::string error;

    Setup()
    {
        try {
            handle = createHandle(createDefaultFactory());
            context = handle->getContext<Context_OpenCl>();
            context->init();
            context->setPrecompiledSource(source, std::char_traits<char>::length(source));
            context->build();
            const Format format = Format::packed2d(side, side, DataType::RGBA32_FLOAT);
            const std::vector<float> pixels(size_t(side) * side * 4, 0.5f);
            in = context->createImage(format, pixels.data(), 0);
            out = context->createImage(format, nullptr, 0);
            kernel.setName("gain");
            kernel.setImageArg(0, in, 0);
            kernel.setImageArg(1, out, 0);
            kernel.setArg<float>(2, 1.5f);
            kernel.setGlobalSize(side, side, 1);
            queue = context->getQueue(-1);

            bare = cl::Kernel(context->getClProgram(), "gain");
            bare.setArg(0, in->getContext<ImageContext_OpenCl>()->getMemory());
            bare.setArg(1, out->getContext<ImageContext_OpenCl>()->getMemory());
            bare.setArg(2, 1.5f);
            queue.finish();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

void runtimeRun(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    Runtime_OpenCl runtime(s.handle.get());
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            runtime.run(s.kernel);
        }
        clFinish(s.queue());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * batch);
}

void bareEnqueue(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const size_t global[2] = {side, side};
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            if (clEnqueueNDRangeKernel(s.queue(), s.bare(), 2, nullptr, global, nullptr, 0, nullptr, nullptr) !=
                CL_SUCCESS) {
                state.SkipWithError("clEnqueueNDRangeKernel failed");
                return;
            }
        }
        clFinish(s.queue());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * batch);
}

} // namespace

// Real time: most of a batch is spent waiting in clFinish for the device.
BENCHMARK(runtimeRun)->MinWarmUpTime(0.5)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(bareEnqueue)->MinWarmUpTime(0.5)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The test run's kernel cache when the suite runs this benchmark, else one of its own.
    TestKernelCache cache("ixaisp-pocl");
    // The names as the library spells them with the warm-up and real-time options.
    const std::string options = "/min_warmup_time:0.500/real_time";
    return RatioReporter::runAndPrintRatio(&argc, argv, "runtime run / bare enqueue", "runtimeRun" + options,
                                           "bareEnqueue" + options);
}
