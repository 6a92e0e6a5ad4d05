// A 1920 x 1080 RGBA16_FLOAT buffer image uploaded and downloaded through the library's
// asynchronous transfer, against a blocking write and read of the same bytes on a plain queue of
// the same device, in the same run.
#include "Context.h"
#include "Context_OpenCl.h"
#include "DataTransfer.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "ItemFactory_Default.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Four 16-bit channels make 8 bytes a pixel, so a frame without row padding is 1920 x 1080 x 8 =
// 16,588,800 bytes.
const IxaIsp::Format frameFormat = IxaIsp::Format::packed2d(1920, 1080, IxaIsp::DataType::RGBA16_FLOAT);
constexpr int warmUpRounds = 3;

struct Library
{
    // Must stay declared before `context`, whose initialiser calls through it; members are
    // initialised in declaration order.
    std::shared_ptr<IxaIsp::Handle> handle = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
    std::shared_ptr<IxaIsp::Context_OpenCl> context = handle->getContext<IxaIsp::Context_OpenCl>();
};

Library* library()
{
    // The static local runs the lambda once, on the first call, so both benchmarks share one open
    // context and init stays out of the timed loops. A failure is kept too: the null pointer is
    // returned from then on, and init is not tried again.
    static std::unique_ptr<Library> opened = [] {
        try {
            auto made = std::make_unique<Library>();
            made->context->init();
            return made;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "No OpenCL context: %s\n", error.what());
            return std::unique_ptr<Library>();
        }
    }();
    return opened.get();
}

std::vector<uint8_t> framePixels()
{
    std::vector<uint8_t> pixels(frameFormat.byteSize());
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The cast keeps the low byte: i = 19 gives 252, i = 20 gives 265, stored as 9. As 13 is
        // odd, 256 different bytes pass before the pattern repeats.
        pixels[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    return pixels;
}

void transferRoundTrip(benchmark::State& state)
{
    Library* opened = library();
    if (opened == nullptr) {
        state.SkipWithError("no OpenCL context");
        return;
    }
    const std::vector<uint8_t> pixels = framePixels();
    std::shared_ptr<IxaIsp::Image> image = opened->handle->createImage(false);
    image->addContext(opened->handle->getContext("Cpu")->createImageContext(frameFormat, pixels.data(),
                                                                            IxaIsp::ImageContext_OpenCl::BufferFlag));
    std::shared_ptr<IxaIsp::DataTransfer> transfer = opened->context->getDataTransfer();
    // Both copies are requested before either wait, so the download may be queued while the upload
    // still runs. The waits belong to the measured work; without them an iteration could end with
    // copies in flight.
    auto roundTrip = [&] {
        transfer->upload(image, nullptr, nullptr);
        transfer->download(image, nullptr, nullptr);
        transfer->waitUploads();
        transfer->waitDownloads();
    };
    // Runs ahead of the state loop so that first-use costs do not count towards the measurement.
    for (int i = 0; i < warmUpRounds; ++i) {
        roundTrip();
    }
    for (auto _ : state) {
        roundTrip();
    }
    // The factor 2 counts the frame once on its way up and once on its way down.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * frameFormat.byteSize());
}

void blockingRoundTrip(benchmark::State& state)
{
    Library* opened = library();
    if (opened == nullptr) {
        state.SkipWithError("no OpenCL context");
        return;
    }
    std::vector<uint8_t> pixels = framePixels();
    const cl::Context clContext = opened->context->getClContext();
    cl::CommandQueue queue(clContext, opened->context->getClDevice(-1));
    cl::Buffer buffer(clContext, CL_MEM_READ_WRITE, frameFormat.byteSize());
    // CL_TRUE makes each call return only after its copy has finished, so no wait follows. The
    // read puts the same bytes back into `pixels`, which leaves the next round's input unchanged.
    auto roundTrip = [&] {
        queue.enqueueWriteBuffer(buffer, CL_TRUE, 0, frameFormat.byteSize(), pixels.data());
        queue.enqueueReadBuffer(buffer, CL_TRUE, 0, frameFormat.byteSize(), pixels.data());
    };
    for (int i = 0; i < warmUpRounds; ++i) {
        roundTrip();
    }
    for (auto _ : state) {
        roundTrip();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * frameFormat.byteSize());
}

} // namespace

// Real time: the copies run on driver threads, not on the timing thread.
BENCHMARK(transferRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(blockingRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // These names must match the registered functions; Google Benchmark appends "/real_time" to
    // them because of UseRealTime().
    return RatioReporter::runAndPrintRatio(&argc, argv, "transfer / blocking write+read", "transferRoundTrip/real_time",
                                           "blockingRoundTrip/real_time");
}
