// The raw-to-Bayer and post-stitch modes on one frame, host bytes to host bytes, through the ISP
// wrapper on PoCL: a 1920 x 1080 four-plane raw frame into its 3840 x 2160 denoised and corrected
// mosaic, against a plain host loop doing the same on the same cores; and a 1920 x 1080 RGB picture
// sharpened on its HSV value channel, against OpenCV's HSV conversions and an unsharp mask.
#include "Dimensions.h"
#include "DimensionsFactory.h"
#include "InputKind.h"
#include "PipeBenchRun.h"
#include "SmokeFlag.h"
#include "TestKernelCache.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The frame's size; a smoke run (--smoke) takes a quarter of each side.
int Width = 1920;
int Height = 1080;

// 10-bit codes of a smooth picture, four planes of 16-bit samples.
const std::vector<uint16_t>& rawPlanes()
{
    static const std::vector<uint16_t> planes = smoothRawPlanes(Width, Height, 4);
    return planes;
}

// A 16-bit RGB picture with edges, packed.
const std::vector<uint16_t>& rgbPicture()
{
    static const std::vector<uint16_t> picture = [] {
        std::vector<uint16_t> samples(size_t(Width) * Height * 3);
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const double bar = (x / 40) % 3 == 0 ? 0.2 : 0.0;
                    samples[(size_t(y) * Width + x) * 3 + c] =
                        uint16_t(65535.0 * (0.35 + bar + 0.3 * (0.5 + 0.5 * std::sin(0.004 * x + 0.007 * y + c))));
                }
            }
        }
        return samples;
    }();
    return picture;
}

void rawToBayer(benchmark::State& state)
{
    if (PipeBenchRun::record() == nullptr) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    DimensionsFactory factory(2 * Width, 2 * Height, 10);
    PipeBenchRun run;
    run.ticket.inputKind = InputKind::MovPreview;
    if (!run.open("RawToBayer", factory.get(2, 1, 0, 10), factory.get(8, 1, 0, 10))) {
        state.SkipWithError("the pipe could not be made");
        return;
    }
    const std::vector<uint16_t>& raw = rawPlanes();
    run.run(state, raw.data(), raw.size() * sizeof(uint16_t), "the pipe could not run");
}

// The same job by hand, on as many threads as OpenCV runs (the device's cores): the pipe's
// default temporal denoising of the live kinds (each cell the weighted mean of itself and the same
// cell of the nine frames before it, a frame weighing exp(-d^2 / (2 sigma^2)) for a difference d in
// 1/1023 steps, sigma 10), then each sample through the inverse-encoding table and the per-column
// gain and offset, the four planes interleaved into the mosaic, the words written in the host's
// order. The frames before are the same picture, as they are for the pipe.
void hostRawToBayer(benchmark::State& state)
{
    const std::vector<uint16_t>& raw = rawPlanes();
    constexpr int History = 10;
    constexpr float Sigma = 10.0f;
    std::vector<float> table(1025);
    std::vector<float> weights(1025);
    for (int i = 0; i < 1024; ++i) {
        table[size_t(i)] = float(i) / 1023.0f;
        weights[size_t(i)] = std::exp(-float(i * i) / (2.0f * Sigma * Sigma));
    }
    table[1024] = table[1023];
    weights[1024] = weights[1023];
    // Linear between entries, as the device's filtered table reads are.
    const auto lookup = [](const std::vector<float>& entries, float at) {
        const float position = std::clamp(at, 0.0f, 1023.0f);
        const auto below = size_t(position);
        const float fraction = position - float(below);
        return entries[below] + (entries[below + 1] - entries[below]) * fraction;
    };
    std::vector<const uint16_t*> frames(History, raw.data());
    std::vector<float> gain(Width, 1.0f);
    std::vector<float> offset(Width, 0.0f);
    std::vector<uint16_t> mosaic(size_t(4) * Width * Height);
    const size_t plane = size_t(Width) * Height;
    const float step = 1.0f / 1023.0f;
    for (auto _ : state) {
        cv::parallel_for_(cv::Range(0, Height), [&](const cv::Range& rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                for (int x = 0; x < Width; ++x) {
                    const size_t at = size_t(y) * Width + x;
                    float reference[4];
                    float sum[4];
                    for (int p = 0; p < 4; ++p) {
                        reference[p] = float(frames[0][p * plane + at]) * step;
                        sum[p] = reference[p];
                    }
                    float total = 1.0f;
                    for (int k = 1; k < History; ++k) {
                        float target[4];
                        float difference = 0.0f;
                        for (int p = 0; p < 4; ++p) {
                            target[p] = float(frames[size_t(k)][p * plane + at]) * step;
                            difference += std::fabs(reference[p] - target[p]);
                        }
                        const float weight = lookup(weights, difference * 0.25f * 1023.0f);
                        for (int p = 0; p < 4; ++p) {
                            sum[p] += weight * target[p];
                        }
                        total += weight;
                    }
                    // Plane p's sample goes to row 2y + (p < 2 ? 1 : 0), column 2x + p % 2.
                    for (int p = 0; p < 4; ++p) {
                        const float linear = lookup(table, sum[p] / total * 1023.0f);
                        const float corrected = std::clamp(linear * gain[size_t(x)] + offset[size_t(x)], 0.0f, 1.0f);
                        mosaic[size_t(2 * y + (p < 2 ? 1 : 0)) * 2 * Width + 2 * size_t(x) + size_t(p % 2)] =
                            uint16_t(corrected * 1023.0f + 0.5f);
                    }
                }
            }
        });
        benchmark::DoNotOptimize(mosaic.data());
    }
}

