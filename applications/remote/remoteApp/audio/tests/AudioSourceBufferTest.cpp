#include "AudioSourceBuffer.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// The gain of fade step i, worked out here rather than taken from the fader.
float stepGain(int i)
{
    const double c = std::cos(i * M_PI / 1022.0);
    return static_cast<float>(c * c);
}

// Half of full scale in 32-bit samples: 0.5 after conversion.
constexpr qint32 Half = 1 << 30;

std::vector<qint32> constant(quint64 count, qint32 value = Half)
{
    return std::vector<qint32>(count, value);
}

struct CallbackCount
{
    static void bump(void* context) { ++static_cast<CallbackCount*>(context)->calls; }
    std::atomic<int> calls{0};
};

AudioChannelMetadata* block(int channels, std::uint8_t format)
{
    auto* records = new AudioChannelMetadata[static_cast<size_t>(channels)];
    for (int c = 0; c < channels; ++c) {
        records[c].kind = 2;
        records[c].channel = static_cast<std::uint8_t>(c);
        records[c].format = format;
    }
    return records;
}

std::vector<float> readAll(AudioSourceBuffer& buffer, quint64 count)
{
    std::vector<float> out(count);
    quint64 got = 0;
    while (got < count) {
        quint64 n = 0;
        buffer.read(out.data() + got, count - got, &n, 0);
        if (n == 0) {
            break;
        }
        got += n;
    }
    out.resize(got);
    return out;
}

} // namespace

TEST(AudioSourceBuffer, LiveSizeHoldsSixSecondsAndFadesInOverTheFirst511Frames)
{
    AudioSourceBuffer buffer;
    QSignalSpy initialised(&buffer, &AudioSourceBuffer::initializedChanged);
    EXPECT_FALSE(buffer.isInitialized());
    ASSERT_TRUE(buffer.initialize(8, 48000, 6000, true));
    EXPECT_EQ(initialised.count(), 1);
    EXPECT_EQ(buffer.capacitySamples(), 2304000u);
    EXPECT_EQ(buffer.freeSamples(), 2304000);
    EXPECT_EQ(buffer.channelCount(), 8);
    EXPECT_EQ(buffer.sampleRate(), 48000);

    const auto samples = constant(8 * 600);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), samples.size(), nullptr, false, 0));
    const auto out = readAll(buffer, samples.size());
    ASSERT_EQ(out.size(), samples.size());
    for (int frame = 0; frame < 600; ++frame) {
        const float expected = 0.5f * (frame < 511 ? stepGain(511 - frame) : 1.0f);
        for (int c = 0; c < 8; ++c) {
            ASSERT_NEAR(out[static_cast<size_t>(frame * 8 + c)], expected, 1e-6f) << "frame " << frame;
        }
    }
    EXPECT_LT(out[0], 1e-5f);
}

TEST(AudioSourceBuffer, ShortReadsReturnWhatThereIsAndAnEmptyOneSkipsTheCallback)
{
    AudioSourceBuffer buffer;
    CallbackCount callback;
    buffer.setReadCallback(&CallbackCount::bump, &callback);
    buffer.initialize(2, 48000, 1000, false);
    std::vector<float> out(4096);
    quint64 n = 99;
    EXPECT_EQ(buffer.read(out.data(), 4096, &n, 0), -2);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(callback.calls, 0);

    const auto samples = constant(4000);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), samples.size(), nullptr, false, 0));
    EXPECT_EQ(buffer.read(out.data(), 4096, &n, 0), -2);
    EXPECT_EQ(n, 4000u);
    EXPECT_EQ(callback.calls, 1);
    EXPECT_FLOAT_EQ(out[3999], 0.5f);
}

TEST(AudioSourceBuffer, AWriteWithoutRoomWritesNothingAndLeavesTheBlockWithTheCaller)
{
    AudioSourceBuffer buffer;
    buffer.initialize(2, 1000, 1000, false); // 2000 samples
    const auto samples = constant(1500);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), samples.size(), nullptr, false, 0));
    AudioChannelMetadata* records = block(2, 3);
    EXPECT_FALSE(buffer.writeInt32(samples.data(), samples.size(), records, false, 0));
    EXPECT_EQ(buffer.usedSamples(), 1500);
    char out[48];
    EXPECT_FALSE(buffer.currentMetadata(out));
    delete[] records;
    EXPECT_FALSE(buffer.writeSilence(1000, 0));
}

