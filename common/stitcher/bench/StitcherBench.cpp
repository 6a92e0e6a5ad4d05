// The projection of one camera into a full panorama on the OpenCL device beside cv::remap of the
// same image with the map precomputed by the host lens model; the joint bilateral filter of a
// camera-sized flow beside a plain loop of the same sums on as many threads as the device has
// compute units; and an image from the resource manager's cache beside a bare clCreateImage and
// clReleaseMemObject.
#include "FlowUpscaler.h"
#include "GPUArray.h"
#include "Kernels.h"
#include "RatioReporter.h"
#include "ResourceManager.h"
#include "SmokeFlag.h"
#include "StitcherParameters.h"
#include "TestKernelCache.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <vector>

namespace {

// Times three pairs of rival implementations and prints one ratio for each pair. main settles the
// picture side, registers the benchmarks and runs them through a RatioReporter, which is then
// asked for the ratios by benchmark name. The benchmarks share one lazily built Device, whose
// pixels feed the images on the device as well as the loops on the host, so both sides of a pair
// work on the same data. BilateralInputs adds the filter's images and tables on top of it, and its
// side has to be settled before its first use.
constexpr size_t kCamera = 2048;
constexpr size_t kWidth = 3960;
constexpr size_t kHeight = 1980;
const cl_image_format kFloat{CL_RGBA, CL_FLOAT};

// The image circle is centred: (1024 - 990) / 2048 leaves a margin of about 0.0166 on either side
// of a circle 0.9668 wide, which together make 1. flowFov is twice halfFov. Fields not assigned
// here stay zero through the empty braces.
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
    // The braces zero every field, so only the upper bounds and the channel count need setting.
    // All four maxima are filled although channels is 3.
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
    // Built on the first call, which comes from inside a running benchmark and so after main has
    // finished its setup. Registering a benchmark does not touch the device.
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
        // An early return leaves context null and the array uninitialized; the benchmarks that
        // launch kernels or create images test for this and skip themselves with an error.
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
        // A fixed multiplicative pattern rather than a random one, so each run filters the same
        // picture. Values lie in 0 to 0.999: with a 64-bit size_t, i = 1 gives 2654435761 % 1000 =
        // 761, hence 0.761, and i = 2 gives 0.522.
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
        // The same angles 20, 5, 2 go into the map of opencvRemap; change them in both places or
        // the two no longer compute the same view. Waiting inside the loop makes an iteration
        // cover the work itself and not just its queuing.
        k.rotatedSphericalImage(size, d.camera, d.panorama, lens, zero, zero, 20, 5, 2, range, 0, 0);
        k.finish();
    }
}

