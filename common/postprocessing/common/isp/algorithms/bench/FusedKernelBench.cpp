// Six per-pixel functions fused into one kernel by the combined algorithm against the same six run
// as stand-alone kernel algorithms, one pipe stage each, over a 1920 x 1080 RGBA16_FLOAT image
// already on the OpenCL device; every frame ends with clFinish on the kernel queue.
#include "Context_OpenCl.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageSettings.h"
#include "ItemFactory_Default.h"
#include "Pipe.h"
#include "TestKernelCache.h"
#include "RatioReporter.h"
#include "Sink.h"
#include "Source.h"
#include "TestKernelAlgorithms.h"
#include "Ticket.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

using namespace IxaIsp;
using namespace IxaIspTest;

namespace {

constexpr uint32_t width = 1920;
constexpr uint32_t height = 1080;

struct Setup
{
    std::shared_ptr<Handle> handle;
    std::shared_ptr<Context_OpenCl> context;
    std::shared_ptr<Pipe> fused;
    std::shared_ptr<Pipe> solo;
    std::shared_ptr<Image> input;
    std::string error;

    Setup()
    {
        try {
            handle = createHandle(createDefaultFactory());
            context = handle->getContext<Context_OpenCl>();
            context->init();
            fused = handle->createPipe("Fused");
            solo = handle->createPipe("Solo");
            std::shared_ptr<Algorithm> combined = handle->createAlgorithm("CombinedAlgorithm");
            combined->setInstanceName("FusedChain");
            std::vector<std::shared_ptr<Algorithm>> stages;
            std::string previous;
            for (const PixelFunction& f : pixelFunctions()) {
                const std::string name = f.name;
                combined->addAlgorithm(makeKernelAlgorithm<PixelAlgorithm>(*handle, "Pixel", name, f), name);
                if (!previous.empty()) {
                    combined->connect(previous, name);
                }
                previous = name;
                stages.push_back(makeKernelAlgorithm<PixelAlgorithm>(*handle, "Pixel", "Solo_" + name, f));
            }
            chainStages(*fused, {combined});
            chainStages(*solo, stages);
            // Values in 0..1 as halves: 0x3800 is 0.5.
            const std::vector<uint16_t> pixels(size_t(width) * height * 4, 0x3800);
            input = context->createImage(Format::packed2d(width, height, DataType::RGBA16_FLOAT), pixels.data(), 0);
            // One frame through each builds the program and fills the image pool.
            frame(*fused);
            frame(*solo);
        } catch (const std::exception& e) {
            error = e.what();
        }
    }

    void frame(Pipe& pipe)
    {
        auto ticket = handle->createTicket();
        ticket->setImage(input);
        ticket->setSettings(handle->createImageSettings());
        ticket->assignNewId();
        pipe.getSource(0)->push(ticket);
        pipe.run();
        if (pipe.getSink(0)->takeTickets()->size() != 1) {
            throw std::runtime_error("the pipe handed out no frame");
        }
        clFinish(context->getQueue(-1)());
    }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

void run(benchmark::State& state, bool fused)
{
    Setup& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    Pipe& pipe = fused ? *s.fused : *s.solo;
    for (auto _ : state) {
        s.frame(pipe);
    }
}

void fusedKernel(benchmark::State& state)
{
    run(state, true);
}

void standAloneKernels(benchmark::State& state)
{
    run(state, false);
}

} // namespace

// Real time: most of a frame is spent waiting in clFinish for the device.
BENCHMARK(fusedKernel)->MinWarmUpTime(0.5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(standAloneKernels)->MinWarmUpTime(0.5)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The test run's kernel cache when the suite runs this benchmark, else one of its own.
    TestKernelCache cache("ixaisp-pocl");
    // The names as the library spells them with the warm-up and real-time options.
    const std::string options = "/min_warmup_time:0.500/real_time";
    return RatioReporter::runAndPrintRatio(&argc, argv, "fused / stand-alone", "fusedKernel" + options,
                                           "standAloneKernels" + options);
}