TEST(AudioSourceBuffer, AReadStopsExactlyAtAMetadataChange)
{
    AudioSourceBuffer buffer;
    QSignalSpy available(&buffer, &AudioSourceBuffer::metadataAvailable);
    buffer.initialize(2, 48000, 1000, false);
    const auto samples = constant(3000);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), 3000, nullptr, false, 0));
    buffer.addMetadata(block(2, AudioChannelMetadata::Ambisonic));
    EXPECT_EQ(available.count(), 1);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), 3000, nullptr, false, 0));
    ASSERT_TRUE(buffer.writeInt32(samples.data(), 2000, nullptr, false, 0));
    EXPECT_FALSE(buffer.isAmbisonic());

    std::vector<float> out(4096);
    quint64 n = 0;
    EXPECT_EQ(buffer.read(out.data(), 4096, &n, 0), -5);
    EXPECT_EQ(n, 3000u);
    EXPECT_TRUE(buffer.isAmbisonic());
    AudioChannelMetadata current[2];
    ASSERT_TRUE(buffer.currentMetadata(current));
    EXPECT_EQ(current[1].channel, 1);
    EXPECT_EQ(buffer.read(out.data(), 4096, &n, 0), 0);
    EXPECT_EQ(n, 4096u);
}

TEST(AudioSourceBuffer, SkipsStayInsideWhatIsBuffered)
{
    AudioSourceBuffer buffer;
    CallbackCount callback;
    buffer.setReadCallback(&CallbackCount::bump, &callback);
    EXPECT_EQ(buffer.skipTo(1000), 0); // not initialised
    buffer.initialize(2, 48000, 1000, false);
    const auto samples = constant(9600); // 100 ms
    ASSERT_TRUE(buffer.writeInt32(samples.data(), samples.size(), nullptr, false, 0));

    EXPECT_EQ(buffer.skipTo(50000000), 0); // 50 ms: 4800 samples
    EXPECT_EQ(buffer.usedSamples(), 4800);
    EXPECT_EQ(buffer.takeElapsedPlaybackTime(), 50000000u);
    EXPECT_EQ(buffer.skipTo(10000000), 0); // before the read position: nothing changes
    EXPECT_EQ(buffer.usedSamples(), 4800);
    EXPECT_EQ(buffer.skipTo(5000000000ull), 0); // beyond the buffered audio
    EXPECT_EQ(buffer.usedSamples(), 0);
    EXPECT_EQ(buffer.freeSamples(), 96000);

    ASSERT_TRUE(buffer.writeInt32(samples.data(), samples.size(), nullptr, false, 0));
    buffer.addMetadata(block(2, 4));
    ASSERT_TRUE(buffer.writeInt32(samples.data(), 100, nullptr, false, 0));
    EXPECT_EQ(buffer.skipTo(quint64(-1)), -5);
    EXPECT_EQ(buffer.usedSamples(), 0);
    EXPECT_GE(callback.calls, 3);
}

TEST(AudioSourceBuffer, ASkipFadesTheNextFramesIn)
{
    AudioSourceBuffer buffer;
    buffer.initialize(1, 1000, 3000, false);
    const auto samples = constant(2000);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), samples.size(), nullptr, false, 0));
    ASSERT_EQ(buffer.skipTo(100000000), 0); // 100 frames
    const auto out = readAll(buffer, 1900);
    ASSERT_EQ(out.size(), 1900u);
    EXPECT_NEAR(out[0], 0.5f * stepGain(511), 1e-7f);
    EXPECT_NEAR(out[255], 0.5f * stepGain(256), 1e-6f);
    EXPECT_FLOAT_EQ(out[600], 0.5f);
}