void opencvRemap(benchmark::State& state)
{
    Device& d = Device::instance();
    // The Mat wraps the vector's memory without copying it, which holds because Device lives until
    // the program ends.
    const cv::Mat source(kCamera, kCamera, CV_32FC4, d.pixels.data());
    cv::Mat mapX(kHeight, kWidth, CV_32FC1);
    cv::Mat mapY(kHeight, kWidth, CV_32FC1);
    const LensDescriptor lens = benchLens();
    const RotationQuaternion q = Kernels::rotationQuaternion(20, 5, 2);
    // Runs before the timed loop, so only the remap is measured. A panorama pixel becomes a
    // direction, the direction is turned into the camera's frame, and the lens model turns that
    // into a source pixel.
    for (size_t row = 0; row < kHeight; ++row) {
        for (size_t column = 0; column < kWidth; ++column) {
            float dir[3];
            float v[3];
            panoramaDirection(column, row, kWidth, kHeight, 0, dir);
            rotateByInverse(q, dir[0], dir[1], dir[2], v);
            float x = -1;
            float y = -1;
            // A direction the lens cannot see is sent to (-10, -10), far enough outside that
            // bilinear sampling touches no real pixel and BORDER_CONSTANT yields zeros. A point
            // just outside the edge would still blend in the border pixels.
            if (lensProject(&lens, v[0], v[1], v[2], &x, &y) == 0) {
                x = -10;
                y = -10;
            }
            mapX.at<float>(row, column) = x;
            mapY.at<float>(row, column) = y;
        }
    }
    // Allocated once: remap reuses a destination of matching size and type, so allocation stays
    // out of the timing.
    cv::Mat panorama(kHeight, kWidth, CV_32FC4);
    for (auto _ : state) {
        cv::remap(source, panorama, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(panorama.data);
    }
}

// The panorama's filter settings: window step 3, 10 table entries per code up to 50 codes.
constexpr int kBilateralStep = 3;
constexpr int kBilateralResolution = 10;
constexpr float kBilateralRange = 50.0f;

// The bilateral filter's flow and guide (the camera picture serves as both), the device's and the
// host's tables; made on first use. smokeSize shrinks the picture for the suite's smoke run.
struct BilateralInputs
{
    // Set this before the first instance() call. The images are created with it and the benchmarks
    // read it again for their sizes, so a later change would make the two disagree. It must not
    // exceed kCamera, since the picture is read from Device's pixels.
    static size_t side;
    static BilateralInputs& instance()
    {
        static BilateralInputs inputs;
        return inputs;
    }
    std::vector<float> bilateral = FlowUpscaler::bilateralTable(5.0f);
    std::vector<float> distance = FlowUpscaler::distanceTable(10.0f, FlowUpscaler::maxRadius);
    cl_mem image = nullptr;
    cl_mem destination = nullptr;
    cl_mem bilateralWeights = nullptr;
    cl_mem distanceWeights = nullptr;

private:
    BilateralInputs()
    {
        Device& d = Device::instance();
        if (d.context == nullptr) {
            return;
        }
        // Takes the first side * side pixels as tightly packed rows, not a crop of the larger
        // picture: at side 256, row 1 starts at float 1024. nativeBilateralRows indexes the vector
        // the same way.
        image = ResourceManager::createImage2D(d.context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &kFloat, side, side,
                                               0, d.pixels.data(), nullptr, "bench bilateral");
        destination = ResourceManager::createImage2D(d.context, CL_MEM_READ_WRITE, &kFloat, side, side, 0, nullptr,
                                                     nullptr, "bench bilateral out");
        bilateralWeights = clCreateBuffer(d.context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                          bilateral.size() * sizeof(float), bilateral.data(), nullptr);
        distanceWeights = clCreateBuffer(d.context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                         distance.size() * sizeof(float), distance.data(), nullptr);
    }
};
size_t BilateralInputs::side = kCamera;

void jointBilateral(benchmark::State& state)
{
    Device& d = Device::instance();
    BilateralInputs& in = BilateralInputs::instance();
    if (d.array.kernels.isEmpty() || in.image == nullptr) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    Kernels& k = *d.array.kernels[0];
    const size_t size[2] = {BilateralInputs::side, BilateralInputs::side};
    // One lambda serves the warm-up and the timed runs, so the first launch prepares exactly the
    // kernel that is measured.
    const auto filter = [&] {
        FlowUpscaler::jointBilateralFilter(k, size, in.image, in.image, in.destination, in.bilateralWeights,
                                           in.distanceWeights, kBilateralStep, kBilateralStep, kBilateralResolution,
                                           kBilateralRange, 0);
        k.finish();
    };
    filter(); // the first launch compiles the kernel
    for (auto _ : state) {
        filter();
    }
}

// The same sums per pixel in the same order, edges clamped, rows shared among threads.
void nativeBilateralRows(const std::vector<float>& pixels, const BilateralInputs& in, int side, int from, int to,
                         float* out)
{
    const int radius = FlowUpscaler::maxRadius;
    const int tableSide = FlowUpscaler::distanceTableSide;
    // The last table index in use, 50 * 10 = 500, so the table needs at least 501 entries.
    const int last = static_cast<int>(kBilateralRange * kBilateralResolution);
    for (int y = from; y < to; ++y) {
        for (int x = 0; x < side; ++x) {
            const float* centre = &pixels[(static_cast<size_t>(y) * side + x) * 4];
            float sum[4] = {0, 0, 0, 0};
            float total = 0.0f;
            for (int k = -radius; k <= radius; ++k) {
                // Samples beyond the edge repeat the edge pixel instead of being dropped: y = 1
                // with k = -1 gives 1 - 3 = -2, clamped to row 0.
                const int qy = std::clamp(y + k * kBilateralStep, 0, side - 1);
                for (int l = -radius; l <= radius; ++l) {
                    // The table is a square stored by rows with its centre at (radius, radius), so
                    // k = l = -radius reads entry 0.
                    const float spatial = in.distance[static_cast<size_t>((k + radius) * tableSide + l + radius)];
                    const int qx = std::clamp(x + l * kBilateralStep, 0, side - 1);
                    const float* q = &pixels[(static_cast<size_t>(qy) * side + qx) * 4];
                    // The largest difference of the first three channels decides the weight; the
                    // fourth is filtered but has no say. A difference of 0.125 is 31.875 codes and
                    // gives index 318, while 0.4 is 102 codes, capped to 50, and gives index 500.
                    const float difference =
                        std::min(std::max({std::fabs(q[0] - centre[0]), std::fabs(q[1] - centre[1]),
                                           std::fabs(q[2] - centre[2])}) *
                                     255.0f,
                                 kBilateralRange);
                    const int index = std::min(static_cast<int>(difference * kBilateralResolution), last);
                    const float w = spatial * in.bilateral[static_cast<size_t>(index)];
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += w * q[c];
                    }
                    total += w;
                }
            }
            for (int c = 0; c < 4; ++c) {
                // The floor keeps a pixel whose weights all vanish at 0 instead of dividing zero
                // by zero.
                out[(static_cast<size_t>(y) * side + x) * 4 + c] = sum[c] / std::max(total, 1e-20f);
            }
        }
    }
}

