// The projection of one camera into a full panorama on the OpenCL device beside cv::remap of the
// same image with the map precomputed by the host lens model; and an image from the resource
// manager's cache beside a bare clCreateImage and clReleaseMemObject.
#include "GPUArray.h"
#include "Kernels.h"
#include "TestKernelCache.h"
#include "RatioReporter.h"
#include "ResourceManager.h"
#include "SmokeFlag.h"
#include "StitcherParameters.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <opencv2/imgproc.hpp>

namespace {

constexpr size_t kCamera = 2048;
constexpr size_t kWidth = 3960;
constexpr size_t kHeight = 1980;
const cl_image_format kFloat{CL_RGBA, CL_FLOAT};

LensDescriptor benchLens()
{
    LensDescriptor lens{};
    lens.circleOffsetX = (1024.0f - 990.0f) / 2048.0f;
    lens.circleOffsetY = (1024.0f - 990.0f) / 2048.0f;
    lens.circleScaleX = 1980.0f / 2048.0f;
    lens.circleScaleY = 1980.0f / 2048.0f;
    lens.k0 = -0.02f;
    lens.halfFov = 0.829f;
    lens.meanFocal = 600.0f;
    lens.imageWidth = 2048.0f;
    lens.flowFov = 1.658f;
    lens.maxLensFov = 1.7017f;
    return lens;
}

PixelRange normalRange()
{
    PixelRange range{};
    for (int c = 0; c < 4; ++c) {
        range.maximum[c] = 1.0f;
    }
    range.channels = 3;
    return range;
}

// The device, its one-GPU array and the two images, made once.
struct Device
{
    static Device& instance()
    {
        static Device device;
        return device;
    }
    cl_context context = nullptr;
    cl_device_id id = nullptr;
    GPUArray array;
    cl_mem camera = nullptr;
    cl_mem panorama = nullptr;
    std::vector<float> pixels;

private:
    Device()
    {
        cl_platform_id platform = nullptr;
        if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
            clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &id, nullptr) != CL_SUCCESS) {
            return;
        }
        context = clCreateContext(nullptr, 1, &id, nullptr, nullptr, nullptr);
        StitcherParameters parameters;
        parameters.maxgpus = 1;
        array.initialize(context, &parameters);
        pixels.resize(kCamera * kCamera * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
        }
        camera = ResourceManager::createImage2D(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &kFloat, kCamera,
                                                kCamera, 0, pixels.data(), nullptr, "bench camera");
        panorama = ResourceManager::createImage2D(context, CL_MEM_READ_WRITE, &kFloat, kWidth, kHeight, 0, nullptr,
                                                  nullptr, "bench panorama");
    }
};

void projection(benchmark::State& state)
{
    Device& d = Device::instance();
    if (d.array.kernels.isEmpty()) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    Kernels& k = *d.array.kernels[0];
    const size_t size[2] = {kWidth, kHeight};
    const cl_float2 zero = {{0, 0}};
    const LensDescriptor lens = benchLens();
    const PixelRange range = normalRange();
    k.rotatedSphericalImage(size, d.camera, d.panorama, lens, zero, zero, 20, 5, 2, range, 0, 0);
    k.finish(); // the first launch compiles the kernel
    for (auto _ : state) {
        k.rotatedSphericalImage(size, d.camera, d.panorama, lens, zero, zero, 20, 5, 2, range, 0, 0);
        k.finish();
    }
}

void opencvRemap(benchmark::State& state)
{
    Device& d = Device::instance();
    const cv::Mat source(kCamera, kCamera, CV_32FC4, d.pixels.data());
    cv::Mat mapX(kHeight, kWidth, CV_32FC1);
    cv::Mat mapY(kHeight, kWidth, CV_32FC1);
    const LensDescriptor lens = benchLens();
    const RotationQuaternion q = Kernels::rotationQuaternion(20, 5, 2);
    for (size_t row = 0; row < kHeight; ++row) {
        for (size_t column = 0; column < kWidth; ++column) {
            float dir[3];
            float v[3];
            panoramaDirection(column, row, kWidth, kHeight, 0, dir);
            rotateByInverse(q, dir[0], dir[1], dir[2], v);
            float x = -1;
            float y = -1;
            if (lensProject(&lens, v[0], v[1], v[2], &x, &y) == 0) {
                x = -10;
                y = -10;
            }
            mapX.at<float>(row, column) = x;
            mapY.at<float>(row, column) = y;
        }
    }
    cv::Mat panorama(kHeight, kWidth, CV_32FC4);
    for (auto _ : state) {
        cv::remap(source, panorama, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(panorama.data);
    }
}

const cl_image_format kHalf{CL_RGBA, CL_HALF_FLOAT};

void cachedImage(benchmark::State& state)
{
    Device& d = Device::instance();
    if (d.context == nullptr) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    for (auto _ : state) {
        cl_mem image = ResourceManager::createImage2D(d.context, CL_MEM_READ_WRITE, &kHalf, kCamera, kCamera, 0,
                                                      nullptr, nullptr, "bench");
        ResourceManager::releaseMemObject(image);
    }
}

void bareImage(benchmark::State& state)
{
    Device& d = Device::instance();
    if (d.context == nullptr) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = kCamera;
    desc.image_height = kCamera;
    for (auto _ : state) {
        cl_int status = CL_SUCCESS;
        cl_mem image = clCreateImage(d.context, CL_MEM_READ_WRITE, &kHalf, &desc, nullptr, &status);
        clReleaseMemObject(image);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool smoke = takeSmokeFlag(&argc, argv);
    // A few runs each, so that a busy machine evens out over both (not in a smoke run).
    for (const auto& row : {std::make_pair("projection", &projection), std::make_pair("opencvRemap", &opencvRemap)}) {
        benchmark::internal::Benchmark* b =
            benchmark::RegisterBenchmark(row.first, row.second)->Unit(benchmark::kMillisecond)->UseRealTime();
        if (!smoke) {
            b->MinTime(4.0);
        }
    }
    benchmark::RegisterBenchmark("cachedImage", cachedImage)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("bareImage", bareImage)->Unit(benchmark::kMicrosecond)->UseRealTime();
    TestKernelCache cache("stitcher-bench-pocl");
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& pair :
         {std::make_pair("projection / cv::remap",
                         std::make_pair("projection/min_time:4.000/real_time", "opencvRemap/min_time:4.000/real_time")),
          std::make_pair("cached image / clCreateImage",
                         std::make_pair("cachedImage/real_time", "bareImage/real_time"))}) {
        if (!reporter.printRatio(pair.first, pair.second.first, pair.second.second)) {
            std::fprintf(stderr, "no ratio %s: a benchmark did not run\n", pair.first);
        }
    }
    benchmark::Shutdown();
    return 0;
}
