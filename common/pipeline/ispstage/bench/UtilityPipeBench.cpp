// One 1920 x 1080 frame, host bytes to host bytes, through two utility modes of the ISP wrapper
// against OpenCV doing the same job on the host: 4:2:0 subsampling of planar 8-bit YUV (the luma
// copied, each chroma plane area-resized to half), and depth in centimetres encoded as a
// limited-range grey (log2 of the distance, scaled, converted to 8 bits, chroma at 128).
#include "DimensionsFactory.h"
#include "PipeBenchRun.h"
#include "SmokeFlag.h"
#include "TestKernelCache.h"

#include <QCoreApplication>
#include <QVariantMap>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;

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

void yuv420Pipe(benchmark::State& state)
{
    DimensionsFactory factory(Width, Height, 8);
    PipeBenchRun run;
    if (PipeBenchRun::record() == nullptr ||
        !run.open("Yuv420Subsample", factory.get(6, 1, 2, 8), factory.get(7, 1, 2, 8))) {
        state.SkipWithError("no Yuv420Subsample pipe");
        return;
    }
    // In the application this pipe's input is an earlier stage's output, already on the device.
    run.inputStaysOnDevice = true;
    run.run(state, yuvPlanes().data(), yuvPlanes().size(), "the utility pipe could not run");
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
    DimensionsFactory factory(Width, Height, 8);
    PipeBenchRun run;
    if (PipeBenchRun::record() == nullptr ||
        !run.open("DepthToYCbCr", factory.get(9, 1, 3, 32), factory.get(6, 1, 2, 8))) {
        state.SkipWithError("no DepthToYCbCr pipe");
        return;
    }
    // The depth map comes from the stitcher, already on the device.
    run.inputStaysOnDevice = true;
    run.overrides = QVariantMap{{"DepthToYCbCr", QVariantMap{{"enabled", true}}}};
    run.run(state, depths().data(), depths().size() * sizeof(float), "the utility pipe could not run");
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
    if (takeSmokeFlag(&argc, argv)) {
        PipeBenchRun::warmUpFrames = PipeBenchRun::SmokeWarmUpFrames;
    }
    QCoreApplication app(argc, argv);
    TestKernelCache cache("utility-bench-pocl");
    return runAndPrintRatios(&argc, argv,
                             {{"yuv420 subsample / OpenCV", "yuv420Pipe/real_time", "yuv420OpenCv/real_time"},
                              {"depth to YCbCr / OpenCV", "depthPipe/real_time", "depthOpenCv/real_time"}});
}
