// The panorama's direct band stitch of four cameras into both eyes, and its rotation of both
// eyes, on the OpenCL device; each beside cv::remap doing the same resampling on the host with
// its maps precomputed by the host lens model (a user's plain way of the same job).
#include "Datastorage.h"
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

// Four benchmarks share one lazily built Setup, which holds the OpenCL context, the panorama and
// the synthetic camera pictures. The device rows launch a kernel and wait for it inside the timed
// loop. The host rows build their remap maps before the loop, so only the resampling is timed.
// main registers the rows, runs them through a RatioReporter and then looks the results up by name
// to print device against host.
constexpr int kCameras = 4;
constexpr size_t kCamera = 2048;
constexpr size_t kWidth = 3960;
constexpr size_t kHeight = 1980;
// Degrees. The same values go into the store for the device and into RadialRemapReference for the
// host, so both sides see one camera layout.
const float kYaws[kCameras] = {-90, -30, 30, 90};
const cl_image_format kFloat{CL_RGBA, CL_FLOAT};

// The device with a panorama at the live size bound to it, four camera images and both eyes.
struct Setup
{
    static Setup& instance()
    {
        // Built on the first call, which happens inside the first benchmark to run, so after main
        // has created the kernel cache and the application object.
        static Setup setup;
        return setup;
    }
    // Check this before kernels(), which takes element 0 of the list without looking whether it
    // exists.
    bool ready() const { return !array.kernels.isEmpty(); }
    Kernels& kernels() { return *array.kernels[0]; }

    cl_context context = nullptr;
    GPUArray array;
    StitcherParameters parameters;
    std::unique_ptr<Datastorage> store;
    SphericalStereoPanorama panorama;
    std::vector<float> pixels[kCameras];
    cl_mem cameras[kCameras] = {};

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
        array.initialize(context, &parameters);
        store = std::make_unique<Datastorage>(&parameters);
        for (int i = 0; i < kCameras; ++i) {
            store->setValue(QStringLiteral("d%1").arg(i + 1), 1980.0f);
            store->setCameraParameters(i, kYaws[i], 0, 0, 1024, 1024, 0, 0, 0, 195, 590.909119, 590.909119, 0.02359665,
                                       -0.0103246104, 0.00191163598, -0.000130800006);
            // Four floats per pixel: 2048 x 2048 x 4 is 16,777,216 floats, or 64 MiB for each
            // camera.
            pixels[i].resize(kCamera * kCamera * 4);
            for (size_t p = 0; p < pixels[i].size(); ++p) {
                // A repeatable pattern from 0 to 0.999 that needs no picture files. Camera i holds
                // camera 0's sequence shifted by i floats: element 0 is 0 for camera 0 and 0.761
                // for camera 1.
                pixels[i][p] = static_cast<float>(((p + i) * 2654435761u) % 1000) / 1000.0f;
            }
            // The device image gets its own copy at creation. The vector must still be kept,
            // because the host reference wraps it in a cv::Mat without copying.
            cameras[i] = ResourceManager::createImage2D(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &kFloat,
                                                        kCamera, kCamera, 0, pixels[i].data(), nullptr, "bench camera");
        }
        panorama.initialize(store.get(), &kernels(), &parameters);
        // Only the eyes: the view images and warp buffers of a full render are not used here.
        const cl_image_format half = SphericalStereoPanorama::rgbaHalf;
        panorama.leftEye = ResourceManager::createImage2D(context, CL_MEM_READ_WRITE, &half, kWidth, kHeight, 0,
                                                          nullptr, nullptr, "bench left eye");
        panorama.rightEye = ResourceManager::createImage2D(context, CL_MEM_READ_WRITE, &half, kWidth, kHeight, 0,
                                                           nullptr, nullptr, "bench right eye");
    }
};

void directStitch(benchmark::State& state)
{
    Setup& s = Setup::instance();
    if (!s.ready()) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    // finish() makes each pass wait for the device; without it the loop could time little more
    // than the queuing of commands.
    const auto run = [&] {
        s.panorama.stitchDirect(true, true, s.cameras[0], s.cameras[1], s.cameras[2], s.cameras[3]);
        s.kernels().finish();
    };
    run(); // the first launch compiles the kernel
    for (auto _ : state) {
        run();
    }
}

// The same pieces by cv::remap: each eye's columns cut at its seam centres, each piece resampled
// from its camera through a map of the lens model.
void opencvDirectStitch(benchmark::State& state)
{
    Setup& s = Setup::instance();
    // Seam angles in degrees, read in pairs. At 3960 columns for 360 degrees there are 11 columns
    // to a degree, so a pair at -75 and -45 has its centre at column 1320.
    const QVector<float>* const angles[2] = {&s.parameters.leftAngles, &s.parameters.rightAngles};
    // The constructor projects every pixel of both eyes through the lens model, which is slow, so
    // it has to stay outside the timed loop.
    RadialRemapReference reference(*s.store, angles, kYaws, kWidth, kHeight, s.pixels, kCamera);
    for (auto _ : state) {
        reference.run();
    }
}

