// The Lanczos scaler on the OpenCL device against libswscale's Lanczos on the host, both on
// 16-bit-per-channel RGBA: 3840 x 2160 halved to 1920 x 1080 and 1920 x 1080 doubled to
// 3840 x 2160. The scaler's images are RGBA16_FLOAT already on the device and every frame ends
// with clFinish on the kernel queue; sws_scale runs as many slice threads as the device has compute
// units.
#include "BuiltInKernelSource.h"
#include "Context_OpenCl.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageSettings.h"
#include "ItemFactory_Default.h"
#include "Pipe.h"
#include "TestKernelCache.h"
#include "RatioReporter.h"
#include "SettingsPool.h"
#include "Sink.h"
#include "SmokeFlag.h"
#include "Source.h"
#include "TestKernelAlgorithms.h"
#include "Ticket.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace IxaIsp;
using namespace IxaIspTest;

namespace {

// The sizes scaled between; a smoke run (--smoke) takes a quarter of each side.
uint32_t largeWidth = 3840;
uint32_t largeHeight = 2160;
uint32_t smallWidth = 1920;
uint32_t smallHeight = 1080;

// av_frame_free takes the address of a pointer and clears it. Here that is the by-value parameter,
// so the unique_ptr's own pointer is untouched and the frame is freed once.
struct FrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

struct SwsDeleter
{
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;

// A smooth gradient with some detail, the same for both sides.
uint16_t sample(uint32_t x, uint32_t y, uint32_t c, uint32_t width, uint32_t height)
{
    // The weights add up to 1 and x / width and y / height stay below 1, so the product fits in 16
    // bits. Pixel (1920, 1080), channel 0, of 3840 x 2160 gives 0.25 + 0.2 + 0.1 * 3 / 16 =
    // 0.46875, which is cut to 30719.
    const double value =
        0.5 * double(x) / width + 0.4 * double(y) / height + 0.1 * double((x * 7 + y * 3 + c) % 17) / 16;
    return uint16_t(value * 65535.0);
}

// Half-precision bits of a value in 0..1 (normal halves only; 0 for anything below).
uint16_t halfBits(double value)
{
    // This is 2^-14, the smallest normal half.
    if (value < 6.103515625e-05) {
        return 0;
    }
    int exponent = 0;
    // frexp hands out a mantissa in 0.5..1. Doubling it gives the 1.xxx form that a half stores,
    // which is why the exponent drops by one before the bias of 15 is added. For 0.75 the exponent
    // is 0 and the fraction 512, so the bits are 14 << 10 | 512 = 0x3A00.
    const double mantissa = std::frexp(value, &exponent);
    auto fraction = uint32_t((mantissa * 2.0 - 1.0) * 1024.0 + 0.5);
    // Rounding can reach 1024, which does not fit the ten fraction bits, so it is carried into the
    // exponent: 0.99999 becomes 0x3C00, exactly 1.0.
    if (fraction == 1024) {
        fraction = 0;
        ++exponent;
    }
    return uint16_t((uint32_t(exponent - 1 + 15) << 10) | fraction);
}

FramePtr makeFrame(uint32_t width, uint32_t height, bool fill)
{
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        throw std::runtime_error("av_frame_alloc failed");
    }
    // The format and both sizes have to be set first, because av_frame_get_buffer works out the
    // planes from them.
    frame->format = AV_PIX_FMT_RGBA64LE;
    frame->width = int(width);
    frame->height = int(height);
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        throw std::runtime_error("av_frame_get_buffer failed");
    }
    // Only source frames need a picture; sws_scale_frame writes the destination ones.
    if (fill) {
        for (uint32_t y = 0; y < height; ++y) {
            // Rows are found through linesize, which counts bytes and may include padding after
            // the last pixel, so width * 8 would not be a valid step.
            auto* row = reinterpret_cast<uint16_t*>(frame->data[0] + size_t(y) * size_t(frame->linesize[0]));
            for (uint32_t x = 0; x < width; ++x) {
                for (uint32_t c = 0; c < 4; ++c) {
                    row[x * 4 + c] = sample(x, y, c, width, height);
                }
            }
        }
    }
    return frame;
}

