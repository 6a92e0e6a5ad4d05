// One callback of the audio source player, called directly on a buffer kept filled with the
// camera's array audio, against AudioRenderer::process of the same SPAC processor type on the same
// 512 frames (the player's own cost: the buffer read, the property and control updates). Prints
// "ratio player callback / renderer process" and the callback's real-time factor (callback time /
// the block's duration, 10.67 ms). The player's stream plays into a FIFO that is not drained, so
// that its own thread stays blocked and never competes with the direct calls.

#include "AlsaTestDevices.h"
#include "AudioChannelMetadata.h"
#include "AudioRenderer.h"
#include "AudioSourcePlayer.h"
#include "MicArrayFixture.h"
#include "RatioReporter.h"
#include "SorvantaProvider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = AudioSourcePlayer::FramesPerBuffer;
constexpr int kChannels = 8;
constexpr int kBlocks = 16;

class BenchProvider : public SorvantaProvider
{
public:
    using SorvantaProvider::setRunning;
    void setSelectedSources(SelectedSources) override {}
};

// The camera's eight channels of a plane wave, interleaved as the frame decoder writes them.
const std::vector<qint32>& cameraAudio()
{
    static const std::vector<qint32> samples = [] {
        MicArrayFixture fixture(0, kFrames * kBlocks);
        const auto wave = fixture.planeWave(30.0f, 0.0f, 5, 0.1f, MicArrayFixture::Order::CameraInputs);
        std::vector<qint32> interleaved(size_t(kFrames) * kBlocks * kChannels);
        for (size_t f = 0; f < size_t(kFrames) * kBlocks; ++f) {
            for (size_t c = 0; c < kChannels; ++c) {
                interleaved[f * kChannels + c] = qint32(std::lround(double(wave[c][f]) * 2147483647.0));
            }
        }
        return interleaved;
    }();
    return samples;
}

AudioChannelMetadata* mk0Block()
{
    auto* block = new AudioChannelMetadata[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        block[c].kind = 2;
        block[c].channel = std::uint8_t(c);
        block[c].format = AudioChannelMetadata::MicrophoneArrayMk0;
    }
    return block;
}

struct Playing
{
    PacedCapture capture;
    BenchProvider provider;
    std::unique_ptr<AudioSourcePlayer> player;
    int written = 0;

    bool start()
    {
        if (!capture.isValid()) {
            return false;
        }
        capture.hold(true);
        capture.use();
        provider.audioBuffer.initialize(kChannels, 48000, 6000, false);
        refill();
        player = std::make_unique<AudioSourcePlayer>();
        player->setSorvantaProvider(QVariant::fromValue(static_cast<SorvantaProvider*>(&provider)));
        provider.setRunning(true);
        // Until the FIFO is full the stream's own callbacks run; then its thread blocks in the write.
        QElapsedTimer timer;
        timer.start();
        quint64 last = player->callbackCount();
        while (timer.elapsed() < 2000) {
            QThread::msleep(50);
            const quint64 now = player->callbackCount();
            if (now > 0 && now == last) {
                break;
            }
            last = now;
        }
        refill();
        return player->processorType() == 3;
    }

    // Keeps at least two blocks buffered, so that every timed read is a whole block.
    void refill()
    {
        const auto& audio = cameraAudio();
        const int block = kFrames * kChannels;
        while (provider.audioBuffer.usedSamples() < 2 * block) {
            const qint32* at = audio.data() + size_t(written % kBlocks) * size_t(block);
            AudioChannelMetadata* metadata = written == 0 ? mk0Block() : nullptr;
            if (!provider.audioBuffer.writeInt32(at, quint64(block), metadata, false, 0)) {
                delete[] metadata;
                return;
            }
            ++written;
        }
    }

    ~Playing()
    {
        capture.hold(false);
        player.reset();
    }
};

Playing* playing = nullptr;

void BM_PlayerCallback(benchmark::State& state)
{
    if (!playing) {
        state.SkipWithError("no player");
        return;
    }
    std::vector<float> out(size_t(kFrames) * 2);
    double yaw = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        playing->refill();
        playing->player->setViewYaw(yaw);
        state.ResumeTiming();
        const int result = playing->player->renderCallback(out.data(), kFrames);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(out.data());
        yaw += 0.5;
    }
}

void BM_RendererProcess(benchmark::State& state)
{
    AudioRenderer renderer;
    ProcessingConfig config;
    config.inputs = kChannels;
    config.outputs = 2;
    config.interleaved = 0;
    config.blockSize = kFrames;
    config.sampleRate = 48000;
    config.deviceName = "mk0";
    if (!renderer.configure(config, 3)) {
        state.SkipWithError("no SPAC processor");
        return;
    }
    renderer.setAgcMode(1);
    const auto& audio = cameraAudio();
    std::vector<float> out(size_t(kFrames) * 2);
    int b = 0;
    double yaw = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const qint32* at = audio.data() + size_t(b) * kFrames * kChannels;
        for (size_t i = 0; i < size_t(kFrames) * kChannels; ++i) {
            renderer.interleavedBuffer()[i] = float(at[i]) / 2147483648.0f;
        }
        renderer.setYaw(yaw);
        state.ResumeTiming();
        renderer.process(quint64(kFrames) * kChannels, out.data());
        benchmark::DoNotOptimize(out.data());
        b = (b + 1) % kBlocks;
        yaw += 0.5;
    }
}

BENCHMARK(BM_PlayerCallback)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RendererProcess)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    AlsaTestDevices::use();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        Playing made;
        if (made.start()) {
            playing = &made;
        } else {
            std::fprintf(stderr, "the player did not set up on the test device\n");
        }
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        playing = nullptr;
        if (!reporter.printRatio("player callback / renderer process", "BM_PlayerCallback", "BM_RendererProcess")) {
            std::fprintf(stderr, "no ratio player callback / renderer process: a benchmark did not run\n");
        }
        const double callback = reporter.secondsPerIteration("BM_PlayerCallback");
        if (callback > 0.0) {
            std::printf("real-time factor player callback: %.4f\n", callback / (kFrames / 48000.0));
        }
    }
    benchmark::Shutdown();
    return 0;
}
