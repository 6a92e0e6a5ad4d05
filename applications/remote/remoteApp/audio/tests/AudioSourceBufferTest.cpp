/*
 * Exercises the ring that passes interleaved audio from a writer to a reader, then the fader that
 * converts and ramps its samples, and the counting semaphore for ring samples. Many tests write a
 * constant level and compare the floats read back with an independently computed gain for each
 * frame, so the place and direction of a ramp show directly in the values. A read's result is
 * checked as a number: 0 when the request is met, -2 when the samples run out first, -5 when it
 * stopped at a metadata change. Two tests run a real writer thread against a ring much smaller
 * than the stream, so that it wraps many times. Tables of cases cover the position checks and the
 * channel remapping.
 */
#include "AudioSourceBuffer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

namespace {

// The gain of fade step i, worked out here rather than taken from the fader.
float stepGain(int i)
{
    // A squared cosine over 511 steps: step 0 gives 1, step 256 about 0.498 and step 511 gives
    // cos(pi/2) squared, which is 0. A fade-out counts the steps up and a fade-in counts them
    // down.
    const double c = std::cos(i * M_PI / 1022.0);
    return static_cast<float>(c * c);
}

// Half of full scale in 32-bit samples: 0.5 after conversion.
constexpr qint32 Half = 1 << 30;

std::vector<qint32> constant(quint64 count, qint32 value = Half)
{
    return std::vector<qint32>(count, value);
}

// Counts how often the buffer calls its reader back. The object itself is the context pointer, so
// it must outlive the buffer's use of it; the count is atomic so that it holds whichever thread
// makes the call.
struct CallbackCount
{
    static void bump(void* context) { ++static_cast<CallbackCount*>(context)->calls; }
    std::atomic<int> calls{0};
};

// One record per channel, allocated with new[]. The block belongs to the caller until the buffer
// accepts it; after a refused write the caller still has to delete[] it.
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

// Drains up to count samples without waiting. One read may return less than asked, for instance at
// a metadata change, so it repeats until a read brings nothing. The result is cut to what arrived,
// which is why callers check its size before they index into it.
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

// Six seconds of 8 channels at 48000 Hz make 8 * 48000 * 6 = 2304000 samples. The last argument of
// initialize starts the ring with a fade-in here; the tests that pass false get full gain from the
// first frame.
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
        // Frame 0 is at step 511 (gain 0), frame 510 at step 1, and from frame 511 on the gain is
        // 1. The step advances per frame, so the eight samples of one frame share a gain.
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
    // Starts at a value no read here could return, to show that an empty read also writes the
    // count.
    quint64 n = 99;
    EXPECT_EQ(buffer.read(out.data(), 4096, &n, 0), -2);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(callback.calls, 0);

    const auto samples = constant(4000);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), samples.size(), nullptr, false, 0));
    // 4000 of the 4096 samples asked for are there: they are delivered and the result still says
    // that the request was not met.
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
    // 1500 of 2000 samples are taken and 500 are free, so a second 1500 does not fit. No part of
    // it may be written, and its metadata must not be pinned either, or the buffer would hold a
    // block that the caller is about to free.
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
    // Pins the block at the write position, after 3000 samples. It describes the 5000 samples
    // written afterwards and becomes current only when the reader gets there, which is why
    // isAmbisonic is still false before the read.
    buffer.addMetadata(block(2, AudioChannelMetadata::Ambisonic));
    EXPECT_EQ(available.count(), 1);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), 3000, nullptr, false, 0));
    ASSERT_TRUE(buffer.writeInt32(samples.data(), 2000, nullptr, false, 0));
    EXPECT_FALSE(buffer.isAmbisonic());

    std::vector<float> out(4096);
    quint64 n = 0;
    // 8000 samples are buffered and 4096 are asked for, but the read ends at sample 3000, so that
    // no block of output mixes two formats. The new metadata is already current when the call
    // returns.
    EXPECT_EQ(buffer.read(out.data(), 4096, &n, 0), -5);
    EXPECT_EQ(n, 3000u);
    EXPECT_TRUE(buffer.isAmbisonic());
    AudioChannelMetadata current[2];
    ASSERT_TRUE(buffer.currentMetadata(current));
    EXPECT_EQ(current[1].channel, 1);
    // With the change behind it, the same request is met in full from the 5000 samples left.
    EXPECT_EQ(buffer.read(out.data(), 4096, &n, 0), 0);
    EXPECT_EQ(n, 4096u);
}