// Allocates the context, sets its options by name and only then initialises it, since
// sws_init_context builds the filters and the slice threads from the options. The context is owned
// from the start, so a throw on the way frees it.
SwsPtr makeScaler(uint32_t fromWidth, uint32_t fromHeight, uint32_t toWidth, uint32_t toHeight, int threads)
{
    SwsPtr context(sws_alloc_context());
    if (!context) {
        throw std::runtime_error("sws_alloc_context failed");
    }
    SwsContext* c = context.get();
    av_opt_set_int(c, "srcw", fromWidth, 0);
    av_opt_set_int(c, "srch", fromHeight, 0);
    av_opt_set_int(c, "src_format", AV_PIX_FMT_RGBA64LE, 0);
    av_opt_set_int(c, "dstw", toWidth, 0);
    av_opt_set_int(c, "dsth", toHeight, 0);
    av_opt_set_int(c, "dst_format", AV_PIX_FMT_RGBA64LE, 0);
    av_opt_set_int(c, "sws_flags", SWS_LANCZOS, 0);
    // A libswscale without this option would scale on a single thread, and the ratio would then
    // compare different amounts of parallel work.
    if (av_opt_set_int(c, "threads", threads, 0) < 0) {
        throw std::runtime_error("libswscale has no threads option");
    }
    if (sws_init_context(c, nullptr, nullptr) < 0) {
        throw std::runtime_error("sws_init_context failed");
    }
    return context;
}

// Everything both sides need, built once and shared by the four benchmarks, so that allocation and
// kernel building stay out of the timed loops. Members are destroyed in reverse order, which
// releases the pipes and images before the context and the handle they came from.
struct Setup
{
    std::shared_ptr<Handle> handle;
    std::shared_ptr<Context_OpenCl> context;
    std::shared_ptr<Pipe> down;
    std::shared_ptr<Pipe> up;
    std::shared_ptr<Image> large;
    std::shared_ptr<Image> small;
    FramePtr largeFrame;
    FramePtr smallFrame;
    FramePtr downFrame;
    FramePtr upFrame;
    SwsPtr swsDown;
    SwsPtr swsUp;
    // Empty when the set-up succeeded; otherwise run() skips each benchmark with this text.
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
            down = scalerPipe("ScaleDown");
            up = scalerPipe("ScaleUp");
            large = deviceImage(largeWidth, largeHeight);
            small = deviceImage(smallWidth, smallHeight);

            const auto units = context->getClDevice(-1).getInfo<CL_DEVICE_MAX_COMPUTE_UNITS>();
            largeFrame = makeFrame(largeWidth, largeHeight, true);
            smallFrame = makeFrame(smallWidth, smallHeight, true);
            // Destinations are allocated here once, and each timed sws_scale_frame call writes
            // into the same buffers. Their sizes must match the target sizes given to makeScaler
            // below.
            downFrame = makeFrame(smallWidth, smallHeight, false);
            upFrame = makeFrame(largeWidth, largeHeight, false);
            swsDown = makeScaler(largeWidth, largeHeight, smallWidth, smallHeight, int(units));
            swsUp = makeScaler(smallWidth, smallHeight, largeWidth, largeHeight, int(units));

