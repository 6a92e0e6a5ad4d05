// The render of both eyes at the live size from precomputed flows (camera pieces, six seam views
// synthesised at the multisampled size, back seam) on the OpenCL device, beside cv::remap of the
// four radial cameras into both eyes' pieces on the host with maps precomputed by the host lens
// model: a user's plain way of putting the cameras into the eyes, without seam views.
#include "Datastorage.h"
#include "FlowFilter.h"
#include "GPUArray.h"
#include "Kernels.h"
#include "TestKernelCache.h"
#include "RadialRemapReference.h"
#include "RatioReporter.h"
#include "ResourceManager.h"
#include "SmokeFlag.h"
#include "SphericalStereoPanorama.h"
#include "StitcherParameters.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

constexpr int kCameras = 8;
constexpr size_t kCamera = 2048;
constexpr size_t kWidth = 3960;
constexpr size_t kHeight = 1980;
constexpr size_t kFlow = 1980;
const float kYaws[kCameras] = {-90, -30, 30, 90, 0, 180, 0, 180};
const float kPitches[kCameras] = {0, 0, 0, 0, 90, 90, -90, -90};
// A smoke run (--smoke) renders a panorama of a quarter of each side, seam views at a quarter of
// the multisampled size.
bool smokeRun = false;

struct Setup
{
    static Setup& instance()
    {
        static Setup setup;
        return setup;
    }
    bool ready() const { return !array.kernels.isEmpty(); }
    Kernels& kernels() { return *array.kernels[0]; }

    cl_context context = nullptr;
    GPUArray array;
    StitcherParameters parameters;
    std::unique_ptr<Datastorage> store;
    std::unique_ptr<FlowFilter> filter;
    SphericalStereoPanorama panorama;
    std::vector<float> pixels[kCameras];
    SphericalStereoPanorama::CameraImages cameras{};

private:
    Setup()
    {
        cl_platform_id platform = nullptr;
        cl_device_id device = nullptr;
        if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
            clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS) {
            return;
        }
        context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
        parameters.maxgpus = 1;
        if (smokeRun) {
            parameters.panoramaOutputWidth = kWidth / 4;
            parameters.panoramaOutputHeight = kHeight / 4;
            parameters.multisamplingFactor /= 4;
        }
        array.initialize(context, &parameters);
        store = std::make_unique<Datastorage>(&parameters);
        const cl_image_format half = SphericalStereoPanorama::rgbaHalf;
        for (int i = 0; i < kCameras; ++i) {
            store->setValue(QStringLiteral("d%1").arg(i + 1), 1980.0f);
            store->setCameraParameters(i, kYaws[i], kPitches[i], 0, 1024, 1024, 0, 0, 0, 195, 590.909119, 590.909119,
                                       0.02359665, -0.0103246104, 0.00191163598, -0.000130800006);
            pixels[i].resize(kCamera * kCamera * 4);
            for (size_t p = 0; p < pixels[i].size(); ++p) {
                pixels[i][p] = static_cast<float>(((p + i) * 2654435761u) % 1000) / 1000.0f;
            }
            cameras[i] = ResourceManager::createImage2D(context, CL_MEM_READ_WRITE, &half, kCamera, kCamera, 0, nullptr,
                                                        nullptr, "bench camera");
            const size_t whole[2] = {kCamera, kCamera};
            kernels().clearImage(whole, cameras[i], 0.25f + 0.05f * i, 0, 0, 0);
        }
        store->updateSliceLayout(false, 90.0f, -90.0f, 6);
        // Precomputed flows: a smooth shift of a few pixels, as of a scene a few metres out.
        filter = std::make_unique<FlowFilter>(store.get(), &kernels(), &parameters);
        filter->width = kFlow;
        filter->height = kFlow;
        const cl_image_format flowFormat{CL_RGBA, CL_FLOAT};
        for (int i = 0; i < 6; ++i) {
            cl_mem flow = ResourceManager::createImage2D(context, CL_MEM_READ_WRITE, &flowFormat, kFlow, kFlow, 0,
                                                         nullptr, nullptr, "bench flow");
            const size_t whole[2] = {kFlow, kFlow};
            kernels().clearImage(whole, flow, (i % 2 == 0 ? 1.0f : -1.0f) * 2.0f, 0, 0, 0);
            filter->filteredFlows.append(flow);
        }
        panorama.initialize(store.get(), &kernels(), &parameters);
        kernels().finish();
    }
};

void render(benchmark::State& state)
{
    Setup& s = Setup::instance();
    if (!s.ready()) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    for (auto _ : state) {
        s.panorama.renderToMemory(s.filter.get(), s.cameras, nullptr);
    }
}

// The same camera pieces by cv::remap: each eye's columns cut at its seam centres, each piece
// resampled from its camera through a map of the lens model.
void opencvRemap(benchmark::State& state)
{
    Setup& s = Setup::instance();
    const QVector<float>* const angles[2] = {&s.parameters.leftAngles, &s.parameters.rightAngles};
    RadialRemapReference reference(*s.store, angles, kYaws, s.parameters.panoramaOutputWidth,
                                   s.parameters.panoramaOutputHeight, s.pixels, kCamera);
    for (auto _ : state) {
        reference.run();
    }
}

} // namespace

int main(int argc, char** argv)
{
    smokeRun = takeSmokeFlag(&argc, argv);
    // A full render takes minutes of a shared CPU device: one run, the reference a few seconds
    // (one run in a smoke run).
    benchmark::RegisterBenchmark("render", render)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::internal::Benchmark* remap =
        benchmark::RegisterBenchmark("opencvRemap", opencvRemap)->Unit(benchmark::kMillisecond)->UseRealTime();
    if (!smokeRun) {
        remap->MinTime(4.0);
    }
    TestKernelCache cache("stitcher-render-bench-pocl");
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!reporter.printRatio("render / remap", "render/iterations:1/real_time",
                             "opencvRemap/min_time:4.000/real_time")) {
        std::fprintf(stderr, "no ratio render / remap: a benchmark did not run\n");
    }
    benchmark::Shutdown();
    return 0;
}
