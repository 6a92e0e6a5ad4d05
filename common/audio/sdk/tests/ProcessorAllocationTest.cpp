// Allocation behaviour of the processors, seen through this program's own operator new and the
// processors' memory functions: a failure while a processor is made or initialised leaves nothing
// behind, and processing allocates nothing. Linked with LeakSanitizer where the compiler has it.

#include "CountedAllocations.h"
#include "MicArrayFixture.h"
#include "framework/AudioSdk.h"
#include "framework/BaseProcessor.h"
#include "framework/ProcessorMemory.h"
#include "trace/TraceRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

using CountedAllocations::allocations;
using CountedAllocations::failAfter;
using CountedAllocations::liveBlocks;

namespace {

using ProcessorPtr = std::unique_ptr<vrprocessor::IProcessor>;
constexpr int kBlock = 512;

std::atomic<long> seamBlocks{0};
bool seamRefuses = false;

void* seamAllocate(std::size_t size, std::size_t alignment)
{
    if (seamRefuses) {
        return nullptr;
    }
    void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    seamBlocks += p ? 1 : 0;
    return p;
}

void seamRelease(void* p)
{
    --seamBlocks;
    std::free(p);
}

ProcessingConfig configFor(int type)
{
    ProcessingConfig config;
    // Type 0 passes eight channels to four, types 1 to 3 and 16 render to two ears, type 5 to five
    // loudspeakers, types 7, 8 and 9 to first-order ambisonics (type 8 from a phone's four
    // microphones in blocks of 1024).
    config.inputs = type == 16 || type == 8 ? 4 : 8;
    config.outputs = type == 0 || type == 7 || type == 8 || type == 9 ? 4 : type == 5 ? 5 : 2;
    config.interleaved = 0;
    config.blockSize = type == 8 ? 2 * kBlock : kBlock;
    config.sampleRate = 48000;
    config.deviceName = type == 8 ? "ixa-phone-a4" : type == 0 || type == 1 || type == 9 || type == 16 ? "" : "mk0";
    return config;
}

class ProcessorAllocation : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        audioSdkInitialize();
        setProcessorMemoryFunctions(seamAllocate, seamRelease);
        seamRefuses = false;
    }
    void TearDown() override
    {
        failAfter = 0;
        setProcessorMemoryFunctions(nullptr, nullptr);
    }
};

TEST_P(ProcessorAllocation, NoMemoryForTheProcessorGivesNull)
{
    seamRefuses = true;
    const long before = liveBlocks.load();
    vrprocessor::IProcessor* p = audioSdkCreateProcessor(nullptr, GetParam());
    const long after = liveBlocks.load();
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(after, before);
    EXPECT_EQ(seamBlocks.load(), 0);
    seamRefuses = false;
    ProcessorPtr made(audioSdkCreateProcessor(nullptr, GetParam()));
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(seamBlocks.load(), 1);
    made.reset();
    EXPECT_EQ(seamBlocks.load(), 0);
}

TEST_P(ProcessorAllocation, RunningOutOfMemoryInTheConstructorGivesNullAndLeavesNothing)
{
    const long before = liveBlocks.load();
    failAfter = 1;
    vrprocessor::IProcessor* p = audioSdkCreateProcessor(nullptr, GetParam());
    const long after = liveBlocks.load();
    const long unused = failAfter.exchange(0);
    EXPECT_EQ(unused, 0) << "the constructor allocated nothing to fail";
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(after, before);
    EXPECT_EQ(seamBlocks.load(), 0);
}

// Fails the given allocations of init in turn; init answers 1 with the processor not initialised, and a
// second init succeeds.
void failInitAt(int type, std::initializer_list<long> points)
{
    const ProcessingConfig config = configFor(type);
    for (long failing : points) {
        ProcessorPtr p(audioSdkCreateProcessor(nullptr, type));
        ASSERT_NE(p, nullptr);
        failAfter = failing;
        const int status = p->init(config);
        const long unused = failAfter.exchange(0);
        if (unused > 0) {
            EXPECT_EQ(status, 0) << failing;
            break; // init needed fewer allocations than this
        }
        EXPECT_EQ(status, 1) << "failing allocation " << failing;
        EXPECT_FALSE(dynamic_cast<BaseProcessor*>(p.get())->isInitialized());
        EXPECT_EQ(p->init(config), 0) << "failing allocation " << failing;
    }
    EXPECT_EQ(seamBlocks.load(), 0);
}

// The configuration copy and the controls: what is left over is LeakSanitizer's to find (the DSP
// library keeps caches of its own, so a count of live blocks cannot tell).
TEST_P(ProcessorAllocation, RunningOutOfMemoryWhileInitMakesTheControlsGivesOneAndLeavesNothing)
{
    failInitAt(GetParam(), {1L, 2L, 3L, 5L, 8L});
}