            // One frame of each builds the kernels, the lookup tables and fills the image pool.
            scaleDown();
            scaleUp();
            swsScaleDown();
            swsScaleUp();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }

    // The name serves both the pipe and the scaler instance, and frame() files the settings under
    // it, so scaleDown() and scaleUp() must pass the same string as the constructor. With a pipe
    // for each direction, a scaler instance meets just one pair of sizes.
    std::shared_ptr<Pipe> scalerPipe(const std::string& name)
    {
        std::shared_ptr<Pipe> pipe = handle->createPipe(name);
        std::shared_ptr<Algorithm> scaler = handle->createAlgorithm("Scaler");
        scaler->setInstanceName(name);
        chainStages(*pipe, {scaler});
        return pipe;
    }

    std::shared_ptr<Image> deviceImage(uint32_t width, uint32_t height)
    {
        std::vector<uint16_t> pixels(size_t(width) * height * 4);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                for (uint32_t c = 0; c < 4; ++c) {
                    // Starts from the 16-bit sample rather than the exact value, so both sides
                    // scale the same picture up to the rounding of a half: 30719 / 65535 becomes
                    // 0x3780, which is 0.46875.
                    pixels[(size_t(y) * width + x) * 4 + c] = halfBits(sample(x, y, c, width, height) / 65535.0);
                }
            }
        }
        return context->createImage(Format::packed2d(width, height, DataType::RGBA16_FLOAT), pixels.data(), 0);
    }

    // Sends one image through the pipe and waits for the device. The wanted size travels in the
    // settings pool rather than in the pipe, so the settings and the ticket are made anew for each
    // frame and their cost is part of the measured time.
    void frame(Pipe& pipe, const std::string& name, const std::shared_ptr<Image>& input, uint32_t width,
               uint32_t height)
    {
        std::shared_ptr<ImageSettings> settings = handle->createImageSettings();
        std::shared_ptr<SettingsPool> pool = handle->createSettingsPool();
        pool->set("outputWidth", int(width));
        pool->set("outputHeight", int(height));
        pool->set("useLanczos", true);
        settings->setAlgorithmSettings(name, pool);
        auto ticket = handle->createTicket();
        ticket->setImage(input);
        ticket->setSettings(settings);
        ticket->assignNewId();
        pipe.getSource(0)->push(ticket);
        pipe.run();
        auto done = pipe.getSink(0)->takeTickets();
        // The sink is emptied on every frame, so a count of one speaks for this frame alone.
        if (done->size() != 1 || done->front()->getImage()->getWidth() != width) {
            throw std::runtime_error("the scaler handed out no frame of the asked size");
        }
        // Enqueued kernels may still be running when run() returns; without this wait the loop
        // would time little more than the enqueuing.
        clFinish(context->getQueue(-1)());
    }

    void scaleDown() { frame(*down, "ScaleDown", large, smallWidth, smallHeight); }
    void scaleUp() { frame(*up, "ScaleUp", small, largeWidth, largeHeight); }

    void swsScaleDown()
    {
        // The destination comes before the source in this call.
        if (sws_scale_frame(swsDown.get(), downFrame.get(), largeFrame.get()) < 0) {
            throw std::runtime_error("sws_scale_frame failed");
        }
    }
    void swsScaleUp()
    {
        if (sws_scale_frame(swsUp.get(), upFrame.get(), smallFrame.get()) < 0) {
            throw std::runtime_error("sws_scale_frame failed");
        }
    }
};

// The static is built on the first call, which comes from a benchmark and so after main has
// settled the sizes. Later calls, including the repeated ones the library makes to find an
// iteration count, get the same instance.
Setup& setup()
{
    static Setup instance;
    return instance;
}

// The step is a template argument, so one loop serves all four benchmarks and both sides carry the
// same loop overhead.
template <void (Setup::*step)()>
void run(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    // Timing starts with this loop, so the set-up done by the first setup() call is not counted.
    for (auto _ : state) {
        (s.*step)();
    }
}

void scalerLanczosDown(benchmark::State& state)
{
    run<&Setup::scaleDown>(state);
}

void swsScaleLanczosDown(benchmark::State& state)
{
    run<&Setup::swsScaleDown>(state);
}

void scalerLanczosUp(benchmark::State& state)
{
    run<&Setup::scaleUp>(state);
}

void swsScaleLanczosUp(benchmark::State& state)
{
    run<&Setup::swsScaleUp>(state);
}

} // namespace

// Real time: the device and the slice threads work while the calling thread waits.
BENCHMARK(scalerLanczosDown)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(swsScaleLanczosDown)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(scalerLanczosUp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(swsScaleLanczosUp)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The sizes must shrink before any benchmark runs, because setup() reads them once for its
    // images, frames and contexts. A smoke run scales between 960 x 540 and 480 x 270.
    if (takeSmokeFlag(&argc, argv)) {
        largeWidth /= 4;
        largeHeight /= 4;
        smallWidth /= 4;
        smallHeight /= 4;
    }
    TestKernelCache cache("ixaisp-pocl");
    benchmark::Initialize(&argc, argv);
    // The library's steps are spelled out here because two ratios are taken from the results of
    // one run.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    int missing = 0;
    // The names must match the registered functions plus the suffix that UseRealTime() adds;
    // otherwise the results are not found.
    if (!reporter.printRatio("Scaler Lanczos down / sws_scale", "scalerLanczosDown/real_time",
                             "swsScaleLanczosDown/real_time")) {
        std::fprintf(stderr, "no ratio Scaler Lanczos down / sws_scale: a benchmark did not run\n");
        ++missing;
    }
    if (!reporter.printRatio("Scaler Lanczos up / sws_scale", "scalerLanczosUp/real_time",
                             "swsScaleLanczosUp/real_time")) {
        std::fprintf(stderr, "no ratio Scaler Lanczos up / sws_scale: a benchmark did not run\n");
        ++missing;
    }
    benchmark::Shutdown();
    // Both ratios are tried before the exit status is chosen, so a skipped or filtered-out
    // benchmark fails the run without hiding the other ratio.
    return missing == 0 ? 0 : 1;
}
