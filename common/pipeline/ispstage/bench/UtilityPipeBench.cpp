// One 1920 x 1080 frame, host bytes to host bytes, through two utility modes of the ISP wrapper
// against OpenCV doing the same job on the host: 4:2:0 subsampling of planar 8-bit YUV (the luma
// copied, each chroma plane area-resized to half), and depth in centimetres encoded as a
// limited-range grey (log2 of the distance, scaled, converted to 8 bits, chroma at 128).
#include "ClContextRecord.h"
#include "Dimensions.h"
#include "DimensionsFactory.h"
#include "FrameEvents.h"
#include "FramePool.h"
#include "IspWrapper.h"
#include "OpenCLContext.h"
#include "PrivatePoclCache.h"
#include "RatioReporter.h"
#include "ReadableFrame.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <CL/cl.h>
#include <QCoreApplication>
#include <QVariantMap>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;

ClContextRecord* record()
{
    try {
        return OpenCLContext::instance()->context();
    } catch (const std::exception&) {
        return nullptr;
    }
}

const std::vector<uint8_t>& yuvPlanes()
{
    static const std::vector<uint8_t> planes = [] {
        std::vector<uint8_t> bytes(size_t(Width) * Height * 3);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = uint8_t((i * 2654435761u) >> 24);
        }
        return bytes;
    }();
    return planes;
}

// Depths from 0.3 m to 300 m.
const std::vector<float>& depths()
{
    static const std::vector<float> values = [] {
        std::vector<float> d(size_t(Width) * Height);
        for (size_t i = 0; i < d.size(); ++i) {
            d[i] = float(30.0 * std::pow(1000.0, double(i % 4096) / 4095.0));
        }
        return d;
    }();
    return values;
}

// One utility pipe of the default factory between two frame pools of the application's forms.
struct UtilityRun
{
    std::shared_ptr<IspWrapper> wrapper;
    int pipe = -1;
    DimensionsFactory factory{Width, Height, 8};
    Dimensions input;
    Dimensions output;
    std::shared_ptr<FramePool> inputs;
    std::shared_ptr<FramePool> outputs;
    QVariantMap overrides;
    std::vector<uint8_t> result;

    bool open(const char* mode, const Dimensions& in, const Dimensions& out)
    {
        wrapper = IspWrapper::create();
        pipe = wrapper ? wrapper->createPipe(mode) : -1;
        if (pipe < 0) {
            return false;
        }
        input = in;
        output = out;
        inputs = FramePool::create("BenchUtilityInput");
        inputs->setDimensions(input);
        inputs->setup(2, 0, true, false);
        outputs = FramePool::create("BenchUtilityOutput");
        outputs->setDimensions(output);
        outputs->setup(2, 0, true, false);
        return true;
    }

    // Uploads the bytes, develops them and reads the result back.
    bool frame(int number, const void* bytes, size_t size)
    {
        ClContextRecord* application = record();
        std::shared_ptr<WritableFrame> written = inputs->getFreeFrame(number);
        if (!written) {
            return false;
        }
        cl_int status = CL_SUCCESS;
        if (input.image) {
            const std::array<size_t, 3> origin{0, 0, 0};
            const std::array<size_t, 3> region{size_t(input.width), size_t(input.height), 1};
            status = clEnqueueWriteImage(application->transferQueue(), written->deviceMemory(), CL_TRUE, origin.data(),
                                         region.data(), 0, 0, bytes, 0, nullptr, nullptr);
        } else {
            status = clEnqueueWriteBuffer(application->transferQueue(), written->deviceMemory(), CL_TRUE, 0, size,
                                          bytes, 0, nullptr, nullptr);
        }
        written->ticket() = Ticket();
        written->ticket().frameNumber = number;
        written->ticket().clipName = "bench";
        written->writeDone(true);
        std::shared_ptr<ReadableFrame> in = inputs->getReadyFrame();
        std::shared_ptr<WritableFrame> out = outputs->getFreeFrame(number);
        out->ticket() = in->ticket();
        const bool ok = wrapper->process(in, input, out, output, pipe, overrides);
        std::shared_ptr<ReadableFrame> ready = outputs->getReadyFrame();
        result.resize(ready->byteSize());
        FrameEvents* events = ready->events();
        const cl_int read =
            clEnqueueReadBuffer(application->transferQueue(), ready->deviceMemory(), CL_TRUE, 0, result.size(),
                                result.data(), events->waitListSize(), events->waitList(), nullptr);
        const bool failed = !ready->ticket().errorText.empty();
        ready->readDone();
        return ok && !failed && status == CL_SUCCESS && read == CL_SUCCESS;
    }
};