#ifdef IXA_SWEEP_DSP_ALLOCATIONS
// Inside the DSP stages' create functions, which must free their half-made records: LeakSanitizer
// finds any they drop.
TEST_P(ProcessorAllocation, RunningOutOfMemoryInsideTheDspStagesStillGivesOne)
{
    failInitAt(GetParam(), {12L, 40L, 150L, 400L, 1000L, 3000L});
}
#endif

TEST_P(ProcessorAllocation, ProcessingAHundredBlocksAllocatesNothing)
{
    const ProcessingConfig config = configFor(GetParam());
    ProcessorPtr p(audioSdkCreateProcessor(nullptr, GetParam()));
    ASSERT_EQ(p->init(config), 0);
    auto* base = dynamic_cast<BaseProcessor*>(p.get());
    const std::vector<std::vector<float>> wave =
        MicArrayFixture(0, 8192).planeWave(70.0f, 10.0f, 4, 0.3f, MicArrayFixture::Order::CameraInputs);
    const int blockSize = config.blockSize;
    std::vector<std::vector<float>> block(8, std::vector<float>(static_cast<size_t>(blockSize)));
    std::vector<float*> pointers;
    for (auto& b : block) {
        pointers.push_back(b.data());
    }
    std::vector<float> out(static_cast<size_t>(blockSize * config.outputs));
    float* outputs[] = {out.data()};
    base->agcControl()->setMode(3);
    const long before = allocations.load();
    int failures = 0;
    for (int b = 0; b < 100; ++b) {
        for (size_t c = 0; c < 8; ++c) {
            const int at = (b % (14 * kBlock / blockSize)) * blockSize;
            std::copy(wave[c].begin() + at, wave[c].begin() + at + blockSize, block[c].begin());
        }
        if (b == 50) {
            base->agcControl()->setMode(1);
        }
        if (base->listenerControl()) {
            base->listenerControl()->setYaw(3.0 * b);
        }
        p->setInput(pointers.data());
        p->setOutput(outputs);
        failures += p->process() != 0 ? 1 : 0;
    }
    const long made = allocations.load() - before;
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(made, 0);
}

// The host writes the open traces once per block, after process, on the same thread: that too
// allocates nothing (the trace files get their stream buffers when they are opened).
class TracedProcessorAllocation : public ProcessorAllocation
{
};

TEST_P(TracedProcessorAllocation, WritingEveryTraceEachBlockAllocatesNothing)
{
    char pattern[] = "/tmp/traced-allocation-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = std::string(pattern) + "/";
    const ProcessingConfig config = configFor(GetParam());
    ProcessorPtr p(audioSdkCreateProcessor(nullptr, GetParam()));
    ASSERT_EQ(p->init(config), 0);
    auto* base = dynamic_cast<BaseProcessor*>(p.get());
    {
        TraceRegistry* raw = nullptr;
        trace_registry_create(&raw);
        TraceRegistryPtr registry(raw);
        base->registerTraces(registry.get());
        for (char letter : {'G', 'E', 'M'}) {
            ASSERT_EQ(trace_select(registry.get(), letter, "*"), 0) << letter;
        }
        std::string error;
        ASSERT_EQ(trace_open_all(registry.get(), dir, dir, error), 0) << error;
        std::vector<std::vector<float>> block(static_cast<size_t>(config.inputs),
                                              std::vector<float>(static_cast<size_t>(config.blockSize), 0.01f));
        std::vector<float*> pointers;
        for (auto& b : block) {
            pointers.push_back(b.data());
        }
        std::vector<float> out(static_cast<size_t>(config.blockSize * config.outputs));
        float* outputs[] = {out.data()};
        const long before = allocations.load();
        int failures = 0;
        for (int b = 0; b < 20; ++b) {
            p->setInput(pointers.data());
            p->setOutput(outputs);
            failures += p->process() != 0 ? 1 : 0;
            failures += trace_write_all(registry.get(), b, error) != 0 ? 1 : 0;
        }
        EXPECT_EQ(allocations.load() - before, 0);
        EXPECT_EQ(failures, 0) << error;
    }
    p.reset();
    const std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Traced, TracedProcessorAllocation, testing::Values(1, 3),
                         [](const testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

// Each program under its own name, as the test runner lists both.
#ifdef IXA_SWEEP_DSP_ALLOCATIONS
#define IXA_ALLOCATION_TYPES DspSweepTypes
#else
#define IXA_ALLOCATION_TYPES Types
#endif
INSTANTIATE_TEST_SUITE_P(IXA_ALLOCATION_TYPES, ProcessorAllocation, testing::Values(0, 1, 2, 3, 5, 7, 8, 9, 16),
                         [](const testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

} // namespace
