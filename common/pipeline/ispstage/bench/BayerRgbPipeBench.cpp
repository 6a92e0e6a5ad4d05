// The raw-to-Bayer and post-stitch modes on one frame, host bytes to host bytes, through the ISP
// wrapper on PoCL: a 1920 x 1080 four-plane raw frame into its 3840 x 2160 denoised and corrected
// mosaic, against a plain host loop doing the same on the same cores; and a 1920 x 1080 RGB picture
// sharpened on its HSV value channel, against OpenCV doing the same sharpening.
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

// Full weight from low to high, falling linearly to 0 over the margins beyond them.
float trapezoid(float value, float low, float high, float margin)
{
    const float deadLow = std::clamp(low - margin, 0.0f, 1.0f);
    const float deadHigh = std::clamp(high + margin, 0.0f, 1.0f);
    if (value > deadHigh) {
        return 0.0f;
    }
    if (value > high) {
        return (deadHigh - value) / (deadHigh - high);
    }
    if (value >= low) {
        return 1.0f;
    }
    return value > deadLow ? (value - deadLow) / (low - deadLow) : 0.0f;
}

// OpenCV doing the pipe's sharpening with its defaults (gain 0.625, filter blend 0.5, suppression
// 15): 16-bit RGB to float HSV; the value blurred by the blend of the 3 x 3 and 5 x 5 blurs and
// the blur's Laplacian by the blend of the 3 x 3 and 5 x 5 Laplacians (each blend one 5 x 5
// kernel), the Laplacian smoothed by a 9 x 9 Gaussian of sigma 2.1; the unsharp mask weighted per
// pixel by the smoothed Laplacian and the value and limited, on OpenCV's threads; back to RGB,
// RGBA8 out.
void openCvPostStitch(benchmark::State& state)
{
    const cv::Mat picture(Height, Width, CV_16UC3, const_cast<uint16_t*>(rgbPicture().data()));
    const float radius = 0.5f;
    const float amount = 0.625f;
    const float v = 5.0f / 65.0f;
    const float laplacianLow = 0.0f;
    const float laplacianHigh = 0.06f;
    const float lumaLow = 0.025f;
    const float lumaHigh = 0.55f - 0.1f * v;
    const float multiplier = 50.0f - 40.0f * v;
    const float offset = 0.025f - 0.1f * v;
    const float maxDeltaLow = 0.015f * (1.0f + 0.025f * amount);
    const float maxDeltaHigh = 0.04f * (1.0f + 0.025f * amount);
    const float blur3[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    const float blur5[25] = {2, 4, 5, 4, 2, 4, 9, 12, 9, 4, 5, 12, 15, 12, 5, 4, 9, 12, 9, 4, 2, 4, 5, 4, 2};
    const float laplacian3[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    const float laplacian5[25] = {-4, -1, 0,  -1, -4, -1, 2,  3,  2,  -1, 0,  3, 4,
                                  3,  0,  -1, 2,  3,  2,  -1, -4, -1, 0,  -1, -4};
    cv::Mat blurKernel(5, 5, CV_32F);
    cv::Mat laplacianKernel(5, 5, CV_32F);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool inner = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            const float b3 = inner ? blur3[(y - 1) * 3 + x - 1] / 16.0f : 0.0f;
            const float l3 = inner ? laplacian3[(y - 1) * 3 + x - 1] : 0.0f;
            blurKernel.at<float>(y, x) = b3 + (blur5[y * 5 + x] / 159.0f - b3) * radius;
            laplacianKernel.at<float>(y, x) = l3 + (laplacian5[y * 5 + x] - l3) * radius;
        }
    }
    cv::Mat rgb;
    cv::Mat hsv;
    cv::Mat blurred;
    cv::Mat laplacian;
    cv::Mat smoothed;
    cv::Mat back;
    cv::Mat eight;
    cv::Mat rgba;
    std::vector<cv::Mat> channels;
    for (auto _ : state) {
        picture.convertTo(rgb, CV_32F, 1.0 / 65535.0);
        cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV);
        cv::split(hsv, channels);
        cv::Mat& value = channels[2];
        cv::filter2D(value, blurred, CV_32F, blurKernel, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
        cv::filter2D(blurred, laplacian, CV_32F, laplacianKernel, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
        cv::min(cv::max(laplacian, 0.0), 1.0, laplacian);
        cv::GaussianBlur(laplacian, smoothed, cv::Size(9, 9), 2.1, 2.1, cv::BORDER_REPLICATE);
        cv::parallel_for_(cv::Range(0, Height), [&](const cv::Range& rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                float* out = value.ptr<float>(y);
                const float* b = blurred.ptr<float>(y);
                const float* ls = smoothed.ptr<float>(y);
                for (int x = 0; x < Width; ++x) {
                    const float unsharp = (out[x] - b[x]) * amount;
                    const float weight =
                        std::clamp(trapezoid(ls[x], laplacianLow, laplacianHigh, 0.02f) * (ls[x] + offset) *
                                       trapezoid(out[x], lumaLow, lumaHigh, 0.2f) * multiplier,
                                   0.0f, 1.0f);
                    out[x] = std::clamp(out[x] + std::clamp(unsharp * weight, -maxDeltaLow, maxDeltaHigh), 0.0f, 1.0f);
                }
            }
        });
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
        PipeBenchRun::warmUpFrames = PipeBenchRun::SmokeWarmUpFrames;
    }
    QCoreApplication app(argc, argv);
    TestKernelCache cache("bayer-rgb-bench-pocl");
    return runAndPrintRatios(&argc, argv,
                             {{"raw-to-Bayer / host loop", "rawToBayer/real_time", "hostRawToBayer/real_time"},
                              {"post-stitch / OpenCV", "postStitch/real_time", "openCvPostStitch/real_time"}});
}
