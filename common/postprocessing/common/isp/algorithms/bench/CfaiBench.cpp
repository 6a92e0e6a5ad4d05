// The Cfai demosaic on the OpenCL device against OpenCV's edge-aware demosaic on the host, both on
// one 4096 x 2048 mosaic: R16_FLOAT already on the device for Cfai (every frame ends with clFinish
// on the kernel queue), the same samples as 16-bit integers for cv::demosaicing. OpenCV's Bayer
// code of our phase (green-blue over red-green) is found on a coloured patch, not assumed. Beside
// the ratio, the PSNR of both against the smooth test scene that the quality test uses, over the
// whole frame and 4 pixels inside its border: the clamped edges dominate the whole-frame figure.
#include "BuiltInKernelSource.h"
#include "Context_OpenCl.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageSettings.h"
#include "ItemFactory_Default.h"
#include "Pipe.h"
#include "RatioReporter.h"
#include "ReferenceMosaic.h"
#include "Sink.h"
#include "SmokeFlag.h"
#include "Source.h"
#include "TestKernelAlgorithms.h"
#include "TestKernelCache.h"
#include "Ticket.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace IxaIsp;
using namespace IxaIspTest;

namespace {

// The mosaic's size; a smoke run (--smoke) takes an eighth of each side.
uint32_t mosaicWidth = 4096;
uint32_t mosaicHeight = 2048;
// The border the inner PSNR leaves out, in pixels.
constexpr uint32_t borderMargin = 4;

// Half-precision bits of a value in 0..1 (normal halves only; 0 for anything below).
uint16_t halfBits(double value)
{
    if (value < 6.103515625e-05) {
        return 0;
    }
    int exponent = 0;
    const double mantissa = std::frexp(value, &exponent);
    auto fraction = uint32_t((mantissa * 2.0 - 1.0) * 1024.0 + 0.5);
    if (fraction == 1024) {
        fraction = 0;
        ++exponent;
    }
    return uint16_t((uint32_t(exponent - 1 + 15) << 10) | fraction);
}

double halfValue(uint16_t bits)
{
    if (bits == 0) {
        return 0.0;
    }
    return std::ldexp(1.0 + double(bits & 0x3ffu) / 1024.0, int(bits >> 10) - 15);
}

// The mosaic as OpenCV takes it: 16-bit samples of 0..1 values.
cv::Mat toMat16(const IxaIspReference::Image& mosaic)
{
    cv::Mat mat(int(mosaic.height), int(mosaic.width), CV_16UC1);
    for (uint32_t y = 0; y < mosaic.height; ++y) {
        for (uint32_t x = 0; x < mosaic.width; ++x) {
            mat.at<uint16_t>(int(y), int(x)) = uint16_t(std::lround(mosaic.at(x, y, 0) * 65535.0));
        }
    }
    return mat;
}

// OpenCV's BGR result as an RGB reference image.
IxaIspReference::Image fromBgr16(const cv::Mat& bgr)
{
    IxaIspReference::Image rgb(uint32_t(bgr.cols), uint32_t(bgr.rows), 4, 1.0);
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3w pixel = bgr.at<cv::Vec3w>(y, x);
            for (int c = 0; c < 3; ++c) {
                rgb.at(uint32_t(x), uint32_t(y), uint32_t(c)) = pixel[2 - c] / 65535.0;
            }
        }
    }
    return rgb;
}

// The edge-aware code that turns a flat coloured patch in our phase back into its colour.
int edgeAwareCodeOfOurPhase()
{
    IxaIspReference::Image patch(16, 16, 4, 1.0);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            patch.at(x, y, 0) = 0.8;
            patch.at(x, y, 1) = 0.5;
            patch.at(x, y, 2) = 0.2;
        }
    }
    const cv::Mat mosaic = toMat16(IxaIspReference::bayerMosaic(patch));
    for (int code :
         {cv::COLOR_BayerBG2BGR_EA, cv::COLOR_BayerGB2BGR_EA, cv::COLOR_BayerRG2BGR_EA, cv::COLOR_BayerGR2BGR_EA}) {
        cv::Mat bgr;
        cv::demosaicing(mosaic, bgr, code);
        const IxaIspReference::Image rgb = fromBgr16(bgr);
        if (std::fabs(rgb.at(8, 8, 0) - 0.8) < 0.01 && std::fabs(rgb.at(8, 8, 1) - 0.5) < 0.01 &&
            std::fabs(rgb.at(8, 8, 2) - 0.2) < 0.01) {
            return code;
        }
    }
    throw std::runtime_error("no edge-aware Bayer code of OpenCV restores the coloured patch");
}

struct Setup
{
    std::shared_ptr<Handle> handle;
    std::shared_ptr<Context_OpenCl> context;
    std::shared_ptr<Pipe> pipe;
    std::shared_ptr<Image> mosaic;
    cv::Mat mosaic16;
    cv::Mat bgr;
    int code = 0;
    // Whole frame and inside the border, for each demosaic.
    struct Quality
    {
        double whole = 0.0;
        double inside = 0.0;
    };
    Quality cfaiPsnr;
    Quality openCvPsnr;
    Quality bilinearPsnr;
    std::string error;