// A skip goes to an absolute playback time in nanoseconds, not by a distance. Two channels at
// 48000 Hz are 96 samples per millisecond.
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
    // Skipped audio counts as played: the 4800 dropped samples are 50 ms of elapsed time.
    EXPECT_EQ(buffer.takeElapsedPlaybackTime(), 50000000u);
    EXPECT_EQ(buffer.skipTo(10000000), 0); // before the read position: nothing changes
    EXPECT_EQ(buffer.usedSamples(), 4800);
    // Five seconds lie far past the 100 ms written. The skip stops at the write position, so the
    // used count reaches 0 instead of going negative and the whole ring of 96000 samples is free
    // again.
    EXPECT_EQ(buffer.skipTo(5000000000ull), 0); // beyond the buffered audio
    EXPECT_EQ(buffer.usedSamples(), 0);
    EXPECT_EQ(buffer.freeSamples(), 96000);

    ASSERT_TRUE(buffer.writeInt32(samples.data(), samples.size(), nullptr, false, 0));
    buffer.addMetadata(block(2, 4));
    ASSERT_TRUE(buffer.writeInt32(samples.data(), 100, nullptr, false, 0));
    // The largest possible time must not overflow on its way to a sample count. Unlike a read, the
    // skip does not stop at the metadata change: it drops the 100 samples after it too, and
    // reports the change through its result.
    EXPECT_EQ(buffer.skipTo(quint64(-1)), -5);
    EXPECT_EQ(buffer.usedSamples(), 0);
    // Three of the skips above dropped samples, and the writer may be waiting for the room each of
    // them freed.
    EXPECT_GE(callback.calls, 3);
}

TEST(AudioSourceBuffer, ASkipFadesTheNextFramesIn)
{
    AudioSourceBuffer buffer;
    buffer.initialize(1, 1000, 3000, false);
    const auto samples = constant(2000);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), samples.size(), nullptr, false, 0));
    // At 1000 Hz mono 100 ms are 100 frames, which leaves 1900. The ring was set up without a
    // fade-in, so the ramp found below comes from the skip alone: frame 0 at step 511, frame 255
    // at step 256, full gain from frame 511.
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
    // The 511 frames of fade and the 4097 quiet frames after them make 4608, exactly 9 callbacks
    // of 512 frames. The returned number tells the player how many callbacks to let run before it
    // stops.
    EXPECT_EQ(buffer.fadeOutForStop(512), 9);
    const auto out = readAll(buffer, 6000);
    ASSERT_EQ(out.size(), 6000u);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_NEAR(out[300], 0.5f * stepGain(300), 1e-6f);
    // 511 frames of fade, then 4097 near silence, then the fade-in.
    EXPECT_NEAR(out[2000], 0.5f * stepGain(511), 1e-7f);
    // The fade-in begins at frame 4608 with step 511, so ten frames later it is at step 501. It
    // ends at frame 5119, well before the last frame checked below.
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
    // 96000 samples of two channels are 48000 frames, one second at this rate. Taking the time
    // also resets it, so the second call returns 0.
    EXPECT_EQ(buffer.takeElapsedPlaybackTime(), 1000000000u);
    EXPECT_EQ(buffer.takeElapsedPlaybackTime(), 0u);
    // A negative time is handed through as -1 rather than turned into a sample count.
    EXPECT_EQ(buffer.samplesForTime(-1), -1);
    EXPECT_EQ(buffer.samplesForTime(1000000000), 96000);
}

