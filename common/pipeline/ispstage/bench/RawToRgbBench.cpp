// One frame of a 2048 x 2048 sensor, host bytes to host bytes, through the full-quality "RawToRgb"
// mode (its 1024 x 1024 four-channel Bayer planes demosaicked at full resolution, with the noise
// filters and sharpening of a live frame) into 2048 x 2048 RGBA8, against the "RawToRgbLowRes"
// preview of the same frame's 1024 x 1024 three-channel planes scaled into the same output.
#include "ClContextRecord.h"
#include "Dimensions.h"
#include "DimensionsFactory.h"
#include "FrameEvents.h"
#include "FramePool.h"
#include "InputKind.h"
#include "IspWrapper.h"
#include "OpenCLContext.h"
#include "PrivatePoclCache.h"
#include "RatioReporter.h"
#include "ReadableFrame.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <CL/cl.h>
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int SensorSize = 2048;
constexpr int PlaneSize = SensorSize / 2;

ClContextRecord* record()
{
    try {
        return OpenCLContext::instance()->context();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// 10-bit codes of a smooth picture with some noise, planes of 16-bit samples at half size.
std::vector<uint16_t> rawPlanes(int planes)
{
    std::vector<uint16_t> samples(size_t(PlaneSize) * PlaneSize * size_t(planes));
    uint32_t state = 12345;
    for (int p = 0; p < planes; ++p) {
        for (int y = 0; y < PlaneSize; ++y) {
            for (int x = 0; x < PlaneSize; ++x) {
                state = state * 1664525u + 1013904223u;
                const int noise = int(state >> 28) - 8;
                samples[(size_t(p) * PlaneSize + y) * PlaneSize + x] =
                    uint16_t(200 + 600 * (0.5 + 0.5 * std::sin(0.01 * x + 0.013 * y + p)) + noise);
            }
        }
    }
    return samples;
}

struct ModeRun
{
    std::shared_ptr<IspWrapper> wrapper;
    int pipe = -1;
    DimensionsFactory factory{SensorSize, SensorSize, 10};
    Dimensions input;
    Dimensions output;
    std::shared_ptr<FramePool> inputs;
    std::shared_ptr<FramePool> outputs;
    std::vector<uint16_t> raw;
    std::vector<uint8_t> bytes;

    // layoutKind 2: four Bayer planes; 3: three RGB planes, both at half size.
    bool open(const char* mode, int layoutKind)
    {
        wrapper = IspWrapper::create();
        pipe = wrapper ? wrapper->createPipe(mode) : -1;
        if (pipe < 0) {
            return false;
        }
        input = factory.get(layoutKind, 1, 0, 10);
        output = Dimensions();
        output.width = SensorSize;
        output.height = SensorSize;
        output.channels = 4;
        output.layout = Dimensions::Packed;
        output.sampleType = Dimensions::UInt;
        output.containerBits = 8;
        output.bitDepth = 8;
        inputs = FramePool::create("BenchRaw");
        inputs->setDimensions(input);
        inputs->setup(2, 0, true, false);
        outputs = FramePool::create("BenchRgb");
        outputs->setDimensions(output);
        outputs->setup(2, 0, true, false);
        raw = rawPlanes(input.channels);
        bytes.resize(size_t(SensorSize) * SensorSize * 4);
        return true;
    }

    // Uploads the raw frame, develops it as a live frame and reads the RGBA8 result back.
    bool frame(int number)
    {
        ClContextRecord* application = record();
        std::shared_ptr<WritableFrame> written = inputs->getFreeFrame(number);
        if (!written || written->byteSize() != raw.size() * sizeof(uint16_t)) {
            return false;
        }
        clEnqueueWriteBuffer(application->transferQueue(), written->deviceMemory(), CL_TRUE, 0,
                             raw.size() * sizeof(uint16_t), raw.data(), 0, nullptr, nullptr);
        written->ticket() = Ticket();
        written->ticket().frameNumber = number;
        written->ticket().clipName = "bench";
        written->ticket().inputKind = InputKind::MovPreview;
        written->writeDone(true);
        std::shared_ptr<ReadableFrame> in = inputs->getReadyFrame();
        std::shared_ptr<WritableFrame> out = outputs->getFreeFrame(number);
        out->ticket() = in->ticket();
        const bool ok = wrapper->process(in, input, out, output, pipe, {});
        std::shared_ptr<ReadableFrame> ready = outputs->getReadyFrame();
        if (!ready) {
            return false;
        }
        FrameEvents* events = ready->events();
        const cl_int status =
            clEnqueueReadBuffer(application->transferQueue(), ready->deviceMemory(), CL_TRUE, 0, bytes.size(),
                                bytes.data(), events->waitListSize(), events->waitList(), nullptr);
        ready->readDone();
        return ok && status == CL_SUCCESS && ready->ticket().errorText.empty();
    }
};

void runMode(benchmark::State& state, const char* mode, int layoutKind)
{
    if (record() == nullptr) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    ModeRun run;
    if (!run.open(mode, layoutKind) || !run.frame(0)) {
        state.SkipWithError("the pipe could not run");
        return;
    }
    int number = 1;
    for (auto _ : state) {
        if (!run.frame(number++)) {
            state.SkipWithError("a frame failed");
            return;
        }
    }
}

void rawToRgb(benchmark::State& state)
{
    runMode(state, "RawToRgb", 2);
}

void rawToRgbLowRes(benchmark::State& state)
{
    runMode(state, "RawToRgbLowRes", 3);
}

BENCHMARK(rawToRgb)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(rawToRgbLowRes)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PrivatePoclCache cache("rawtorgb-bench-pocl");
    return RatioReporter::runAndPrintRatio(&argc, argv, "RawToRgb / RawToRgbLowRes per 2048x2048 frame",
                                           "rawToRgb/real_time", "rawToRgbLowRes/real_time");
}