    Setup()
    {
        try {
            handle = createHandle(createDefaultFactory());
            context = handle->getContext<Context_OpenCl>();
            // The library's own program, as the application runs it.
            const KernelSourceText source = builtInKernelSource();
            context->setPrecompiledSource(source.text, source.size);
            context->init();
            pipe = handle->createPipe("Cfai");
            std::shared_ptr<Algorithm> cfai = handle->createAlgorithm("Cfai");
            cfai->setInstanceName("Cfai");
            chainStages(*pipe, {cfai});
            code = edgeAwareCodeOfOurPhase();

            // The quality figures on the quality test's scene.
            const IxaIspReference::Image scene = IxaIspReference::smoothColourScene(128, 96);
            const IxaIspReference::Image small = IxaIspReference::bayerMosaic(scene);
            const std::vector<float> values = small.toFloats();
            std::shared_ptr<Image> out =
                frame(context->createImage(Format::packed2d(128, 96, DataType::R32_FLOAT), values.data(), 0));
            std::vector<float> rgba(size_t(128) * 96 * 4);
            out->read(rgba.data());
            cfaiPsnr = quality(IxaIspReference::Image::fromFloats(128, 96, 4, rgba), scene);
            cv::Mat smallBgr;
            cv::demosaicing(toMat16(small), smallBgr, code);
            openCvPsnr = quality(fromBgr16(smallBgr), scene);
            bilinearPsnr = quality(IxaIspReference::bilinearDemosaic(small), scene);

            // The timed mosaic: the scene at full size, one sample per site in half precision
            // for the device and the same values in 16 bits for OpenCV.
            const IxaIspReference::Image large =
                IxaIspReference::bayerMosaic(IxaIspReference::smoothColourScene(mosaicWidth, mosaicHeight));
            std::vector<uint16_t> halves(large.values.size());
            IxaIspReference::Image same(mosaicWidth, mosaicHeight, 1);
            for (size_t i = 0; i < halves.size(); ++i) {
                halves[i] = halfBits(large.values[i]);
                same.values[i] = halfValue(halves[i]);
            }
            mosaic = context->createImage(Format::packed2d(mosaicWidth, mosaicHeight, DataType::R16_FLOAT),
                                          halves.data(), 0);
            mosaic16 = toMat16(same);

            // One frame of each builds the kernels and tables and fills the image pool.
            cfaiFrame();
            openCvFrame();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }

    static Quality quality(const IxaIspReference::Image& result, const IxaIspReference::Image& scene)
    {
        return {IxaIspReference::psnr(result, scene), IxaIspReference::psnr(result, scene, borderMargin)};
    }

    std::shared_ptr<Image> frame(const std::shared_ptr<Image>& input)
    {
        auto ticket = handle->createTicket();
        ticket->setImage(input);
        ticket->setSettings(handle->createImageSettings());
        ticket->assignNewId();
        pipe->getSource(0)->push(ticket);
        pipe->run();
        auto done = pipe->getSink(0)->takeTickets();
        if (done->size() != 1 || done->front()->getImage()->getFormat().channels() != 4) {
            throw std::runtime_error("Cfai handed out no RGBA frame");
        }
        clFinish(context->getQueue(-1)());
        return done->front()->getImage();
    }

    void cfaiFrame() { frame(mosaic); }
    void openCvFrame() { cv::demosaicing(mosaic16, bgr, code); }
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

template <void (Setup::*step)()>
void run(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    for (auto _ : state) {
        (s.*step)();
    }
    // Per megapixel of the mosaic.
    state.counters["megapixels"] = double(mosaicWidth) * mosaicHeight / 1e6;
}

void cfaiDemosaic(benchmark::State& state)
{
    run<&Setup::cfaiFrame>(state);
}

void openCvEdgeAwareDemosaic(benchmark::State& state)
{
    run<&Setup::openCvFrame>(state);
}

} // namespace

// Real time: the device and OpenCV's worker threads work while the calling thread waits.
BENCHMARK(cfaiDemosaic)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(openCvEdgeAwareDemosaic)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (takeSmokeFlag(&argc, argv)) {
        mosaicWidth /= 8;
        mosaicHeight /= 8;
    }
    TestKernelCache cache("ixaisp-pocl");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double megapixels = double(mosaicWidth) * mosaicHeight / 1e6;
    const double ours = reporter.secondsPerIteration("cfaiDemosaic/real_time") / megapixels;
    const double reference = reporter.secondsPerIteration("openCvEdgeAwareDemosaic/real_time") / megapixels;
    int missing = 0;
    if (ours > 0.0 && reference > 0.0) {
        RatioReporter::printRatio("Cfai / OpenCV edge-aware per megapixel", ours / reference);
    } else {
        std::fprintf(stderr, "no ratio Cfai / OpenCV edge-aware per megapixel: a benchmark did not run\n");
        ++missing;
    }
    const Setup& s = setup();
    if (s.error.empty()) {
        const auto print = [](const char* what, const Setup::Quality& quality) {
            std::printf("PSNR %s on the smooth test mosaic: %.2f dB, %u pixels inside the border: %.2f dB\n", what,
                        quality.whole, borderMargin, quality.inside);
        };
        print("Cfai", s.cfaiPsnr);
        print("OpenCV edge-aware", s.openCvPsnr);
        print("bilinear", s.bilinearPsnr);
    } else {
        std::fprintf(stderr, "%s\n", s.error.c_str());
        ++missing;
    }
    benchmark::Shutdown();
    return missing == 0 ? 0 : 1;
}