void rotation(benchmark::State& state)
{
    Setup& s = Setup::instance();
    if (!s.ready()) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    // These must match the 20, 10, 5 in opencvRotation, or the two rows would time different
    // rotations. They stay set in the shared Setup afterwards.
    s.parameters.yaw = 20.0f;
    s.parameters.pitch = 10.0f;
    s.parameters.roll = 5.0f;
    const auto run = [&] {
        s.panorama.rotateSphericalPanorama();
        s.kernels().finish();
    };
    // An untimed pass, so that first-launch costs stay out of the measurement.
    run();
    for (auto _ : state) {
        run();
    }
}

void opencvRotation(benchmark::State& state)
{
    // One pair of maps serves both eyes, since both are turned by the same rotation.
    cv::Mat mapX(kHeight, kWidth, CV_32FC1);
    cv::Mat mapY(kHeight, kWidth, CV_32FC1);
    const RotationQuaternion q = Kernels::rotationQuaternion(20, 10, 5);
    for (size_t row = 0; row < kHeight; ++row) {
        for (size_t c = 0; c < kWidth; ++c) {
            float d[3];
            float v[3];
            // cv::remap needs a source position for each target pixel, so the walk goes over the
            // output: pixel to direction, direction turned by q, then back to a pixel position in
            // the unrotated panorama.
            panoramaDirection(c, row, kWidth, kHeight, 0, d);
            rotateByQuaternion(q, d[0], d[1], d[2], v);
            float x = 0;
            float y = 0;
            panoramaPosition(v, kWidth, kHeight, 0, &x, &y);
            mapX.at<float>(row, c) = x;
            mapY.at<float>(row, c) = y;
        }
    }
    std::vector<float> pixels(kWidth * kHeight * 4);
    for (size_t p = 0; p < pixels.size(); ++p) {
        pixels[p] = static_cast<float>((p * 2654435761u) % 1000) / 1000.0f;
    }
    // Both headers point at the one buffer and copy nothing, so pixels must outlive the loop;
    // remap only reads from it.
    const cv::Mat eyes[2] = {cv::Mat(kHeight, kWidth, CV_32FC4, pixels.data()),
                             cv::Mat(kHeight, kWidth, CV_32FC4, pixels.data())};
    // Allocated up front with the size and type remap produces, so it reuses them and no
    // allocation is timed.
    cv::Mat rotated[2] = {cv::Mat(kHeight, kWidth, CV_32FC4), cv::Mat(kHeight, kWidth, CV_32FC4)};
    for (auto _ : state) {
        for (int eye = 0; eye < 2; ++eye) {
            // Yaw is periodic, so a sample across the right edge continues at the left: x = 3959.5
            // blends columns 3959 and 0.
            cv::remap(eyes[eye], rotated[eye], mapX, mapY, cv::INTER_LINEAR, cv::BORDER_WRAP);
            benchmark::DoNotOptimize(rotated[eye].data);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool smoke = takeSmokeFlag(&argc, argv);
    // A few runs each, so that a busy machine evens out over both (not in a smoke run).
    for (const auto& row :
         {std::make_pair("directStitch", &directStitch), std::make_pair("opencvDirectStitch", &opencvDirectStitch),
          std::make_pair("rotation", &rotation), std::make_pair("opencvRotation", &opencvRotation)}) {
        // Wall-clock time is what counts here, because the work runs on the OpenCL device or on
        // OpenCV's worker threads and the calling thread's CPU time would miss much of it.
        benchmark::internal::Benchmark* b =
            benchmark::RegisterBenchmark(row.first, row.second)->Unit(benchmark::kMillisecond)->UseRealTime();
        if (!smoke) {
            b->MinTime(4.0);
        }
    }
    TestKernelCache cache("stitcher-panorama-bench-pocl");
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Google Benchmark appends this to a row's name because of MinTime(4.0) and UseRealTime().
    // Change either setting and this text has to follow, or the lookup by name finds nothing.
    const char* const suffix = "/min_time:4.000/real_time";
    const struct
    {
        const char* what;
        const char* ours;
        const char* reference;
    } comparisons[] = {
        {"direct band stitch / cv::remap", "directStitch", "opencvDirectStitch"},
        {"panorama rotation / cv::remap", "rotation", "opencvRotation"},
    };
    for (const auto& c : comparisons) {
        // A row that was skipped or filtered out costs only a line on stderr; the exit status
        // stays 0.
        if (!reporter.printRatio(c.what, std::string(c.ours) + suffix, std::string(c.reference) + suffix)) {
            std::fprintf(stderr, "no ratio %s: a benchmark did not run\n", c.what);
        }
    }
    benchmark::Shutdown();
    return 0;
}