void nativeBilateral(benchmark::State& state)
{
    Device& d = Device::instance();
    BilateralInputs& in = BilateralInputs::instance();
    cl_uint units = 1;
    if (d.id == nullptr ||
        clGetDeviceInfo(d.id, CL_DEVICE_MAX_COMPUTE_UNITS, sizeof(units), &units, nullptr) != CL_SUCCESS) {
        // hardware_concurrency may return 0 when the count is unknown; at least one thread is
        // needed because the row split divides by units.
        units = std::max(1u, std::thread::hardware_concurrency());
    }
    const int side = static_cast<int>(BilateralInputs::side);
    std::vector<float> out(static_cast<size_t>(side) * side * 4);
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (cl_uint t = 0; t < units; ++t) {
            // Each band ends where the next begins, so rows are neither skipped nor written twice
            // and the threads need no lock on out. With side 256 and 3 units the bands are 0-85,
            // 85-170 and 170-256, upper ends excluded.
            const int from = static_cast<int>(side * t / units);
            const int to = static_cast<int>(side * (t + 1) / units);
            // std::thread copies its arguments, so std::cref is what keeps the pixel vector from
            // being duplicated for every thread.
            threads.emplace_back(nativeBilateralRows, std::cref(d.pixels), std::cref(in), side, from, to, out.data());
        }
        // All threads must be joined before the output is used and before the vector goes, since
        // destroying a joinable thread terminates the program. Starting and joining them is part
        // of the measured time.
        for (std::thread& thread : threads) {
            thread.join();
        }
        benchmark::DoNotOptimize(out.data());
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
        // Handing the image back to the manager, not to OpenCL directly, is what lets a later
        // request of the same format and size be met from the cache.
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
    // Zeroed because OpenCL requires the pitches, mip levels and sample count to be 0 for a plain
    // image without host data.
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
    // Read first, because it decides the picture side and the minimum time before anything is
    // registered or built.
    const bool smoke = takeSmokeFlag(&argc, argv);
    // A few runs each, so that a busy machine evens out over both (not in a smoke run).
    if (smoke) {
        // An eighth of the side, so the bilateral pair has 64 times fewer pixels to filter.
        BilateralInputs::side = 256;
    }
    for (const auto& row :
         {std::make_pair("projection", &projection), std::make_pair("opencvRemap", &opencvRemap),
          std::make_pair("jointBilateral", &jointBilateral), std::make_pair("nativeBilateral", &nativeBilateral)}) {
        // Wall-clock time is used because the work runs on the device or on other threads, which
        // the calling thread's CPU time would not show.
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
    // The library appends the settings to a benchmark's name, so these strings must follow
    // MinTime(4.0) and UseRealTime() above; changing either means changing the names here.
    for (const auto& pair :
         {std::make_pair("projection / cv::remap",
                         std::make_pair("projection/min_time:4.000/real_time", "opencvRemap/min_time:4.000/real_time")),
          std::make_pair("joint bilateral / native loop", std::make_pair("jointBilateral/min_time:4.000/real_time",
                                                                         "nativeBilateral/min_time:4.000/real_time")),
          std::make_pair("cached image / clCreateImage",
                         std::make_pair("cachedImage/real_time", "bareImage/real_time"))}) {
        // A ratio needs both results, so a command-line filter that leaves out one of a pair ends
        // in this message. The exit code stays 0.
        if (!reporter.printRatio(pair.first, pair.second.first, pair.second.second)) {
            std::fprintf(stderr, "no ratio %s: a benchmark did not run\n", pair.first);
        }
    }
    benchmark::Shutdown();
    return 0;
}
