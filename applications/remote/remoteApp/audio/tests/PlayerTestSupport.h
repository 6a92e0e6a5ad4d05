#pragma once

// What the audio player tests share: a provider to attach to, the camera's array audio, the capture
// of the ALSA test device and bounded waits.
#include "AlsaTestDevices.h"
#include "AudioChannelMetadata.h"
#include "AudioSourcePlayer.h"
#include "MicArrayFixture.h"
#include "SorvantaProvider.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace PlayerTest {

constexpr int Frames = AudioSourcePlayer::FramesPerBuffer;
constexpr int Channels = 8;
constexpr int Block = Frames * Channels;
constexpr int WaitMs = 5000;

// Points ALSA at the test devices before any player initialises PortAudio.
class AlsaEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { AlsaTestDevices::use(); }
};

class TestProvider : public SorvantaProvider
{
public:
    using SorvantaProvider::setRunning;
    void setSelectedSources(SelectedSources) override {}
};

inline QVariant providerValue(SorvantaProvider* provider)
{
    return QVariant::fromValue(provider);
}

inline AudioChannelMetadata* metadataBlock(int format, int channels = Channels)
{
    auto* block = new AudioChannelMetadata[size_t(channels)];
    for (int c = 0; c < channels; ++c) {
        block[c].kind = 2;
        block[c].channel = std::uint8_t(c);
        block[c].format = std::uint8_t(format);
    }
    return block;
}

// blocks of the camera's eight channels, a plane wave of noise from azimuth, as 32-bit samples.
inline std::vector<qint32> planeWave(int blocks, float azimuth, unsigned seed = 3)
{
    int length = 1;
    while (length < blocks * Frames) {
        length *= 2;
    }
    MicArrayFixture fixture(0, length);
    const auto wave = fixture.planeWave(azimuth, 0.0f, seed, 0.1f, MicArrayFixture::Order::CameraInputs);
    std::vector<qint32> samples(size_t(blocks) * Block);
    for (size_t f = 0; f < size_t(blocks) * Frames; ++f) {
        for (size_t c = 0; c < Channels; ++c) {
            samples[f * Channels + c] = qint32(std::lround(double(wave[c][f]) * 2147483647.0));
        }
    }
    return samples;
}

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = WaitMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Waits until the stream's thread has stopped calling back (it blocks writing into a held FIFO).
inline bool waitUntilBlocked(const AudioSourcePlayer& player)
{
    QElapsedTimer timer;
    timer.start();
    quint64 last = player.callbackCount();
    int still = 0;
    while (timer.elapsed() < WaitMs) {
        QTest::qWait(20);
        const quint64 now = player.callbackCount();
        still = now == last ? still + 1 : 0;
        last = now;
        if (still >= 5) {
            return true;
        }
    }
    return false;
}

inline double rms(const std::vector<float>& samples, size_t from, size_t to, int channel = -1)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = from; i < to && i < samples.size(); ++i) {
        if (channel >= 0 && int(i % 2) != channel) {
            continue;
        }
        sum += double(samples[i]) * samples[i];
        ++n;
    }
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// The capture of one file-PCM stream, written while the fixture plays into it.
class CaptureFile
{
public:
    CaptureFile()
    {
        path = dir.filePath(QStringLiteral("capture.raw"));
        AlsaTestDevices::captureTo(path);
    }
    // The stereo samples after the priming silence.
    std::vector<float> played() const
    {
        std::vector<float> all = AlsaTestDevices::readCapture(path);
        const size_t priming = size_t(AlsaTestDevices::PrimingFrames) * 2;
        return all.size() > priming ? std::vector<float>(all.begin() + std::ptrdiff_t(priming), all.end())
                                    : std::vector<float>();
    }
    std::vector<float> all() const { return AlsaTestDevices::readCapture(path); }

private:
    QTemporaryDir dir;
    QString path;
};

} // namespace PlayerTest