void postStitch(benchmark::State& state)
{
    if (PipeBenchRun::record() == nullptr) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    DimensionsFactory factory(Width, Height, 10);
    PipeBenchRun run;
    run.ticket.inputKind = InputKind::MovPreview;
    if (!run.open("PostStitch", factory.get(4, 1, 0, 16), rgbaBuffer(Width, Height))) {
        state.SkipWithError("the pipe could not be made");
        return;
    }
    const std::vector<uint16_t>& picture = rgbPicture();
    run.run(state, picture.data(), picture.size() * sizeof(uint16_t), "the pipe could not run");
}

// OpenCV: 16-bit RGB to float HSV, an unsharp mask of the value channel, back to RGB, RGBA8 out.
void openCvPostStitch(benchmark::State& state)
{
    const cv::Mat picture(Height, Width, CV_16UC3, const_cast<uint16_t*>(rgbPicture().data()));
    cv::Mat rgb;
    cv::Mat hsv;
    cv::Mat blurred;
    cv::Mat back;
    cv::Mat eight;
    cv::Mat rgba;
    std::vector<cv::Mat> channels;
    for (auto _ : state) {
        picture.convertTo(rgb, CV_32F, 1.0 / 65535.0);
        cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV);
        cv::split(hsv, channels);
        cv::GaussianBlur(channels[2], blurred, cv::Size(5, 5), 1.0);
        cv::addWeighted(channels[2], 1.625, blurred, -0.625, 0.0, channels[2]);
        cv::merge(channels, hsv);
        cv::cvtColor(hsv, back, cv::COLOR_HSV2RGB);
        back.convertTo(eight, CV_8U, 255.0);
        cv::cvtColor(eight, rgba, cv::COLOR_RGB2RGBA);
        benchmark::DoNotOptimize(rgba.data);
    }
}

BENCHMARK(rawToBayer)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(hostRawToBayer)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(postStitch)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(openCvPostStitch)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (takeSmokeFlag(&argc, argv)) {
        Width /= 4;
        Height /= 4;
    }
    QCoreApplication app(argc, argv);
    TestKernelCache cache("bayer-rgb-bench-pocl");
    return runAndPrintRatios(&argc, argv,
                             {{"raw-to-Bayer / host loop", "rawToBayer/real_time", "hostRawToBayer/real_time"},
                              {"post-stitch / OpenCV", "postStitch/real_time", "openCvPostStitch/real_time"}});
}
