// A 2048 x 2048 16-bit frame written to the device and read back through its pinned host
// memory, against a host memcpy of the same bytes there and back, in the same run.
#include "DimensionsFactory.h"
#include "Frame.h"
#include "OpenCLContext.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Returns null when the device allocation fails, which the benchmark turns into a skipped row.
std::shared_ptr<Frame> makeFrame(ClContextRecord* record)
{
    DimensionsFactory factory(2048, 2048, 16);
    // One 16-bit plane of the full size.
    auto frame = std::make_shared<Frame>(nullptr, factory.get(DimensionsFactory::RawPlane, 16), "Bench#0", false);
    if (frame->allocateDevice(std::make_unique<FrameEvents>(record), false, true) != CL_SUCCESS) {
        return nullptr;
    }
    return frame;
}

void frameRoundTrip(benchmark::State& state)
{
    ClContextRecord* record = OpenCLContext::instance()->context();
    std::shared_ptr<Frame> frame = record ? makeFrame(record) : nullptr;
    // The first test also covers a missing context and has to come before the call through frame.
    if (!frame || !frame->hostData()) {
        state.SkipWithError("no OpenCL frame");
        return;
    }
    // Allocation and filling are done before the loop, so neither is in the timed part.
    std::memset(frame->hostData(), 0x3c, frame->byteSize());
    for (auto _ : state) {
        if (!frame->copyToDevice()) {
            state.SkipWithError("upload failed");
            return;
        }
        frame->writeTo(nullptr);
        benchmark::DoNotOptimize(frame->hostData());
    }
    // Counts both directions, as hostRoundTrip does, so the two rates can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(frame->byteSize()));
}

void hostRoundTrip(benchmark::State& state)
{
    // 2048 x 2048 samples of two bytes make 8,388,608 bytes, so an iteration counts 16,777,216.
    const size_t bytes = 2048u * 2048u * 2u;
    std::vector<char> host(bytes, 0x3c);
    std::vector<char> device(bytes);
    for (auto _ : state) {
        std::memcpy(device.data(), host.data(), bytes);
        // Makes the compiler assume that the memory is read and changed here, so it cannot drop
        // the copy as having no effect.
        benchmark::ClobberMemory();
        std::memcpy(host.data(), device.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(bytes));
}

} // namespace

BENCHMARK(frameRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(hostRoundTrip)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Both names must match the registered functions; otherwise no ratio is printed, only a
    // message on stderr.
    return RatioReporter::runAndPrintRatio(&argc, argv, "frame device round trip vs host memcpy", "frameRoundTrip",
                                           "hostRoundTrip");
}
