// One frame through IspWrapper::process (wrap the frame's memory, make the ticket, run, release the
// input by callback, exchange the result into the output frame) against a bare run of the same
// library pipe on one library image, both waiting for the kernel, on PoCL.
#include "ClContextRecord.h"
#include "DimensionsFactory.h"
#include "FrameEvents.h"
#include "FramePool.h"
#include "IspWrapper.h"
#include "IspWrapperTestPipes.h"
#include "PipeBenchRun.h"
#include "ReadableFrame.h"
#include "TestKernelCache.h"
#include "WritableFrame.h"

#include "Cast.h"
#include "Context_OpenCl.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "Pipe.h"
#include "PipeConfigurer.h"
#include "Sink.h"
#include "Source.h"
// The library's ticket; the bare Ticket.h is the frame pipeline's.
#include "TicketImpl.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

namespace {

// 512 x 256 RGBA8 images: full sensor size of the factory, packed RGBA image frames.
DimensionsFactory& formats()
{
    static DimensionsFactory factory(512, 256, 12);
    return factory;
}

const Dimensions& frameFormat()
{
    return formats().get(5, 1, 0, 8);
}

void wrapperProcess(benchmark::State& state)
{
    if (PipeBenchRun::record() == nullptr) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    const std::shared_ptr<IspWrapper> wrapper =
        IspWrapper::create(std::make_shared<IspWrapperTest::TestFactory>(), IspWrapperTest::kernelSource);
    const int pipe = wrapper ? wrapper->createPipe("InvertPipe") : -1;
    if (pipe < 0) {
        state.SkipWithError("no wrapper");
        return;
    }
    const Dimensions& d = frameFormat();
    auto make = [&d](const char* name) {
        auto pool = FramePool::create(name);
        pool->setDimensions(d);
        pool->setup(2, 0, true, false);
        return pool;
    };
    const auto inputs = make("BenchInput");
    const auto outputs = make("BenchOutput");
    auto once = [&](int frame) {
        // Blocks until the callback has handed the previous input back.
        std::shared_ptr<WritableFrame> written = inputs->getFreeFrame(frame);
        written->ticket() = Ticket();
        written->writeDone(true);
        std::shared_ptr<ReadableFrame> input = inputs->getReadyFrame();
        std::shared_ptr<WritableFrame> output = outputs->getFreeFrame(frame);
        const bool processed = wrapper->process(input, d, output, d, pipe, {});
        std::shared_ptr<ReadableFrame> ready = outputs->getReadyFrame();
        if (ready->events()->waitListSize() > 0) {
            clWaitForEvents(1, ready->events()->waitList());
        }
        ready->readDone();
        return processed;
    };
    // The kernel's first run, and each frame of the pools once.
    constexpr int WarmUpFrames = 2;
    if (warmUp("wrapper process", WarmUpFrames, once) >= 0) {
        state.SkipWithError("a frame failed");
        return;
    }
    int frame = WarmUpFrames;
    for (auto _ : state) {
        once(frame++);
    }
}

void barePipeRun(benchmark::State& state)
{
    ClContextRecord* application = PipeBenchRun::record();
    if (application == nullptr) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    const std::shared_ptr<IxaIsp::Handle> handle =
        IxaIsp::createHandle(std::make_shared<IspWrapperTest::TestFactory>());
    const auto context = handle->getContext<IxaIsp::Context_OpenCl>();
    context->setClContext(application->context);
    context->setClDevice(application->device);
    context->init();
    const std::string source = IspWrapperTest::kernelSource;
    context->setPrecompiledSource(source.c_str(), source.size() + 1);
    context->build();
    const std::shared_ptr<IxaIsp::PipeConfigurer> configurer = handle->createPipeConfigurer("InvertPipe");
    const Dimensions& d = frameFormat();
    const std::shared_ptr<IxaIsp::Image> image =
        context->createImage(IxaIsp::Format::packed2d(static_cast<uint32_t>(d.width), static_cast<uint32_t>(d.height),
                                                      IxaIsp::DataType::RGBA8_UNORM),
                             nullptr, 0);
    const std::shared_ptr<IxaIsp::Pipe> pipe = configurer->getPipe();
    auto once = [&](int) {
        pipe->getSource(0)->push(configurer->createTicket(image));
        pipe->run();
        const auto tickets = pipe->getSink(0)->takeTickets();
        const auto storage = IxaIsp::castTo<IxaIsp::ImageContext_OpenCl>(
            tickets->front()->getImage()->getContext(IxaIsp::ImageContext_OpenCl::typeName()));
        storage->getEvent().wait();
        return true;
    };
    // The kernel's first run, and a second frame as the wrapper's run has.
    warmUp("bare Pipe::run", 2, once);
    for (auto _ : state) {
        once(0);
    }
}

BENCHMARK(wrapperProcess)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(barePipeRun)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The test run's kernel cache when the suite runs this benchmark, else one of its own.
    TestKernelCache cache("isp-bench-pocl");
    return runAndPrintRatios(
        &argc, argv, {{"wrapper process / bare Pipe::run", "wrapperProcess/real_time", "barePipeRun/real_time"}});
}
