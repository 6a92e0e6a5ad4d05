// The multi-band blend of one radial seam band (275 x 1980, four levels) on the OpenCL device,
// beside OpenCV's MultiBandBlender with four bands on the same two sources and the same split
// into halves. Each side gets the sources in the form it works on (half-float images, 16-bit
// signed mats) made before timing; the timed work is the blend into the panorama.
#include "BandPyramid.h"
#include "GPUArray.h"
#include "GaussianBlur.h"
#include "Kernels.h"
#include "TestKernelCache.h"
#include "RatioReporter.h"
#include "ResourceManager.h"
#include "SmokeFlag.h"
#include "SphericalStereoPanorama.h"
#include "StitcherParameters.h"

#include <QCoreApplication>
#include <QtCore/qfloat16.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <opencv2/stitching/detail/blenders.hpp>
#include <vector>

namespace {

// The width is odd, so the two halves of the split differ by one column: 137 and 138.
constexpr int kBandWidth = 275;
constexpr int kBandHeight = 1980;
constexpr float kBlurRadius = 16.0f;

// Two different smooth textures with some fine detail, values in [0, 1].
float sourceValue(int source, int x, int y, int channel)
{
    // A pure function of its arguments, which is what gives both blenders the same picture. The
    // factor source + 1 changes the frequencies as well as the phase, so the two sources are not
    // shifted copies of each other.
    const float phase = 0.7f * static_cast<float>(source + 1) + 0.3f * static_cast<float>(channel);
    const float coarse = 0.5f + 0.3f * std::sin(0.013f * x * (source + 1) + 0.007f * y + phase);
    const float fine = 0.1f * std::sin(0.9f * x + 1.3f * y * (source + 1) + phase);
    // The sum already stays within 0.5 - 0.3 - 0.1 = 0.1 and 0.9; the clamp keeps the promised
    // range if the amplitudes are raised.
    return std::fmin(1.0f, std::fmax(0.0f, coarse + fine));
}

// The OpenCL side's set-up, made once per process and kept out of the timing. The constructor
// returns early when there is no device, which leaves kernels null, so callers must check ready()
// before they touch the panorama or the destination.
struct Device
{
    static Device& instance()
    {
        // Built on the first call, which comes from inside a running benchmark and so after main
        // has set up the kernel cache and the application object.
        static Device device;
        return device;
    }
    bool ready() const { return kernels != nullptr; }

    cl_context context = nullptr;
    GPUArray array;
    Kernels* kernels = nullptr;
    StitcherParameters parameters;
    // Declared after array and parameters, so it is destroyed before them; it was given pointers
    // to both the kernels and the parameters.
    std::unique_ptr<SphericalStereoPanorama> panorama;
    cl_mem destination = nullptr;

private:
    Device()
    {
        cl_platform_id platform = nullptr;
        cl_device_id id = nullptr;
        // Takes the first device of any type on the first platform. The second call needs the
        // platform the first one finds, and the short circuit skips it when there is none.
        if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
            clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &id, nullptr) != CL_SUCCESS) {
            return;
        }
        context = clCreateContext(nullptr, 1, &id, nullptr, nullptr, nullptr);
        // Must be set before initialize() gets the parameters; the default allows 6 devices, and
        // only kernels[0] is used here.
        parameters.maxgpus = 1;
        array.initialize(context, &parameters);
        if (array.kernels.isEmpty()) {
            return;
        }
        kernels = array.kernels[0];
        // The panorama makes the band's images as a render does; the sources are written into them.
        panorama = std::make_unique<SphericalStereoPanorama>();
        panorama->initialize(nullptr, kernels, &parameters);
        // Has to come before the loop, which writes into the blendSourceA and blendSourceB of this
        // panorama.
        panorama->prepareAdaptiveBlending(kBandWidth, kBandHeight, 1);
        for (int source = 0; source < 2; ++source) {
            std::vector<qfloat16> pixels(static_cast<size_t>(kBandWidth) * kBandHeight * 4);
            for (int y = 0; y < kBandHeight; ++y) {
                for (int x = 0; x < kBandWidth; ++x) {
                    for (int c = 0; c < 4; ++c) {
                        // Rows are packed without padding, four halves to a pixel: pixel (2, 1)
                        // starts at (1 * 275 + 2) * 4 = 1108. The fourth channel is 1 throughout,
                        // so both sources are opaque.
                        pixels[(static_cast<size_t>(y) * kBandWidth + x) * 4 + c] =
                            qfloat16(c == 3 ? 1.0f : sourceValue(source, x, y, c));
                    }
                }
            }
            const size_t origin[3] = {0, 0, 0};
            const size_t region[3] = {kBandWidth, kBandHeight, 1};
            // The blocking write is needed because pixels dies at the end of this pass of the
            // loop. The zero pitches tell OpenCL that the rows are tightly packed.
            clEnqueueWriteImage(kernels->hostQueue, source == 0 ? panorama->blendSourceA : panorama->blendSourceB,
                                CL_TRUE, origin, region, 0, 0, pixels.data(), 0, nullptr, nullptr);
        }
        const cl_image_format format = SphericalStereoPanorama::rgbaHalf;
        destination =
            ResourceManager::createImage2D(context, CL_MEM_READ_WRITE, &format, parameters.panoramaOutputWidth,
                                           parameters.panoramaOutputHeight, 0, nullptr, nullptr, "bench panorama");
    }
};