TEST(AudioSourceBuffer, ADiscontinuityFadesTheUnreadTailOutAndTheNewAudioIn)
{
    AudioSourceBuffer buffer;
    buffer.initialize(1, 48000, 1000, false);
    const auto samples = constant(1000);
    ASSERT_TRUE(buffer.writeInt32(samples.data(), 1000, nullptr, false, 0));
    // The discontinuity flag makes the writer go back over samples already in the ring: the last
    // 511 unread frames, 1000 - 511 = 489 to 999, are faded out in place. The new audio then
    // starts at step 511, so the level is at zero on both sides of the joint.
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
    // Only 200 frames stay unread, fewer than the 511 a fade-out needs. The old tail is therefore
    // left at full level up to its last frame, index 199 below, and only the new audio is ramped,
    // from index 200.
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
    // The first silence fades out frames 1489 to 1999, the last 511 before it. If the second one
    // faded them again, the gains would multiply and the values below would come out too low.
    ASSERT_TRUE(buffer.writeSilence(100, 0));
    ASSERT_TRUE(buffer.writeSilence(100, 0));
    const auto out = readAll(buffer, 2200);
    ASSERT_EQ(out.size(), 2200u);
    // The tail before the first silence carries one fade, not two.
    for (int i = 0; i < 511; ++i) {
        ASSERT_NEAR(out[static_cast<size_t>(1489 + i)], 0.5f * stepGain(i), 1e-6f) << i;
    }
    for (int i = 2000; i < 2200; ++i) {
        // Compared exactly, not within a tolerance: silence has to be true zeros.
        ASSERT_EQ(out[static_cast<size_t>(i)], 0.0f);
    }
}

