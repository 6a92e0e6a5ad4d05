// Cloning a frame's settings happens per frame and per ticket clone; it should cost no more than
// the deep copy of its JSON document that it is made of.
#include "Handle.h"
#include "ItemFactory.h"
#include "SettingsPoolImpl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace IxaIsp;

namespace {

// A document shaped like a full raw-to-RGB pipe's: a global pool and a few dozen algorithm
// instances with their parameters.
std::shared_ptr<SettingsPool> makePipeSettings(Handle& handle)
{
    // Builds nested pools from the bottom up: a pool is filled before its parent receives it, so
    // the code does not depend on whether setPool copies or shares.
    auto root = handle.createSettingsPool();
    auto global = handle.createSettingsPool();
    global->setInt("frameId", 1234);
    global->setInt("cameraIndex", 3);
    global->setFloat("exposure", 0.016f);
    global->setString("mode", "RawToRgb");
    root->setPool("global", global);
    auto algorithms = handle.createSettingsPool();
    for (int a = 0; a < 36; ++a) {
        auto pool = handle.createSettingsPool();
        // Switches off instances 0, 5, 10 and so on up to 35, which is 8 of the 36.
        pool->setBool("enabled", a % 5 != 0);
        for (int p = 0; p < 6; ++p) {
            pool->setFloat("gain" + std::to_string(p), 0.5f + static_cast<float>(p) * 0.125f);
            // p stays below 16, so values do not repeat between instances: instance 2 holds 32 to
            // 37.
            pool->setInt("level" + std::to_string(p), a * 16 + p);
        }
        pool->setString("kernel", "kernel_" + std::to_string(a));
        auto matrix = handle.createSettingsPool();
        for (int m = 0; m < 9; ++m) {
            matrix->setFloat("m" + std::to_string(m), static_cast<float>(m) / 9.0f);
        }
        pool->setPool("matrix", matrix);
        algorithms->setPool("Algorithm" + std::to_string(a), pool);
    }
    root->setPool("algorithms", algorithms);
    return root;
}

struct Fixture
{
    // Must stay above settings: members initialise in declaration order, and the settings are
    // built through this handle.
    std::shared_ptr<Handle> handle = createHandle(createDefaultFactory());
    std::shared_ptr<SettingsPool> settings = makePipeSettings(*handle);
};

Fixture& fixture()
{
    // Built on first use, then shared, so both sides of the comparison work on the same document.
    // The callers fetch it before their timed loops, which keeps construction out of the figures.
    static Fixture f;
    return f;
}

void BM_SettingsPoolClone(benchmark::State& state)
{
    SettingsPool& settings = *fixture().settings;
    for (auto _ : state) {
        auto copy = settings.clone();
        // Keeps the optimiser from dropping the unused copy. Its destruction at the end of the
        // iteration is timed too, here and in the JSON benchmark alike.
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SettingsPoolClone);

void BM_JsonCopy(benchmark::State& state)
{
    const nlohmann::json& document = *fixture().settings->getImpl().getDocument();
    for (auto _ : state) {
        nlohmann::json copy = document;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_JsonCopy);

// Doubles the batch until one takes more than 0.2 s and averages that batch alone. At 1
// microsecond a call, 64 grows to 262144 calls, about 0.26 s. The second condition ends the search
// for very cheap calls, at 2^25 iterations.
template <class F>
double nanosecondsPerCall(F&& f)
{
    using Clock = std::chrono::steady_clock;
    int iterations = 64;
    for (;;) {
        const auto start = Clock::now();
        for (int i = 0; i < iterations; ++i) {
            f();
        }
        const double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        if (elapsed > 2e8 || iterations > (1 << 24)) {
            return elapsed / iterations;
        }
        iterations *= 2;
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The ratio is timed apart from the registered benchmarks, so a benchmark filter on the
    // command line does not affect it.
    SettingsPool& settings = *fixture().settings;
    const nlohmann::json& document = *settings.getImpl().getDocument();
    const double clone = nanosecondsPerCall([&] {
        auto copy = settings.clone();
        benchmark::DoNotOptimize(copy);
    });
    const double copy = nanosecondsPerCall([&] {
        nlohmann::json c = document;
        benchmark::DoNotOptimize(c);
    });
    std::printf("ratio settings clone / json copy: %.3f\n", clone / copy);
    return 0;
}
