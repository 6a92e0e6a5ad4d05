// Unpacking the 5.6 MB frame answer (2004) against a plain copy of the same bytes.
#include "CameraMessages.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace CameraProtocol;

namespace {

// Filled once and shared by the benchmarks and the ratio in main, so that both operations read the
// same source bytes. The fixed seed gives the same bytes in each run of the program.
struct Buffers
{
    std::vector<uchar> frame = std::vector<uchar>(size_t(kFrameDataLength));
    std::vector<uchar> copy = std::vector<uchar>(size_t(kFrameDataLength));
    std::vector<quint16> image = std::vector<quint16>(size_t(kImageSide) * kImageSide);
    Buffers()
    {
        std::mt19937 random(7);
        for (uchar& b : frame)
            b = uchar(random());
    }
};

Buffers& buffers()
{
    // Built on the first call, which the benchmarks make before their timed loop, so filling the
    // buffers is not measured.
    static Buffers b;
    return b;
}

void BM_FrameDecode(benchmark::State& state)
{
    Buffers& b = buffers();
    for (auto _ : state) {
        FrameStatistics s = CameraMessages::unpackFrame(b.frame.data(), b.image.data());
        // The result is not used otherwise. This keeps the compiler from dropping its computation,
        // and ClobberMemory makes the writes to the image count as observed.
        benchmark::DoNotOptimize(s);
        benchmark::ClobberMemory();
    }
    // Both benchmarks count the packed source bytes, so their throughput figures compare directly.
    state.SetBytesProcessed(state.iterations() * kFrameDataLength);
}
BENCHMARK(BM_FrameDecode)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    Buffers& b = buffers();
    for (auto _ : state) {
        std::memcpy(b.copy.data(), b.frame.data(), b.frame.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameDataLength);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// The mean time of 20 runs, after one untimed run that touches the memory and warms the caches.
double secondsPerRun(void (*run)(Buffers&))
{
    Buffers& b = buffers();
    run(b); // warm
    const int runs = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        run(b);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double decode = secondsPerRun([](Buffers& b) {
        FrameStatistics s = CameraMessages::unpackFrame(b.frame.data(), b.image.data());
        benchmark::DoNotOptimize(s);
    });
    const double copy = secondsPerRun([](Buffers& b) {
        std::memcpy(b.copy.data(), b.frame.data(), b.frame.size());
        benchmark::ClobberMemory();
    });
    // A ratio of mean times: 3.000 means that unpacking a frame takes three times as long as
    // copying its bytes.
    std::printf("ratio frame unpack / memcpy: %.3f\n", decode / copy);
    return 0;
}
