// The capture card's frame callback on the fake driver's frames: the picture and audio copied into
// a CapturedFrame and queued on a frame decoder that does not decode (its queue drops the oldest),
// against one memcpy of the same bytes into a buffer of the caller's.
#include "BMCapture.h"
#include "FakeDeckLinkDriver.h"
#include "FrameDecoder.h"
#include "LiveFrameTestSupport.h"
#include "RatioReporter.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

FakeDeckLinkDriver* benchDriver = nullptr;

void captureCallback(benchmark::State& state)
{
    FrameDecoder decoder;
    auto* capture = new BMCapture(&decoder);
    capture->AddRef();
    IDeckLinkVideoInputFrame* frame = benchDriver->makeVideoFrame(0);
    IDeckLinkAudioInputPacket* packet = benchDriver->makeAudioPacket(0);
    for (auto _ : state) {
        capture->VideoInputFrameArrived(frame, packet);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (FakeDeckLinkDriver::FrameBytes + BMCapture::AudioBytes));
    frame->Release();
    packet->Release();
    capture->Release();
}
BENCHMARK(captureCallback)->Unit(benchmark::kMicrosecond)->UseRealTime();

void frameMemcpy(benchmark::State& state)
{
    IDeckLinkVideoInputFrame* frame = benchDriver->makeVideoFrame(0);
    IDeckLinkAudioInputPacket* packet = benchDriver->makeAudioPacket(0);
    void* picture = nullptr;
    void* samples = nullptr;
    frame->GetBytes(&picture);
    packet->GetBytes(&samples);
    std::vector<char> video(FakeDeckLinkDriver::FrameBytes);
    std::vector<char> audio(BMCapture::AudioBytes);
    for (auto _ : state) {
        std::memcpy(video.data(), picture, video.size());
        std::memcpy(audio.data(), samples, audio.size());
        benchmark::DoNotOptimize(video.data());
        benchmark::DoNotOptimize(audio.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(video.size() + audio.size()));
    frame->Release();
    packet->Release();
}
BENCHMARK(frameMemcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    LiveTest::usePrivateSettings();
    FakeDeckLinkDriver driver;
    // A real camera frame, so that the copied bytes are not all zero pages.
    const QByteArray camera = LiveTest::frameBytes(LiveTest::FrameSpec());
    driver.setFrame(std::vector<std::uint8_t>(camera.begin(), camera.end()));
    benchDriver = &driver;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("capture callback / memcpy", "captureCallback/real_time", "frameMemcpy/real_time");
    benchmark::Shutdown();
    return 0;
}