void runUtility(benchmark::State& state, UtilityRun& run, const void* bytes, size_t size)
{
    if (record() == nullptr) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    if (!run.frame(0, bytes, size)) {
        state.SkipWithError("the utility pipe could not run");
        return;
    }
    int number = 1;
    for (auto _ : state) {
        if (!run.frame(number++, bytes, size)) {
            state.SkipWithError("a frame failed");
            return;
        }
    }
}

void yuv420Pipe(benchmark::State& state)
{
    UtilityRun run;
    if (record() == nullptr || !run.open("Yuv420Subsample", run.factory.get(6, 1, 2, 8), run.factory.get(7, 1, 2, 8))) {
        state.SkipWithError("no Yuv420Subsample pipe");
        return;
    }
    runUtility(state, run, yuvPlanes().data(), yuvPlanes().size());
}

void yuv420OpenCv(benchmark::State& state)
{
    std::vector<uint8_t> planes = yuvPlanes();
    const cv::Mat u(Height, Width, CV_8UC1, planes.data() + size_t(Width) * Height);
    const cv::Mat v(Height, Width, CV_8UC1, planes.data() + 2 * size_t(Width) * Height);
    std::vector<uint8_t> out(planes.size());
    cv::Mat halfU(Height / 2, Width / 2, CV_8UC1, out.data() + size_t(Width) * Height);
    cv::Mat halfV(Height / 2, Width / 2, CV_8UC1, out.data() + 2 * size_t(Width) * Height);
    for (auto _ : state) {
        std::memcpy(out.data(), planes.data(), size_t(Width) * Height);
        cv::resize(u, halfU, halfU.size(), 0, 0, cv::INTER_AREA);
        cv::resize(v, halfV, halfV.size(), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(out.data());
    }
}

void depthPipe(benchmark::State& state)
{
    UtilityRun run;
    if (record() == nullptr || !run.open("DepthToYCbCr", run.factory.get(9, 1, 3, 32), run.factory.get(6, 1, 2, 8))) {
        state.SkipWithError("no DepthToYCbCr pipe");
        return;
    }
    run.overrides = QVariantMap{{"DepthToYCbCr", QVariantMap{{"enabled", true}}}};
    runUtility(state, run, depths().data(), depths().size() * sizeof(float));
}

void depthOpenCv(benchmark::State& state)
{
    const cv::Mat depth(Height, Width, CV_32FC1, const_cast<float*>(depths().data()));
    std::vector<uint8_t> out(size_t(Width) * Height * 3);
    cv::Mat y(Height, Width, CV_8UC1, out.data());
    cv::Mat chroma(2 * Height, Width, CV_8UC1, out.data() + size_t(Width) * Height);
    cv::Mat clamped;
    cv::Mat logarithm;
    const double spread = 219.0 / std::log(20000.0 / 50.0);
    for (auto _ : state) {
        cv::min(cv::max(depth, 50.0), 20000.0, clamped);
        cv::log(clamped, logarithm);
        logarithm.convertTo(y, CV_8U, spread, 16.0 - spread * std::log(50.0));
        chroma.setTo(128);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(yuv420Pipe)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(yuv420OpenCv)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(depthPipe)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(depthOpenCv)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PrivatePoclCache cache("utility-bench-pocl");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool yuv = reporter.printRatio("yuv420 subsample / OpenCV", "yuv420Pipe/real_time", "yuv420OpenCv/real_time");
    const bool depth = reporter.printRatio("depth to YCbCr / OpenCV", "depthPipe/real_time", "depthOpenCv/real_time");
    return yuv && depth ? 0 : 1;
}
