// One frame of a 2048 x 2048 sensor, host bytes to host bytes, through the full-quality "RawToRgb"
// mode (its 1024 x 1024 four-channel Bayer planes demosaicked at full resolution, with the noise
// filters and sharpening of a live frame) into 2048 x 2048 RGBA8, against the "RawToRgbLowRes"
// preview of the same frame's 1024 x 1024 three-channel planes scaled into the same output.
#include "Dimensions.h"
#include "DimensionsFactory.h"
#include "InputKind.h"
#include "PipeBenchRun.h"
#include "SmokeFlag.h"
#include "TestKernelCache.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The sensor's side; a smoke run (--smoke) takes a quarter of it.
int SensorSize = 2048;
int PlaneSize = SensorSize / 2;

// 10-bit codes of a smooth picture with some noise, planes of 16-bit samples at half size.
std::vector<uint16_t> rawPlanes(int planes)
{
    std::vector<uint16_t> samples(size_t(PlaneSize) * PlaneSize * size_t(planes));
    uint32_t state = 12345;
    for (int p = 0; p < planes; ++p) {
        for (int y = 0; y < PlaneSize; ++y) {
            for (int x = 0; x < PlaneSize; ++x) {
                state = state * 1664525u + 1013904223u;
                const int noise = int(state >> 28) - 8;
                samples[(size_t(p) * PlaneSize + y) * PlaneSize + x] =
                    uint16_t(200 + 600 * (0.5 + 0.5 * std::sin(0.01 * x + 0.013 * y + p)) + noise);
            }
        }
    }
    return samples;
}

// layoutKind 2: four Bayer planes; 3: three RGB planes, both at half size; developed as live frames
// into RGBA8 at the sensor's size.
void runMode(benchmark::State& state, const char* mode, int layoutKind)
{
    if (PipeBenchRun::record() == nullptr) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    DimensionsFactory factory(SensorSize, SensorSize, 10);
    const Dimensions input = factory.get(layoutKind, 1, 0, 10);
    PipeBenchRun run;
    run.ticket.inputKind = InputKind::MovPreview;
    if (!run.open(mode, input, rgbaBuffer(SensorSize, SensorSize))) {
        state.SkipWithError("the pipe could not run");
        return;
    }
    const std::vector<uint16_t> raw = rawPlanes(input.channels);
    run.run(state, raw.data(), raw.size() * sizeof(uint16_t), "the pipe could not run");
}

void rawToRgb(benchmark::State& state)
{
    runMode(state, "RawToRgb", 2);
}

void rawToRgbLowRes(benchmark::State& state)
{
    runMode(state, "RawToRgbLowRes", 3);
}

BENCHMARK(rawToRgb)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(rawToRgbLowRes)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (takeSmokeFlag(&argc, argv)) {
        SensorSize /= 4;
        PlaneSize = SensorSize / 2;
        PipeBenchRun::warmUpFrames = PipeBenchRun::SmokeWarmUpFrames;
    }
    QCoreApplication app(argc, argv);
    TestKernelCache cache("rawtorgb-bench-pocl");
    return runAndPrintRatios(
        &argc, argv,
        {{"RawToRgb / RawToRgbLowRes per 2048x2048 frame", "rawToRgb/real_time", "rawToRgbLowRes/real_time"}});
}