TEST(AudioSourceBuffer, StoppingFadesOutOverNineCallbacks)
{
    AudioSourceBuffer buffer;
    EXPECT_EQ(buffer.fadeOutForStop(512), 0);
    buffer.initialize(1, 48000, 1000, false);
    const auto samples = constant(6000);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), samples.size(), nullptr, false, 0));
    EXPECT_EQ(buffer.fadeOutForStop(512), 9);
    const auto out = readAll(buffer, 6000);
    ASSERT_EQ(out.size(), 6000u);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_NEAR(out[300], 0.5f * stepGain(300), 1e-6f);
    // 511 frames of fade, then 4097 near silence, then the fade-in.
    EXPECT_NEAR(out[2000], 0.5f * stepGain(511), 1e-7f);
    EXPECT_NEAR(out[511 + 4097 + 10], 0.5f * stepGain(501), 1e-6f);
    EXPECT_FLOAT_EQ(out[5999], 0.5f);
}

TEST(AudioSourceBuffer, ElapsedPlaybackTimeCountsWhatWasReadOnce)
{
    AudioSourceBuffer buffer;
    buffer.initialize(2, 48000, 2000, false);
    const auto samples = constant(96000);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), samples.size(), nullptr, false, 0));
    std::vector<float> out(96000);
    quint64 n = 0;
    ASSERT_EQ(buffer.read(out.data(), 96000, &n, 0), 0);
    EXPECT_EQ(buffer.takeElapsedPlaybackTime(), 1000000000u);
    EXPECT_EQ(buffer.takeElapsedPlaybackTime(), 0u);
    EXPECT_EQ(buffer.samplesForTime(-1), -1);
    EXPECT_EQ(buffer.samplesForTime(1000000000), 96000);
}

TEST(AudioSourceBuffer, ADiscontinuityFadesTheUnreadTailOutAndTheNewAudioIn)
{
    AudioSourceBuffer buffer;
    buffer.initialize(1, 48000, 1000, false);
    const auto samples = constant(1000);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), 1000, nullptr, false, 0));
    ASSERT_TRUE(buffer.writeInt32(samples.data(), 1000, nullptr, true, 0));
    const auto out = readAll(buffer, 2000);
    ASSERT_EQ(out.size(), 2000u);
    EXPECT_FLOAT_EQ(out[488], 0.5f);
    EXPECT_NEAR(out[489], 0.5f * stepGain(0), 1e-6f);
    EXPECT_NEAR(out[489 + 300], 0.5f * stepGain(300), 1e-6f);
    EXPECT_NEAR(out[999], 0.5f * stepGain(510), 1e-6f);
    EXPECT_NEAR(out[1000], 0.5f * stepGain(511), 1e-7f);
    EXPECT_FLOAT_EQ(out[1600], 0.5f);
}

TEST(AudioSourceBuffer, ADiscontinuityAfterTheReaderTookTheTailStartsFromSilence)
{
    AudioSourceBuffer buffer;
    buffer.initialize(1, 48000, 1000, false);
    const auto samples = constant(1000);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), 1000, nullptr, false, 0));
    readAll(buffer, 800); // the last 511 frames are no longer all unread
    ASSERT_TRUE(buffer.writeInt32(samples.data(), 1000, nullptr, true, 0));
    const auto out = readAll(buffer, 1200);
    ASSERT_EQ(out.size(), 1200u);
    EXPECT_FLOAT_EQ(out[199], 0.5f);
    EXPECT_NEAR(out[200], 0.5f * stepGain(511), 1e-7f);
}

TEST(AudioSourceBuffer, SilenceAfterSilenceFadesNothingMore)
{
    AudioSourceBuffer buffer;
    buffer.initialize(1, 48000, 1000, false);
    const auto samples = constant(2000);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), 2000, nullptr, false, 0));
    ASSERT_TRUE(buffer.writeSilence(100, 0));
    ASSERT_TRUE(buffer.writeSilence(100, 0));
    const auto out = readAll(buffer, 2200);
    ASSERT_EQ(out.size(), 2200u);
    // The tail before the first silence carries one fade, not two.
    for (int i = 0; i < 511; ++i) {
        ASSERT_NEAR(out[static_cast<size_t>(1489 + i)], 0.5f * stepGain(i), 1e-6f) << i;
    }
    for (int i = 2000; i < 2200; ++i) {
        ASSERT_EQ(out[static_cast<size_t>(i)], 0.0f);
    }
}