TEST(AudioSourceBuffer, AWriterAndAReaderOnTheirOwnThreadsPassEverySampleInOrder)
{
    AudioSourceBuffer buffer;
    buffer.initialize(2, 1000, 500, false); // a 1000-sample ring, far smaller than the stream
    // 19968 frames of two channels are 39936 samples, about forty times round the ring.
    constexpr int Frames = 64 * 312;
    constexpr int Chunk = 64; // frames per write
    CallbackCount callback;
    buffer.setReadCallback(&CallbackCount::bump, &callback);

    std::atomic<bool> writerFailed{false};
    std::thread writer([&] {
        std::vector<qint32> chunk(Chunk * 2);
        for (int start = 0; start < Frames; start += Chunk) {
            for (int i = 0; i < Chunk * 2; ++i) {
                // The sample index itself, shifted by 8 bits. It stays below 60000 for the whole
                // stream, so no value repeats and a lost, doubled or swapped sample shows up.
                // These numbers fit a float's 24-bit mantissa, which is what allows the exact
                // comparison at the end.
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
    // 300 does not divide evenly into the writer's 128 samples or the ring's 1000, so reads start
    // and end at changing places in both.
    std::vector<float> piece(300);
    // The deadline and the writer's flag end the loop if samples get lost; without them a fault
    // would hang the test instead of failing it.
    while (received.size() < size_t(Frames * 2) && std::chrono::steady_clock::now() < deadline && !writerFailed) {
        quint64 n = 0;
        // The result is ignored because a short read is normal here; n alone says how much to
        // keep.
        buffer.read(piece.data(), piece.size(), &n, 100);
        received.insert(received.end(), piece.begin(), piece.begin() + static_cast<long>(n));
    }
    // Joined before the first assertion: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    writer.join();
    ASSERT_FALSE(writerFailed);
    ASSERT_EQ(received.size(), size_t(Frames * 2));
    for (size_t i = 0; i < received.size(); ++i) {
        const float expected = static_cast<float>((static_cast<int>(i) % 60000) << 8) / 2147483648.0f;
        ASSERT_EQ(received[i], expected) << "sample " << i;
    }
    EXPECT_GT(callback.calls, 0);
    // At 1000 Hz a frame lasts one millisecond, 1000000 ns. The total has to be exact although it
    // was gathered over many reads of uneven size.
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
            // Every tenth write carries a block, pinned at that write's first sample: writes 5,
            // 15, 25 and so on start at samples 500, 1500, 2500. The format numbers the blocks
            // from 0 to 19.
            AudioChannelMetadata* records = (w % 10 == 5) ? block(2, static_cast<std::uint8_t>(w / 10)) : nullptr;
            if (!buffer.writeInt32(chunk.data(), chunk.size(), records, false, 5000)) {
                delete[] records;
                return;
            }
        }
    });
    // Works on the position in the whole stream, not in the ring.
    auto isPin = [](quint64 position) { return position % 1000 == 500; };
    quint64 total = 0;
    int changes = 0;
    std::vector<float> piece(170);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (total < Writes * 100u && std::chrono::steady_clock::now() < deadline) {
        quint64 n = 0;
        const int result = buffer.read(piece.data(), piece.size(), &n, 100);
        // Looks only at positions strictly inside the read. A change at its very start or end is
        // allowed, since the read then did not cross it.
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
    // Asks only that some read reported a change; how the reads fall depends on the timing of the
    // two threads.
    EXPECT_GT(changes, 0);
    AudioChannelMetadata current[2];
    ASSERT_TRUE(buffer.currentMetadata(current));
    // The last block came with write 195, and 195 / 10 is 19: the reader ends up with the newest
    // metadata, not an earlier block.
    EXPECT_EQ(current[0].format, 19);
}

TEST(AudioSourceBuffer, IsReachableAsAnAudioSourceAndRemembersItsPlayer)
{
    AudioSourceBuffer buffer;
    QObject* object = &buffer;
    // Code that holds only a QObject pointer finds the interface by this cast, which works only if
    // the buffer declares the interface to Qt's meta-object system.
    EXPECT_EQ(qobject_cast<AudioSource*>(object), static_cast<AudioSource*>(&buffer));
    EXPECT_NE(object->qt_metacast("AudioSource"), nullptr);
    int a = 0;
    int b = 0;
    auto* first = reinterpret_cast<AudioSourcePlayer*>(&a);
    auto* second = reinterpret_cast<AudioSourcePlayer*>(&b);
    EXPECT_FALSE(buffer.hasPlayer());
    buffer.setPlayer(first);
    // Clearing a player that is not the attached one has to change nothing, so that a player
    // detaching late cannot remove its successor.
    buffer.clearPlayer(second);
    EXPECT_TRUE(buffer.hasPlayer());
    buffer.clearPlayer(first);
    EXPECT_FALSE(buffer.hasPlayer());
}

// The callback count goes up only when the attached player goes from ready to not ready. Repeating
// a state, or becoming ready, adds no call.
TEST(AudioSourceBuffer, OnlyItsAttachedPlayerSaysItCanPlayAndLosingThatCallsTheReaderBackOnce)
{
    AudioSourceBuffer buffer;
    CallbackCount callback;
    buffer.setReadCallback(&CallbackCount::bump, &callback);
    int a = 0;
    int b = 0;
    auto* first = reinterpret_cast<AudioSourcePlayer*>(&a);
    auto* second = reinterpret_cast<AudioSourcePlayer*>(&b);
    buffer.setPlayerReady(first, true);
    EXPECT_FALSE(buffer.hasReadyPlayer()) << "a player that is not attached";
    buffer.setPlayer(first);
    EXPECT_FALSE(buffer.hasReadyPlayer()) << "attached, it has not said it can play";
    buffer.setPlayerReady(second, true);
    EXPECT_FALSE(buffer.hasReadyPlayer());
    buffer.setPlayerReady(first, true);
    buffer.setPlayerReady(first, true);
    EXPECT_TRUE(buffer.hasReadyPlayer());
    EXPECT_EQ(callback.calls.load(), 0);
    // A clock waiting for its first read is told once that none will come.
    buffer.setPlayerReady(first, false);
    buffer.setPlayerReady(first, false);
    EXPECT_FALSE(buffer.hasReadyPlayer());
    EXPECT_EQ(callback.calls.load(), 1);
    // Detached or replaced while it could play: the same.
    buffer.setPlayerReady(first, true);
    buffer.clearPlayer(first);
    EXPECT_FALSE(buffer.hasReadyPlayer());
    EXPECT_EQ(callback.calls.load(), 2);
    buffer.setPlayer(first);
    buffer.setPlayerReady(first, true);
    // Attaching another player does not pass readiness on: the second one has to announce it for
    // itself.
    buffer.setPlayer(second);
    EXPECT_FALSE(buffer.hasReadyPlayer());
    EXPECT_EQ(callback.calls.load(), 3);
    buffer.clearPlayer(second);
    // The second player never said it could play, so detaching it takes nothing from a waiting
    // clock and adds no call.
    EXPECT_EQ(callback.calls.load(), 3);
}

// How the ring's positions are checked after what a writer or reader may do to it.
struct ConsistencyCase
{
    const char* name;
    bool initialise;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get all
    // they need through the buffer.
    void (*act)(AudioSourceBuffer&);
    // The answers expected after act has run. The two are checked apart because a wrong free count
    // shows on the read side and a wrong used count on the write side.
    bool readConsistent;
    bool writeConsistent;
};

class AudioSourceBufferConsistency : public ::testing::TestWithParam<ConsistencyCase>
{
};

TEST_P(AudioSourceBufferConsistency, PositionsFollowTheTimesAndNoCountExceedsTheRing)
{
    const ConsistencyCase& c = GetParam();
    AudioSourceBuffer buffer;
    if (c.initialise) {
        ASSERT_TRUE(buffer.initialize(2, 1000, 10, false));
        // Two channels at 1000 Hz for 10 ms: small enough that a few writes wrap it and that 21
        // samples are already too many.
        ASSERT_EQ(buffer.capacitySamples(), 20u);
    }
    c.act(buffer);
    EXPECT_EQ(buffer.readPositionConsistent(), c.readConsistent);
    EXPECT_EQ(buffer.writePositionConsistent(), c.writeConsistent);
}

INSTANTIATE_TEST_SUITE_P(
    Ring, AudioSourceBufferConsistency,
    ::testing::Values(ConsistencyCase{"Uninitialised", false, [](AudioSourceBuffer&) {}, true, true},
                      ConsistencyCase{"WrappedRoundTheRing", true,
                                      [](AudioSourceBuffer& b) {
                                          // Five rounds of 14 samples are 70, which goes three
                                          // times round the ring of 20 and stops at 10. The 6
                                          // samples written afterwards stay unread, so the
                                          // positions are checked with the read and write places
                                          // apart.
                                          for (int i = 0; i < 5; ++i) {
                                              const auto samples = constant(14);
                                              ASSERT_TRUE(
                                                  b.writeInt32(samples.data(), samples.size(), nullptr, false, 0));
                                              ASSERT_EQ(readAll(b, 14).size(), 14u);
                                          }
                                          const auto samples = constant(6);
                                          ASSERT_TRUE(b.writeInt32(samples.data(), samples.size(), nullptr, false, 0));
                                      },
                                      true, true},
                      // Publishing samples the writer never took room for counts more than the ring holds.
                      ConsistencyCase{"CommittedWithoutRoom", true, [](AudioSourceBuffer& b) { b.commitSamples(21); },
                                      true, false},
                      // Giving back room that was never reserved makes free count more than the ring holds.
                      ConsistencyCase{"GaveBackUnreservedRoom", true, [](AudioSourceBuffer& b) { b.commitWrite(4, 0); },
                                      false, true}),
    [](const ::testing::TestParamInfo<ConsistencyCase>& info) { return std::string(info.param.name); });

TEST(AudioSourceBuffer, CommittedSamplesAreReadAsWrittenAtTheReservedPlace)
{
    AudioSourceBuffer buffer;
    ASSERT_TRUE(buffer.initialize(2, 1000, 10, true));
    const auto first = constant(16);
    ASSERT_TRUE(buffer.writeInt32(first.data(), first.size(), nullptr, false, 0));
    // Leaves the ring empty with both positions at 16 of 20.
    ASSERT_EQ(readAll(buffer, 16).size(), 16u);

    // Four samples are left before the ring's end: a reservation stops there.
    auto room = buffer.reserveWrite(8, 0);
    ASSERT_NE(room.first, nullptr);
    ASSERT_EQ(room.second, 4u);
    const float values[] = {0.25f, -0.5f, 0.75f, -1.0f};
    std::copy(std::begin(values), std::end(values), room.first);
    // Only the commit makes the samples readable. It has to count exactly what was filled in, here
    // the 4 granted and not the 8 asked for.
    buffer.commitSamples(4);
    EXPECT_EQ(buffer.usedSamples(), 4);
    EXPECT_EQ(buffer.freeSamples(), 16);
    EXPECT_TRUE(buffer.writePositionConsistent());
    const auto read = readAll(buffer, 4);
    // The fade-in requested at initialize is only 8 of its 511 frames along, so a fader running
    // over the committed samples would change these values visibly.
    EXPECT_EQ(read, std::vector<float>(std::begin(values), std::end(values))) << "no fader runs over a commit";

    room = buffer.reserveWrite(2, 0);
    // A request for no samples returns the current write place. It equals the room just reserved
    // because a reservation does not move the write position; the commit does.
    ASSERT_EQ(room.first, buffer.reserveWrite(0, 0).first) << "the ring starts over at its beginning";
    buffer.commitSamples(2);
    EXPECT_EQ(buffer.usedSamples(), 2);
    EXPECT_TRUE(buffer.writePositionConsistent());
    EXPECT_TRUE(buffer.readPositionConsistent());
}

// Frames of one channel count converted into frames of another, at full gain.
struct RemapCase
{
    const char* name;
    int input;
    int output;
    std::vector<float> src;
    // Counted in samples, not frames, so it can end in the middle of an output frame.
    quint64 dstRoom;
    std::vector<float> written;
    // Includes the input samples that were skipped, so that a caller can advance its source
    // pointer by this number.
    quint64 consumed;
};

class AudioFaderRemap : public ::testing::TestWithParam<RemapCase>
{
};

TEST_P(AudioFaderRemap, CopiesTheSharedChannelsZeroesExtraOutputsAndSkipsExtraInputs)
{
    const RemapCase& c = GetParam();
    AudioFader fader(AudioFader::FloatTable, 0.0f);
    fader.setChannels(c.input, c.output);
    // A value that appears in no case, so that a sample reported as written but never stored is
    // noticed.
    std::vector<float> dst(c.dstRoom, -9.0f);
    quint64 written = 0;
    quint64 consumed = 0;
    // The last argument is the input count after which a fade-out starts; -1 starts none, which
    // keeps the gain at 1.
    fader.convert(dst.data(), dst.size(), &written, c.src.data(), c.src.size(), &consumed, -1);
    dst.resize(written);
    EXPECT_EQ(dst, c.written);
    EXPECT_EQ(consumed, c.consumed);
}

// In MoreInputs, samples 3 and 6 have no output channel: they are dropped but still counted,
// giving 6 consumed for 4 written. In SurplusInputSkippedLast, 3 is dropped and 4 opens a second
// frame that waits for its next input.
INSTANTIATE_TEST_SUITE_P(
    Channels, AudioFaderRemap,
    ::testing::Values(RemapCase{"MoreOutputs", 2, 3, {1, 2, 3, 4}, 6, {1, 2, 0, 3, 4, 0}, 4},
                      RemapCase{"MoreInputs", 3, 2, {1, 2, 3, 4, 5, 6}, 4, {1, 2, 4, 5}, 6},
                      RemapCase{"Equal", 2, 2, {1, 2, 3, 4}, 4, {1, 2, 3, 4}, 4},
                      // The output runs out inside the second frame: its input waits for the next call.
                      RemapCase{"OutputRunsOut", 2, 3, {1, 2, 3, 4}, 4, {1, 2, 0, 3}, 3},
                      // The input runs out: the extra output of the unfinished frame waits too.
                      RemapCase{"InputRunsOut", 2, 3, {1, 2, 3}, 6, {1, 2, 0, 3}, 3},
                      RemapCase{"SurplusInputSkippedLast", 3, 2, {1, 2, 3, 4}, 4, {1, 2, 4}, 4}),
    [](const ::testing::TestParamInfo<RemapCase>& info) { return std::string(info.param.name); });

TEST(AudioFader, AFrameLeftUnfinishedContinuesInTheNextConversion)
{
    AudioFader fader(AudioFader::Int16Table, 0.0f);
    fader.setChannels(2, 3);
    const qint16 src[] = {16384, -16384, 8192, -8192};
    float dst[6] = {};
    quint64 written = 0;
    quint64 consumed = 0;
    // With room for 4, the first frame takes three outputs and the second only its first, 8192 /
    // 32768 = 0.25. The fader has to remember that it stands at channel 1 of that frame.
    fader.convert(dst, 4, &written, src, 4, &consumed, -1);
    ASSERT_EQ(written, 4u);
    ASSERT_EQ(consumed, 3u);
    // Goes on with the one input left over: it yields -0.25 and then the zero of the third output.
    // Both counts are set anew by each call, so they are 2 and 1 and not running totals.
    fader.convert(dst + 4, 2, &written, src + 3, 1, &consumed, -1);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(consumed, 1u);
    const float expected[] = {0.5f, -0.5f, 0.0f, 0.25f, -0.25f, 0.0f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(dst[i], expected[i]) << i;
    }
}

TEST(AudioFader, AFadeOutStartsOnceTheGivenInputIsConsumed)
{
    AudioFader fader(AudioFader::Int32Table, 0.0f);
    fader.setChannels(1, 1);
    const auto src = constant(4);
    std::vector<float> dst(4);
    quint64 written = 0;
    quint64 consumed = 0;
    // The fade is armed once two inputs are consumed. The next frame is step 0 with gain 1, the
    // one after it step 1, and the fader is left at step 2.
    fader.convert(dst.data(), dst.size(), &written, src.data(), src.size(), &consumed, 2);
    ASSERT_EQ(written, 4u);
    EXPECT_FLOAT_EQ(dst[0], 0.5f);
    EXPECT_FLOAT_EQ(dst[1], 0.5f);
    EXPECT_FLOAT_EQ(dst[2], 0.5f) << "the frame after the mark is still at full gain";
    EXPECT_FLOAT_EQ(dst[3], 0.5f * stepGain(1));
    EXPECT_EQ(fader.currentStep(), 2);

    AudioFader steady(AudioFader::Int32Table, 0.0f);
    steady.setChannels(1, 1);
    steady.convert(dst.data(), dst.size(), &written, src.data(), src.size(), &consumed, -1);
    EXPECT_FLOAT_EQ(dst[3], 0.5f);
    EXPECT_TRUE(steady.isSteady());
}

TEST(AudioFader, AFadeInCountsDownThroughSamplesSilenceAndSingleSteps)
{
    AudioFader fader(AudioFader::FloatTable, 0.0f);
    fader.setChannels(2);
    EXPECT_EQ(fader.samplesLeftInFadeIn(), 0u) << "no fade-in runs at full gain";
    fader.armFadeIn();
    // 511 steps of two channels.
    EXPECT_EQ(fader.samplesLeftInFadeIn(), 1022u);

    std::vector<float> samples(3, 1.0f);
    fader.apply(samples.data(), samples.size());
    EXPECT_EQ(fader.currentStep(), 510);
    // Three samples finish the frame at step 511 and half of the one at step 510: 510 * 2 - 1 =
    // 1019.
    EXPECT_EQ(fader.samplesLeftInFadeIn(), 1019u) << "one sample of the second frame is already consumed";

    std::vector<float> silence(5, 7.0f);
    // Silence moves the fade along as audio does. Its 5 samples finish the half frame and two
    // more, so 8 samples in all have taken the step from 511 to 507, with 507 * 2 = 1014 left.
    fader.writeSilence(silence.data(), silence.size());
    EXPECT_EQ(silence, std::vector<float>(5, 0.0f));
    EXPECT_EQ(fader.currentStep(), 507);
    EXPECT_EQ(fader.samplesLeftInFadeIn(), 1014u);

    fader.stepOnce();
    EXPECT_EQ(fader.currentStep(), 506);

    // A single step stops at the end of the fade and leaves the fader steady there.
    fader.startFadeOut();
    for (int i = 0; i < 10; ++i) {
        fader.stepOnce();
    }
    EXPECT_EQ(fader.currentStep(), AudioFader::LastStep);
    EXPECT_TRUE(fader.isSilent());
    EXPECT_TRUE(fader.isSteady());
    // At the silent end no fade-in is under way, so nothing is left to count, although the step is
    // at its highest.
    EXPECT_EQ(fader.samplesLeftInFadeIn(), 0u);
}

// The ring's counts: a waiter for several samples is woken once they have all come, from pieces
// released on another thread; a timed wait with nothing coming gives up and takes nothing.
TEST(SampleSemaphore, AWaiterGetsItsSamplesOnceAllHaveBeenReleasedAndATimedWaitGivesUp)
{
    SampleSemaphore samples;
    EXPECT_FALSE(samples.tryAcquire(1, 0));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(samples.tryAcquire(1, 30));
    // Slightly less than the 30 ms asked for, to allow for the rounding of the two clocks.
    EXPECT_GE(timer.elapsed(), 25);

    // The two waiters want 5 and 3 samples, exactly the 8 released below in pieces. After the
    // second release 4 are there, enough for the smaller request only; in whatever order they are
    // served, both end up satisfied. A thread that starts after the releases still finds its
    // samples, because the count keeps them.
    auto waiter = std::async(std::launch::async, [&] { return samples.tryAcquire(5, -1); });
    auto timedWaiter = std::async(std::launch::async, [&] { return samples.tryAcquire(3, 20000); });
    samples.release(2);
    samples.release(2);
    samples.release(4);
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(timedWaiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
    EXPECT_TRUE(timedWaiter.get());
    // Zero shows that each waiter took its whole amount once, and that the timed-out attempt at
    // the top took nothing.
    EXPECT_EQ(samples.available(), 0);
    samples.release(1);
    EXPECT_TRUE(samples.tryAcquire(1));
    EXPECT_FALSE(samples.tryAcquire(1));
}