// Times the blend in images that already exist, so allocation and upload of the sources stay out
// of the figure.
void bandPyramid(benchmark::State& state)
{
    Device& d = Device::instance();
    if (!d.ready()) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    SphericalStereoPanorama& p = *d.panorama;
    const BandPyramid::Levels levels{p.levelImagesA, p.levelImagesB, p.levelImagesScratch, p.levelMasks, p.levelCount};
    GaussianBlur blur;
    const auto run = [&] {
        BandPyramid::blend(*d.kernels, blur, levels, p.blendSourceA, p.blendSourceB, kBandWidth, kBandHeight,
                           kBandWidth, kBandHeight, kBlurRadius, false, d.destination, 1000, 0);
        // Enqueued work may still be running when the calls return; without this wait the loop
        // would time little more than the submission.
        d.kernels->finish();
    };
    run(); // the first launches compile the kernels
    for (auto _ : state) {
        run();
    }
    state.counters["levels"] = p.levelCount;
}

// Needs no OpenCL device, as it builds its sources from sourceValue() on its own and can run where
// the other benchmark is skipped.
void opencvMultiBandBlender(benchmark::State& state)
{
    cv::Mat sources[2];
    cv::Mat masks[2];
    for (int source = 0; source < 2; ++source) {
        sources[source].create(kBandHeight, kBandWidth, CV_16SC3);
        masks[source] = cv::Mat::zeros(kBandHeight, kBandWidth, CV_8U);
        for (int y = 0; y < kBandHeight; ++y) {
            for (int x = 0; x < kBandWidth; ++x) {
                cv::Vec3s& pixel = sources[source].at<cv::Vec3s>(y, x);
                for (int c = 0; c < 3; ++c) {
                    // Scales 0..1 to 0..255 and rounds to the nearest integer, so 0.5 becomes
                    // 127.5 and then 128. There is no alpha here: the masks say which pixels
                    // count.
                    pixel[c] = static_cast<short>(std::lround(255.0f * sourceValue(source, x, y, c)));
                }
            }
        }
        // Source A owns the left half, B the right one, as the band's step mask splits them.
        const cv::Rect half = source == 0 ? cv::Rect(0, 0, kBandWidth / 2, kBandHeight)
                                          : cv::Rect(kBandWidth / 2, 0, kBandWidth - kBandWidth / 2, kBandHeight);
        // The half is a view into the mask's own pixels, so this fills the mask itself. A covers
        // columns 0 to 136 and B columns 137 to 274, with neither gap nor overlap.
        masks[source](half).setTo(255);
    }
    cv::Mat result;
    cv::Mat resultMask;
    for (auto _ : state) {
        // A fresh blender for each pass, because blend() uses up the pyramids that prepare() and
        // feed() build. Their construction is therefore part of the time measured on this side.
        cv::detail::MultiBandBlender blender(false, 4, CV_32F);
        blender.prepare(cv::Rect(0, 0, kBandWidth, kBandHeight));
        blender.feed(sources[0], masks[0], cv::Point(0, 0));
        blender.feed(sources[1], masks[1], cv::Point(0, 0));
        blender.blend(result, resultMask);
        benchmark::DoNotOptimize(result.data);
    }
}

} // namespace

// The smoke flag is taken out of the arguments first, so that the benchmark library does not meet
// an option it does not know. Registration must come before the run.
int main(int argc, char** argv)
{
    const bool smoke = takeSmokeFlag(&argc, argv);
    for (const auto& row : {std::make_pair("bandPyramid", &bandPyramid),
                            std::make_pair("opencvMultiBandBlender", &opencvMultiBandBlender)}) {
        // Real time, because the device's work may run on the driver's own threads, which the
        // calling thread's CPU time would miss.
        benchmark::internal::Benchmark* b =
            benchmark::RegisterBenchmark(row.first, row.second)->Unit(benchmark::kMillisecond)->UseRealTime();
        if (!smoke) {
            // The minimum time becomes part of the benchmark's name, as min_time:2.000, and the
            // names given to the ratio below must match it to the letter.
            b->MinTime(2.0);
        }
    }
    TestKernelCache cache("stitcher-blend-bench-pocl");
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    return RatioReporter::runAndPrintRatio(&argc, argv, "multiband / MultiBandBlender",
                                           "bandPyramid/min_time:2.000/real_time",
                                           "opencvMultiBandBlender/min_time:2.000/real_time");
}