TEST(AudioSourceBuffer, AWriterAndAReaderOnTheirOwnThreadsPassEverySampleInOrder)
{
    AudioSourceBuffer buffer;
    buffer.initialize(2, 1000, 500, false); // a 1000-sample ring, far smaller than the stream
    constexpr int Frames = 64 * 312;
    constexpr int Chunk = 64; // frames per write
    CallbackCount callback;
    buffer.setReadCallback(&CallbackCount::bump, &callback);

    std::atomic<bool> writerFailed{false};
    std::thread writer([&] {
        std::vector<qint32> chunk(Chunk * 2);
        for (int start = 0; start < Frames; start += Chunk) {
            for (int i = 0; i < Chunk * 2; ++i) {
                chunk[static_cast<size_t>(i)] = ((start * 2 + i) % 60000) << 8;
            }
            if (!buffer.writeInt32(chunk.data(), chunk.size(), nullptr, false, 5000)) {
                writerFailed = true;
                return;
            }
        }
    });
    std::vector<float> received;
    received.reserve(Frames * 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<float> piece(300);
    while (received.size() < size_t(Frames * 2) && std::chrono::steady_clock::now() < deadline && !writerFailed) {
        quint64 n = 0;
        buffer.read(piece.data(), piece.size(), &n, 100);
        received.insert(received.end(), piece.begin(), piece.begin() + static_cast<long>(n));
    }
    writer.join();
    ASSERT_FALSE(writerFailed);
    ASSERT_EQ(received.size(), size_t(Frames * 2));
    for (size_t i = 0; i < received.size(); ++i) {
        const float expected = static_cast<float>((static_cast<int>(i) % 60000) << 8) / 2147483648.0f;
        ASSERT_EQ(received[i], expected) << "sample " << i;
    }
    EXPECT_GT(callback.calls, 0);
    EXPECT_EQ(buffer.takeElapsedPlaybackTime(), Frames * 1000000ull);
}

TEST(AudioSourceBuffer, MetadataPinnedWhileAReaderRunsStopsNoReadBeyondItsSample)
{
    AudioSourceBuffer buffer;
    buffer.initialize(2, 1000, 500, false);
    constexpr int Writes = 200;
    std::thread writer([&] {
        const auto chunk = constant(100);
        for (int w = 0; w < Writes; ++w) {
            AudioChannelMetadata* records = (w % 10 == 5) ? block(2, static_cast<std::uint8_t>(w / 10)) : nullptr;
            if (!buffer.writeInt32(chunk.data(), chunk.size(), records, false, 5000)) {
                delete[] records;
                return;
            }
        }
    });
    auto isPin = [](quint64 position) { return position % 1000 == 500; };
    quint64 total = 0;
    int changes = 0;
    std::vector<float> piece(170);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (total < Writes * 100u && std::chrono::steady_clock::now() < deadline) {
        quint64 n = 0;
        const int result = buffer.read(piece.data(), piece.size(), &n, 100);
        for (quint64 p = total + 1; p < total + n; ++p) {
            ASSERT_FALSE(isPin(p)) << "a read of " << n << " from " << total << " crossed a change";
        }
        total += n;
        if (result == -5) {
            ++changes;
            EXPECT_TRUE(isPin(total)) << total;
        }
    }
    writer.join();
    ASSERT_EQ(total, Writes * 100u);
    EXPECT_GT(changes, 0);
    AudioChannelMetadata current[2];
    ASSERT_TRUE(buffer.currentMetadata(current));
    EXPECT_EQ(current[0].format, 19);
}

TEST(AudioSourceBuffer, IsReachableAsAnAudioSourceAndRemembersItsPlayer)
{
    AudioSourceBuffer buffer;
    QObject* object = &buffer;
    EXPECT_EQ(qobject_cast<AudioSource*>(object), static_cast<AudioSource*>(&buffer));
    EXPECT_NE(object->qt_metacast("AudioSource"), nullptr);
    int a = 0;
    int b = 0;
    auto* first = reinterpret_cast<AudioSourcePlayer*>(&a);
    auto* second = reinterpret_cast<AudioSourcePlayer*>(&b);
    EXPECT_FALSE(buffer.hasPlayer());
    buffer.setPlayer(first);
    buffer.clearPlayer(second);
    EXPECT_TRUE(buffer.hasPlayer());
    buffer.clearPlayer(first);
    EXPECT_FALSE(buffer.hasPlayer());
}
