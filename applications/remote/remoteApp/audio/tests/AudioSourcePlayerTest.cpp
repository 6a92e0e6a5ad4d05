// The audio source player on real PortAudio streams: the default ALSA device is the test
// configuration's file PCM, unpaced into a file, or paced by a FIFO drained at 48 kHz where the
// timing of callbacks matters. Real buffers, the real SDK processors, the real SdiProvider clock.
#include "AudioSourcePlayer.h"
#include "AudioChannelMetadata.h"
#include "AudioRenderer.h"
#include "AudioSourceBuffer.h"
#include "CapturedLog.h"
#include "PlayerTestSupport.h"
#include "SdiProvider.h"
#include "SorvantaProvider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <cstdlib>
#include <new>
#include <portaudio.h>

using namespace PlayerTest;

namespace {

// Allocations made on a thread while it counts them.
thread_local bool countingAllocations = false;
// Thread-local like the flag, so it needs no atomics, and whatever the stream's own thread
// allocates meanwhile is left out. Nothing here sets it back to zero: a test has to do that before
// it switches the flag on.
thread_local int allocations = 0;

} // namespace

// Replaces the global operator for the whole test program. The library's default array and nothrow
// forms end up here too, so they are counted; memory taken directly with malloc is not.
void* operator new(std::size_t size)
{
    // A plain thread-local check and increment allocate nothing themselves, so the operator cannot
    // call itself from here.
    if (countingAllocations) {
        ++allocations;
    }
    // malloc may return null for a size of 0, which would look like exhausted memory below; asking
    // for one byte keeps a zero-sized new valid.
    if (void* memory = std::malloc(size ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}

// Must stay paired with the malloc above: once new is replaced, the memory may no longer go to the
// library's own delete. free accepts null, so deleting a null pointer stays harmless.
void operator delete(void* memory) noexcept
{
    std::free(memory);
}

// The form compilers may call when they know the object's size. free does not need the size, so
// both forms do the same.
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

// The variable exists to run the registration during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment, so it is not deleted here.
const auto* const alsaEnvironment = ::testing::AddGlobalTestEnvironment(new AlsaEnvironment);

// The using-declaration puts setRunning into the public part, so a test can start and stop the
// live provider directly.
class TestSdiProvider : public SdiProvider
{
public:
    TestSdiProvider()
        : SdiProvider(1)
    {
    }
    using SorvantaProvider::setRunning;
};

// ---- Set-up ---------------------------------------------------------------------------------

struct SetUpCase
{
    // Also becomes the suffix of the generated test's name, so it has to be unique in the table
    // and made of letters and digits.
    const char* name;
    int channels; // -1: the buffer is never initialised
    int rate;
    int format;       // -1: no metadata block
    int expectedType; // -1: stays waiting
    // Compared only when a processor is expected; the empty string in a waiting row is not
    // checked.
    const char* expectedDevice;
    // Null when the row requires no particular log line.
    const char* expectedLog;
};

// GoogleTest prints a parameter with this operator; without it a failure would show the struct as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const SetUpCase& c)
{
    return out << c.name;
}

class PlayerSetUp : public ::testing::TestWithParam<SetUpCase>
{
};

// The buffer is prepared completely before the player is attached, so the outcome can be read
// right after setSorvantaProvider, without waiting for a signal.
TEST_P(PlayerSetUp, PicksTheProcessorOrWaitsWithTheReason)
{
    const SetUpCase& c = GetParam();
    CaptureFile capture;
    TestProvider provider;
    // Zero channels still goes through initialize, which has to accept it: that is how the
    // noChannels row differs from the uninitialised one.
    if (c.channels >= 0) {
        ASSERT_TRUE(provider.audioBuffer.initialize(c.channels, c.rate, 1000, true));
    }
    if (c.format >= 0) {
        // The block gets at least one entry even for a row without channels.
        provider.audioBuffer.addMetadata(metadataBlock(c.format, std::max(c.channels, 1)));
    }
    CapturedLog log;
    AudioSourcePlayer player;
    QSignalSpy changed(&player, &AudioSourcePlayer::sorvantaProviderChanged);
    player.setSorvantaProvider(providerValue(&provider));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(player.sorvantaProvider().value<SorvantaProvider*>(), &provider);
    // Being attached is not the same as being able to play: this holds for the waiting rows as
    // well.
    EXPECT_TRUE(provider.audioBuffer.hasPlayer());
    EXPECT_EQ(player.processorType(), c.expectedType);
    if (c.expectedType >= 0) {
        EXPECT_EQ(player.deviceName(), QLatin1String(c.expectedDevice));
        EXPECT_TRUE(log.contains(QStringLiteral("PortAudio initialized")));
    } else {
        // A waiting player must not report a finished set-up, whatever reason it logs.
        EXPECT_FALSE(log.contains(QStringLiteral("AudioSourcePlayer initialized")));
    }
    if (c.expectedLog) {
        EXPECT_TRUE(log.contains(QLatin1String(c.expectedLog))) << log.lines().join('\n').toStdString();
    }
}

// Formats 3 and 4 share processor type 3 and differ in the device name. Format 0 is decided by the
// channel count: two channels give type 0, one or six give type 1. The rate44100 row equals mk0
// but for the rate, so the rate alone keeps it waiting.
INSTANTIATE_TEST_SUITE_P(
    Sources, PlayerSetUp,
    ::testing::Values(SetUpCase{"mk0", 8, 48000, 3, 3, "mk0", "AudioSourcePlayer initialized"},
                      SetUpCase{"mk1", 8, 48000, 4, 3, "mk1", "AudioSourcePlayer initialized"},
                      SetUpCase{"rate44100", 8, 44100, 3, -1, "", nullptr},
                      SetUpCase{"uninitialised", -1, 0, -1, -1, "",
                                "Unitialized source given to AudioSourcePlayer::Init"},
                      SetUpCase{"noChannels", 0, 48000, -1, -1, "", "No audio in AudioSourcePlayer source"},
                      SetUpCase{"noMetadata", 8, 48000, -1, -1, "", nullptr},
                      SetUpCase{"stereoBypass", 2, 48000, 0, 0, "", "AudioSourcePlayer initialized"},
                      SetUpCase{"sixChannelBinaural", 6, 48000, 0, 1, "", "AudioSourcePlayer initialized"},
                      SetUpCase{"monoBinaural", 1, 48000, 0, 1, "", "AudioSourcePlayer initialized"},
                      SetUpCase{"ambisonic", 4, 48000, 6, 16, "", "AudioSourcePlayer initialized"}),
    [](const ::testing::TestParamInfo<SetUpCase>& info) { return std::string(info.param.name); });

// Here the player is attached first and the capture becomes known later, so set-up is driven by
// the buffer's changes and the test has to wait for its results.
TEST(PlayerSetUpSequence, WaitsForMetadataThenReusesTheSetUpForTheSameCapture)
{
    CaptureFile capture;
    TestProvider provider;
    ASSERT_TRUE(provider.audioBuffer.initialize(8, 48000, 1000, true));
    CapturedLog log;
    AudioSourcePlayer player;
    player.setSorvantaProvider(providerValue(&provider));
    // The buffer has its format but no metadata yet, so there is nothing to choose a processor by.
    EXPECT_EQ(player.processorType(), -1);

    provider.audioBuffer.addMetadata(metadataBlock(AudioChannelMetadata::MicrophoneArrayMk0));
    ASSERT_TRUE(waitFor([&] { return player.processorType() == 3; }));
    EXPECT_EQ(player.deviceName(), QStringLiteral("mk0"));
    // Checked before the ring is initialised again, so that the wait for this line further down
    // can only be satisfied by the second set-up.
    EXPECT_FALSE(log.contains(QStringLiteral("Reusing previous AudioSourcePlayer setup")));

    // The ring starts over with the same capture: the renderer that is there serves on.
    ASSERT_TRUE(provider.audioBuffer.initialize(8, 48000, 1000, true));
    // The block has the same content as the first one. Set-up therefore finds the capture
    // unchanged and reuses the renderer instead of building another.
    provider.audioBuffer.addMetadata(metadataBlock(AudioChannelMetadata::MicrophoneArrayMk0));
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("Reusing previous AudioSourcePlayer setup")); }));
    // Counts whole lines equal to the text. One full set-up for two rounds of initialize and
    // metadata shows that the second was a reuse.
    EXPECT_EQ(log.lines().count(QStringLiteral("AudioSourcePlayer initialized")), 1);

    // The same provider again changes nothing and says nothing.
    QSignalSpy changed(&player, &AudioSourcePlayer::sorvantaProviderChanged);
    const int lines = log.lines().size();
    // The comparison is by provider, so setting the one already attached must neither detach nor
    // set up again; either would show as a signal or as a new log line.
    player.setSorvantaProvider(providerValue(&provider));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(log.lines().size(), lines);

    // From QML the provider comes as a QObject: it is the same provider.
    player.setSorvantaProvider(QVariant::fromValue(static_cast<QObject*>(&provider)));
    EXPECT_EQ(changed.count(), 0);

    // Something that is not a provider detaches like an empty value.
    player.setSorvantaProvider(QVariant(42));
    EXPECT_EQ(changed.count(), 1);
    // Detaching has to clear both sides: the buffer forgets its player, and the player gives up
    // its processor and reports -1 again.
    EXPECT_FALSE(provider.audioBuffer.hasPlayer());
    EXPECT_EQ(player.processorType(), -1);
}

// Buffer and metadata are complete in this test, so the missing output device is the one thing
// left that can keep the player waiting.
TEST(PlayerSetUpSequence, WithoutADeviceLogsAndStaysWaiting)
{
    AlsaTestDevices::use(false);
    // PortAudio collects its devices when it is initialised, so the probe has to come after the
    // test devices are switched off. The matching Pa_Terminate lets the player's own
    // initialisation collect them afresh.
    Pa_Initialize();
    const bool cardPresent = Pa_GetDefaultOutputDevice() != paNoDevice;
    Pa_Terminate();
    if (cardPresent) {
        // GTEST_SKIP returns from the test at once, so the test devices have to be back before it;
        // otherwise later tests would play on the machine's own card.
        AlsaTestDevices::use(true);
        GTEST_SKIP() << "this machine has a sound device of its own";
    }
    TestProvider provider;
    ASSERT_TRUE(provider.audioBuffer.initialize(8, 48000, 1000, true));
    provider.audioBuffer.addMetadata(metadataBlock(AudioChannelMetadata::MicrophoneArrayMk0));
    CapturedLog log;
    {
        // The inner scope destroys the player while the device is still missing, so the teardown
        // of a player without a stream is exercised too.
        AudioSourcePlayer player;
        player.setSorvantaProvider(providerValue(&provider));
        EXPECT_EQ(player.processorType(), -1);
        EXPECT_TRUE(log.contains(QStringLiteral("PortAudio stream could not be opened")))
            << log.lines().join('\n').toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("AudioSourcePlayer initialized")));
    }
    AlsaTestDevices::use(true);
}

TEST(PlayerSetUpSequence, DestroyedWhileAttachedDetachesFromTheBuffer)
{
    CaptureFile capture;
    TestProvider provider;
    ASSERT_TRUE(provider.audioBuffer.initialize(8, 48000, 1000, true));
    {
        // The player leaves this scope without being detached first, so its destructor has to take
        // it off the buffer, which lives on.
        AudioSourcePlayer player;
        player.setSorvantaProvider(providerValue(&provider));
        ASSERT_TRUE(provider.audioBuffer.hasPlayer());
    }
    EXPECT_FALSE(provider.audioBuffer.hasPlayer());
    // Nothing is connected any more: a later set-up signal reaches no dead player.
    provider.audioBuffer.addMetadata(metadataBlock(AudioChannelMetadata::MicrophoneArrayMk0));
    ASSERT_TRUE(provider.audioBuffer.initialize(8, 48000, 1000, true));
}

// ---- Properties -----------------------------------------------------------------------------

TEST(PlayerProperties, AutoGainNeedsARendererAndSwitchesTheModes)
{
    CaptureFile capture;
    TestProvider provider;
    ASSERT_TRUE(provider.audioBuffer.initialize(8, 48000, 1000, true));
    CapturedLog log;
    AudioSourcePlayer player;
    QSignalSpy autoGain(&player, &AudioSourcePlayer::autoGainChanged);
    // Without a renderer there is nothing to switch, so the request is refused: the getter stays
    // false and no signal is sent.
    player.setAutoGain(true);
    EXPECT_FALSE(player.autoGain());
    EXPECT_EQ(autoGain.count(), 0);

    player.setSorvantaProvider(providerValue(&provider));
    provider.audioBuffer.addMetadata(metadataBlock(AudioChannelMetadata::MicrophoneArrayMk0));
    ASSERT_TRUE(waitFor([&] { return player.processorType() == 3; }));
    // Asked again now that a renderer exists. The signal carries the new state as its argument,
    // which is read from the spy below.
    player.setAutoGain(true);
    EXPECT_TRUE(player.autoGain());
    ASSERT_EQ(autoGain.count(), 1);
    EXPECT_TRUE(autoGain.at(0).at(0).toBool());
    EXPECT_TRUE(log.contains(QStringLiteral("AutoGain on")));
    // Setting the state it already has sends nothing, so the count stays at one.
    player.setAutoGain(true);
    EXPECT_EQ(autoGain.count(), 1);
    player.setAutoGain(false);
    EXPECT_FALSE(player.autoGain());
    ASSERT_EQ(autoGain.count(), 2);
    EXPECT_FALSE(autoGain.at(1).at(0).toBool());
    EXPECT_TRUE(log.contains(QStringLiteral("AutoGain off limiter only")));
}

// Pointers to the setter, the getter and the signal let one test body run for several properties.
// A new property of type double needs just another row in the table.
struct DoubleProperty
{
    const char* name;
    void (AudioSourcePlayer::*set)(double);
    double (AudioSourcePlayer::*get)() const;
    void (AudioSourcePlayer::*changed)();
};

std::ostream& operator<<(std::ostream& out, const DoubleProperty& p)
{
    return out << p.name;
}

class PlayerDoubleProperties : public ::testing::TestWithParam<DoubleProperty>
{
};

// A setter that returns early on an equal value still lets NaN through, because NaN compares
// unequal even to itself. The count is therefore 1 for the two calls with 0.25 and 2 more for the
// two with NaN, 3 in all.
TEST_P(PlayerDoubleProperties, EmitOncePerChangeAndAlwaysForNaN)
{
    const DoubleProperty& p = GetParam();
    AudioSourcePlayer player;
    QSignalSpy changed(&player, p.changed);
    (player.*p.set)(0.25);
    (player.*p.set)(0.25);
    // An exact comparison is fine here: 0.25 has an exact binary representation. It also differs
    // from the defaults 0 and 1, so the first call is a real change.
    EXPECT_EQ((player.*p.get)(), 0.25);
    EXPECT_EQ(changed.count(), 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    (player.*p.set)(nan);
    (player.*p.set)(nan);
    // Needs isnan, since an equality check fails for NaN.
    EXPECT_TRUE(std::isnan((player.*p.get)()));
    EXPECT_EQ(changed.count(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Properties, PlayerDoubleProperties,
    ::testing::Values(DoubleProperty{"viewYaw", &AudioSourcePlayer::setViewYaw, &AudioSourcePlayer::viewYaw,
                                     &AudioSourcePlayer::viewYawChanged},
                      DoubleProperty{"viewPitch", &AudioSourcePlayer::setViewPitch, &AudioSourcePlayer::viewPitch,
                                     &AudioSourcePlayer::viewPitchChanged},
                      DoubleProperty{"viewRoll", &AudioSourcePlayer::setViewRoll, &AudioSourcePlayer::viewRoll,
                                     &AudioSourcePlayer::viewRollChanged},
                      DoubleProperty{"gain", &AudioSourcePlayer::setGain, &AudioSourcePlayer::gain,
                                     &AudioSourcePlayer::gainChanged}),
    [](const ::testing::TestParamInfo<DoubleProperty>& info) { return std::string(info.param.name); });

// Mute starts as false, so true, true, false contains two changes and the repeated true sends no
// signal.
TEST(PlayerProperties, MuteEmitsOncePerChangeAndDefaultsHold)
{
    AudioSourcePlayer player;
    EXPECT_EQ(player.gain(), 1.0);
    EXPECT_FALSE(player.mute());
    EXPECT_EQ(player.viewYaw(), 0.0);
    EXPECT_FALSE(player.sorvantaProvider().value<SorvantaProvider*>());
    QSignalSpy changed(&player, &AudioSourcePlayer::muteChanged);
    player.setMute(true);
    player.setMute(true);
    player.setMute(false);
    EXPECT_EQ(changed.count(), 2);
}

// The same audio through a twin buffer and a renderer of type 3, block by block as the player reads;
// with fadeAtBlock the twin fades out for a stop before that block's read, as the player's buffer does.
std::vector<float> renderOffline(const std::vector<qint32>& audio, double yaw, int blocks, int fadeAtBlock = -1)
{
    // Channels, rate, length and the last flag have to match the player's buffer, because the
    // callers compare the two results sample by sample.
    AudioSourceBuffer twin;
    twin.initialize(8, 48000, 6000, true);
    twin.writeInt32(audio.data(), audio.size(), metadataBlock(AudioChannelMetadata::MicrophoneArrayMk0), false, 0);
    std::vector<unsigned char> metadata(Channels * sizeof(AudioChannelMetadata));
    twin.currentMetadata(metadata.data());
    AudioRenderer renderer;
    ProcessingConfig config;
    config.inputs = Channels;
    config.outputs = 2;
    config.interleaved = 0;
    config.blockSize = Frames;
    config.sampleRate = 48000;
    config.deviceName = "mk0";
    // An ASSERT cannot be used in a function that returns a value, so a failure is reported as an
    // empty vector.
    if (!renderer.configure(config, 3)) {
        return {};
    }
    // The renderer has to run in the same mode as that of a player whose auto gain was left alone;
    // a different gain control would change the levels and break the comparison.
    renderer.setAgcMode(1);
    std::vector<float> out(size_t(blocks) * Frames * 2);
    for (int b = 0; b < blocks; ++b) {
        // Has to come before this block's read, so that the faded samples are the ones read. A
        // result other than 9 would contradict the nine fade callbacks the stop test counts, so
        // the rendering is given up.
        if (b == fadeAtBlock && twin.fadeOutForStop(Frames) != 9) {
            return {};
        }
        // Receives how much was really read, and process gets that number rather than the full
        // block size. This matters once the twin runs empty before the last block.
        quint64 count = 0;
        twin.read(renderer.interleavedBuffer(), Block, &count, 0);
        renderer.setGain(1.0);
        renderer.setMute(false);
        renderer.setYaw(yaw);
        renderer.setPitch(0.0);
        renderer.setRoll(0.0);
        // The output is interleaved stereo, so block b begins at float b * Frames * 2.
        renderer.process(count, out.data() + size_t(b) * Frames * 2);
    }
    return out;
}

// ---- Start and stop -------------------------------------------------------------------------

// A provider with a player on the paced FIFO and mk0 audio buffered.
class PacedPlayback : public ::testing::Test
{
protected:
    // The order matters: the paced device has to be the default before the player opens its
    // stream, and audio and metadata have to be in the buffer before attaching, so that set-up is
    // complete when setSorvantaProvider returns.
    void SetUp() override
    {
        ASSERT_TRUE(capture.isValid());
        capture.use();
        ASSERT_TRUE(provider.audioBuffer.initialize(8, 48000, 6000, true));
        audio = planeWave(64, 60.0f);
        ASSERT_TRUE(provider.audioBuffer.writeInt32(audio.data(), audio.size(),
                                                    metadataBlock(AudioChannelMetadata::MicrophoneArrayMk0), false, 0));
        player = std::make_unique<AudioSourcePlayer>();
        stopped = std::make_unique<QSignalSpy>(&provider.audioBuffer, &AudioSourceBuffer::playbackStopped);
        player->setSorvantaProvider(providerValue(&provider));
        ASSERT_EQ(player->processorType(), 3);
    }
    // The drain is released first: with it held, the stream's thread may be stuck in its write and
    // closing the stream would wait for it. The player then goes while provider and capture still
    // exist. Both steps also work if SetUp ended early and there is no player.
    void TearDown() override
    {
        capture.hold(false);
        player.reset();
    }

    // Declared first and so destroyed last, after the player whose stream writes into it.
    PacedCapture capture;
    TestProvider provider;
    CapturedLog log;
    std::vector<qint32> audio;
    std::unique_ptr<AudioSourcePlayer> player;
    // Connected in SetUp, before playback can start, so no stop signal is missed.
    std::unique_ptr<QSignalSpy> stopped;
};

// Fixes the exact callback in which the stop falls, then checks the signal, the number of
// callbacks, the level of chosen blocks and finally the samples against an offline rendering with
// the fade at the same block.
TEST_F(PacedPlayback, StopFadesOutOverNineCallbacksThenCompletes)
{
    provider.setRunning(true);
    EXPECT_TRUE(log.contains(QStringLiteral("Audio playback started")));
    ASSERT_TRUE(waitFor([&] { return player->callbackCount() >= 12; }));
    // With the drain held the stream's thread stops in its write, so the stop falls between two
    // known callbacks.
    capture.hold(true);
    ASSERT_TRUE(waitUntilBlocked(*player));
    // Callbacks are numbered from 0, so this count is also the number of the first callback that
    // plays the fade. With 12 callbacks done, numbers 0 to 11 are untouched and number 12 starts
    // the fade.
    const quint64 atStop = player->callbackCount();
    provider.setRunning(false);
    // Stopping only begins the fade; the signal has to wait until it has been played, which cannot
    // happen while the drain is held.
    EXPECT_EQ(stopped->count(), 0);
    capture.hold(false);
    ASSERT_TRUE(stopped->wait(WaitMs));
    // Leaves time for a second signal or a surplus callback to appear before both are counted.
    QTest::qWait(100);
    EXPECT_EQ(stopped->count(), 1);
    // Nine callbacks play the fade, the tenth completes the stream with silence.
    EXPECT_EQ(player->callbackCount(), atStop + 10);
    EXPECT_TRUE(log.contains(QStringLiteral("Audio playback stopped after fade out.")));

    // Closing the stream lets the capture end; the device wrote the priming silence and every
    // callback's block.
    player->setSorvantaProvider(QVariant());
    // The sum is in frames, and the factor 2 turns it into stereo samples. The data passes through
    // the FIFO, so it may arrive after the stream is closed.
    ASSERT_TRUE(waitFor([&] {
        return capture.samples().size() >= size_t(AlsaTestDevices::PrimingFrames + Frames * (atStop + 10)) * 2;
    }));
    const std::vector<float> all = capture.samples();
    const size_t start = size_t(AlsaTestDevices::PrimingFrames) * 2;
    // Turns a callback's number into its range of samples: the priming is skipped, then Frames * 2
    // floats are counted for each earlier callback.
    auto blockRms = [&](quint64 callback) {
        const size_t from = start + size_t(callback) * Frames * 2;
        return rms(all, from, from + Frames * 2);
    };
    EXPECT_EQ(rms(all, 0, start), 0.0);
    // Two callbacks before the stop, so the block lies wholly outside the fade and can serve as
    // the reference level.
    const double playingLevel = blockRms(atStop - 2);
    // The limits below are fractions of this level and would mean nothing if the playback itself
    // were silent.
    ASSERT_GT(playingLevel, 1e-4);
    // The first fade callback still sounds; the last ones, 4097 frames of near silence behind a
    // 511-frame fade, are silent but for the processor's tail; the completing one is zeros.
    EXPECT_GT(blockRms(atStop), 0.1 * playingLevel);
    EXPECT_LT(blockRms(atStop + 7), 1e-3 * playingLevel);
    EXPECT_LT(blockRms(atStop + 8), 1e-3 * playingLevel);
    EXPECT_EQ(blockRms(atStop + 9), 0.0);

    // Block by block it is the buffer's content, faded where the stop fell, through the processor.
    const int rendered = int(atStop) + 9;
    const std::vector<float> expected = renderOffline(audio, 0.0, rendered, int(atStop));
    ASSERT_EQ(expected.size(), size_t(rendered) * Frames * 2);
    double worst = 0.0;
    for (size_t i = 0; i < expected.size(); ++i) {
        // Offset by start, since the capture begins with the priming and the offline rendering
        // does not.
        worst = std::max(worst, std::abs(double(all[start + i]) - double(expected[i])));
    }
    EXPECT_LE(worst, 1e-6);
}

// The restart is placed inside the fade by stopping at a known callback and then waiting for three
// of the nine fade callbacks.
TEST_F(PacedPlayback, StartingDuringTheFadePlaysOn)
{
    provider.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return player->callbackCount() >= 6; }));
    capture.hold(true);
    ASSERT_TRUE(waitUntilBlocked(*player));
    const quint64 atStop = player->callbackCount();
    provider.setRunning(false);
    capture.hold(false);
    ASSERT_TRUE(waitFor([&] { return player->callbackCount() >= atStop + 3; }));
    provider.setRunning(true);
    EXPECT_TRUE(log.contains(QStringLiteral("Player started before the end fade out was compeleted")));
    // The restart ends the pending stop: it is reported once, although the line for a completed
    // fade never appears.
    EXPECT_EQ(stopped->count(), 1);
    // A stop that ran to its end would take ten callbacks, so after twenty a forgotten fade would
    // have completed the stream and been noticed below.
    ASSERT_TRUE(waitFor([&] { return player->callbackCount() >= atStop + 20; }));
    EXPECT_FALSE(log.contains(QStringLiteral("Audio playback stopped after fade out.")));
    // One line for each of the two starts; the second start has to be logged although the stream
    // was still running.
    EXPECT_EQ(log.lines().count(QStringLiteral("Audio playback started")), 2);
    EXPECT_EQ(stopped->count(), 1);
}

// With the fixture's audio in blocks 0 to 63, the first eight blocks written here are 64 to 71,
// still mk0, and the next eight are 72 to 79 with mk1.
TEST_F(PacedPlayback, ChangesOfTheCaptureWhilePlaying)
{
    // Behind the 64 buffered blocks: a block of the same device, then one of the other array.
    const std::vector<qint32> more = planeWave(8, 60.0f, 5);
    ASSERT_TRUE(provider.audioBuffer.writeInt32(more.data(), more.size(),
                                                metadataBlock(AudioChannelMetadata::MicrophoneArrayMk0), false, 0));
    ASSERT_TRUE(provider.audioBuffer.writeInt32(more.data(), more.size(),
                                                metadataBlock(AudioChannelMetadata::MicrophoneArrayMk1), false, 0));
    // Read faster than the paced stream would: skip to shortly before the first change.
    ASSERT_EQ(provider.audioBuffer.skipTo(quint64(60) * Frames * 1000000000ull / 48000), 0);
    provider.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return player->deviceName() == QStringLiteral("mk1"); }));
    EXPECT_EQ(player->processorType(), 3);
    // The second start comes from the player itself: the provider kept running and setRunning was
    // called once.
    ASSERT_TRUE(waitFor([&] { return log.lines().count(QStringLiteral("Audio playback started")) == 2; }));
    // One set-up for mk0, one for mk1: the same device's block kept the stream.
    EXPECT_EQ(log.lines().count(QStringLiteral("AudioSourcePlayer initialized")), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("Reusing previous AudioSourcePlayer setup")));
    // Counted from here, so the five further callbacks show that playback goes on after the
    // switch.
    const quint64 after = player->callbackCount();
    ASSERT_TRUE(waitFor([&] { return player->callbackCount() >= after + 5; }));
    // Changing to another device while playing is not a stop and must not be reported as one.
    EXPECT_EQ(stopped->count(), 0);
}

TEST_F(PacedPlayback, TheCallbackRendersWithoutAllocating)
{
    provider.setRunning(true);
    // Whatever is allocated once at the beginning of playback is over after two callbacks and
    // stays out of the count.
    ASSERT_TRUE(waitFor([&] { return player->callbackCount() >= 2; }));
    // The stream's own thread waits in its write; the callback is called here directly.
    capture.hold(true);
    // Makes sure the stream's thread is not inside the callback, since renderCallback is about to
    // run on this thread with the same renderer and buffer.
    ASSERT_TRUE(waitUntilBlocked(*player));
    // New values, so that applying a changed gain and yaw is part of what is measured.
    player->setGain(0.8);
    player->setViewYaw(45.0);
    // Allocated before counting begins, otherwise the vector itself would be counted.
    std::vector<float> out(size_t(Frames) * 2);
    allocations = 0;
    countingAllocations = true;
    int results = 0;
    for (int i = 0; i < 4; ++i) {
        results += player->renderCallback(out.data(), Frames);
    }
    // Switched off before the checks, because GoogleTest may allocate while evaluating and
    // reporting them.
    countingAllocations = false;
    EXPECT_EQ(results, 0);
    EXPECT_EQ(allocations, 0);
    // Shows that sound was rendered; a callback that returned early with silence would pass the
    // allocation check for nothing.
    EXPECT_GT(rms(out, 0, out.size()), 1e-4);
}

// ---- Output ---------------------------------------------------------------------------------

struct OutputCase
{
    const char* name;
    double gain;
    bool mute;
    // The ratio expected between the played samples and an offline rendering at gain 1.
    double factor;
};

std::ostream& operator<<(std::ostream& out, const OutputCase& c)
{
    return out << c.name;
}

class PlayerOutput : public ::testing::TestWithParam<OutputCase>
{
};

// The audio in the output test is two blocks shorter, 10 of 12, so the comparison also covers the
// buffer running empty and the processor's tail.
constexpr int OutputBlocks = 12;

// Plays the audio through a player into a capture file and returns the blocks after the priming.
std::vector<float> playThrough(const std::vector<qint32>& audio, double gain, bool mute, double yaw, int blocks)
{
    CaptureFile capture;
    TestProvider provider;
    provider.audioBuffer.initialize(8, 48000, 6000, true);
    provider.audioBuffer.writeInt32(audio.data(), audio.size(), metadataBlock(AudioChannelMetadata::MicrophoneArrayMk0),
                                    false, 0);
    {
        // The scope closes the stream before the capture is read. Gain, mute and yaw are set
        // before attaching, so they apply from the first block on.
        AudioSourcePlayer player;
        player.setGain(gain);
        player.setMute(mute);
        player.setViewYaw(yaw);
        QSignalSpy stopped(&provider.audioBuffer, &AudioSourceBuffer::playbackStopped);
        player.setSorvantaProvider(providerValue(&provider));
        provider.setRunning(true);
        // Two callbacks more than the caller compares, for 12 blocks 14, so the fade of the stop
        // falls behind the returned part.
        waitFor([&] { return player.callbackCount() >= quint64(blocks) + 2; });
        provider.setRunning(false);
        stopped.wait(WaitMs);
    }
    std::vector<float> played = capture.played();
    // Cuts off the fade and what follows it. The minimum keeps a capture that is too short from
    // being filled up with zeros, so the caller's size check notices it.
    played.resize(std::min(played.size(), size_t(blocks) * Frames * 2));
    return played;
}

TEST_P(PlayerOutput, CaptureEqualsTheOfflineRenderingScaledByGainAndMute)
{
    const OutputCase& c = GetParam();
    const std::vector<qint32> audio = planeWave(OutputBlocks - 2, 30.0f);
    const std::vector<float> expected = renderOffline(audio, 0.0, OutputBlocks);
    ASSERT_EQ(expected.size(), size_t(OutputBlocks) * Frames * 2);
    // Two silent signals would agree as well, so the reference has to contain sound.
    ASSERT_GT(rms(expected, 0, expected.size()), 1e-3);
    const std::vector<float> played = playThrough(audio, c.gain, c.mute, 0.0, OutputBlocks);
    ASSERT_EQ(played.size(), expected.size());
    double worst = 0.0;
    for (size_t i = 0; i < played.size(); ++i) {
        worst = std::max(worst, std::abs(double(played[i]) - c.factor * double(expected[i])));
    }
    EXPECT_LE(worst, 1e-6);
}

// The muted row keeps gain 1, so the silence it expects can only come from mute.
INSTANTIATE_TEST_SUITE_P(Renders, PlayerOutput,
                         ::testing::Values(OutputCase{"unity", 1.0, false, 1.0},
                                           OutputCase{"halfGain", 0.5, false, 0.5},
                                           OutputCase{"muted", 1.0, true, 0.0}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// Sources of ordinary channels and ambisonics: noise on every channel, through the player into the capture and
// through a twin buffer and a renderer of the type the player should pick, block by block.
struct SourceCase
{
    const char* name;
    int channels;
    int format;
    // The processor type the player has to choose; the offline renderer is given it directly.
    int type;
    double gain;
};

std::ostream& operator<<(std::ostream& out, const SourceCase& c)
{
    return out << c.name;
}

class PlayerSources : public ::testing::TestWithParam<SourceCase>
{
};

// A fixed seed makes the noise repeatable, and independent values on the channels let a swapped or
// dropped channel show up in the comparison.
std::vector<qint32> channelNoise(int channels, int blocks, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint32> level(-214748364, 214748364); // 0.1 of full scale
    std::vector<qint32> samples(size_t(blocks) * Frames * size_t(channels));
    for (qint32& v : samples) {
        v = level(random);
    }
    return samples;
}

// Unlike renderOffline this takes the channel count, format and processor type from the row, sets
// no device name, and lets the renderer apply the row's gain, so the result needs no scaling
// afterwards.
std::vector<float> renderSourceOffline(const SourceCase& c, const std::vector<qint32>& audio, int blocks)
{
    AudioSourceBuffer twin;
    twin.initialize(c.channels, 48000, 6000, false);
    twin.writeInt32(audio.data(), audio.size(), metadataBlock(c.format, c.channels), false, 0);
    std::vector<unsigned char> metadata(size_t(c.channels) * sizeof(AudioChannelMetadata));
    twin.currentMetadata(metadata.data());
    AudioRenderer renderer;
    ProcessingConfig config;
    config.inputs = c.channels;
    config.outputs = 2;
    config.interleaved = 0;
    config.blockSize = Frames;
    config.sampleRate = 48000;
    if (!renderer.configure(config, c.type)) {
        return {};
    }
    renderer.setAgcMode(1);
    std::vector<float> out(size_t(blocks) * Frames * 2);
    for (int b = 0; b < blocks; ++b) {
        quint64 count = 0;
        // The request counts samples over all channels, so it grows with the channel count: for
        // six channels it is Frames * 6.
        twin.read(renderer.interleavedBuffer(), quint64(Frames) * quint64(c.channels), &count, 0);
        renderer.setGain(c.gain);
        renderer.setMute(false);
        renderer.setYaw(0.0);
        renderer.setPitch(0.0);
        renderer.setRoll(0.0);
        renderer.process(count, out.data() + size_t(b) * Frames * 2);
    }
    return out;
}

// The player has to choose the processor by itself, while the reference is told which one to use.
// Equal output therefore confirms both the choice and the path through the stream.
TEST_P(PlayerSources, PlaysTheSourceThroughTheProcessorOfItsKindWithItsGain)
{
    const SourceCase& c = GetParam();
    const int blocks = 8;
    const std::vector<qint32> audio = channelNoise(c.channels, blocks, 41);
    const std::vector<float> expected = renderSourceOffline(c, audio, blocks);
    ASSERT_EQ(expected.size(), size_t(blocks) * Frames * 2);
    ASSERT_GT(rms(expected, 0, expected.size()), 1e-3);

    CaptureFile capture;
    TestProvider provider;
    ASSERT_TRUE(provider.audioBuffer.initialize(c.channels, 48000, 6000, false));
    ASSERT_TRUE(
        provider.audioBuffer.writeInt32(audio.data(), audio.size(), metadataBlock(c.format, c.channels), false, 0));
    {
        AudioSourcePlayer player;
        player.setGain(c.gain);
        QSignalSpy stopped(&provider.audioBuffer, &AudioSourceBuffer::playbackStopped);
        player.setSorvantaProvider(providerValue(&provider));
        ASSERT_EQ(player.processorType(), c.type);
        provider.setRunning(true);
        // Ten callbacks for eight blocks of audio: the stop and its fade come after everything
        // that is compared.
        ASSERT_TRUE(waitFor([&] { return player.callbackCount() >= quint64(blocks) + 2; }));
        provider.setRunning(false);
        stopped.wait(WaitMs);
    }
    std::vector<float> played = capture.played();
    // At least as long, not equal: the capture also holds the blocks played after the compared
    // ones.
    ASSERT_GE(played.size(), expected.size());
    double worst = 0.0;
    for (size_t i = 0; i < expected.size(); ++i) {
        worst = std::max(worst, std::abs(double(played[i]) - double(expected[i])));
    }
    EXPECT_LE(worst, 1e-6);
    // A check that does not depend on the offline renderer, which could share a mistake with the
    // player. The step of 97 is odd, so the samples alternate between left and right.
    if (c.type == 0) {
        // Bypass: the two channels as they are, times the gain.
        for (size_t i = 0; i < expected.size(); i += 97) {
            // Division by 2 to the power 31 maps a 32-bit sample to the range -1 to 1. A sample of
            // 214748364 becomes 0.1, and with the row's gain of 0.5 it is played as 0.05.
            ASSERT_NEAR(played[i], c.gain * double(audio[i]) / 2147483648.0, 1e-6) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlayerSources,
                         ::testing::Values(SourceCase{"stereoBypass", 2, 0, 0, 0.5},
                                           SourceCase{"sixChannelBinaural", 6, 0, 1, 0.8},
                                           SourceCase{"ambisonic", 4, AudioChannelMetadata::Ambisonic, 16, 0.7}),
                         [](const ::testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

// The same sound from 90 degrees is played twice, with yaw 0 and with yaw 90, and the levels of
// the two ears are compared.
TEST(PlayerView, YawOfNinetyDegreesBringsASourceFromTheLeftToTheFront)
{
    constexpr int blocks = 40;
    const std::vector<qint32> audio = planeWave(blocks, 90.0f, 11);
    auto balanceDb = [](const std::vector<float>& out) {
        // Past the first blocks, where the analysis settles.
        const size_t from = size_t(16) * Frames * 2;
        // Left over right in decibels: 0 means equally loud, a positive value means louder on the
        // left. Of the 40 blocks, the last 24 are measured.
        return 20.0 * std::log10(rms(out, from, out.size(), 0) / rms(out, from, out.size(), 1));
    };
    const std::vector<float> ahead = playThrough(audio, 1.0, false, 0.0, blocks);
    const std::vector<float> turned = playThrough(audio, 1.0, false, 90.0, blocks);
    ASSERT_EQ(ahead.size(), size_t(blocks) * Frames * 2);
    ASSERT_EQ(turned.size(), ahead.size());
    const double left = balanceDb(ahead);
    const double front = balanceDb(turned);
    // 6 dB is about twice the amplitude on the left; the 2 dB allowed after turning are a ratio of
    // about 1.26 in either direction.
    EXPECT_GT(left, 6.0);
    EXPECT_LT(std::abs(front), 2.0);
    // The turned playback is the offline rendering with the same yaw.
    const std::vector<float> expected = renderOffline(audio, 90.0, blocks);
    double worst = 0.0;
    for (size_t i = 0; i < turned.size(); ++i) {
        worst = std::max(worst, std::abs(double(turned[i]) - double(expected[i])));
    }
    EXPECT_LE(worst, 1e-6);
}

// ---- Clock ----------------------------------------------------------------------------------

TEST(PlayerClock, TheLiveProvidersClockFollowsTheAudioConsumed)
{
    PacedCapture capture;
    ASSERT_TRUE(capture.isValid());
    capture.use();
    TestSdiProvider provider;
    AudioSourcePlayer player;
    QSignalSpy stopped(&provider.audioBuffer, &AudioSourceBuffer::playbackStopped);
    player.setSorvantaProvider(providerValue(&provider));
    ASSERT_TRUE(provider.audioBuffer.hasPlayer());
    // The capture is known, so the player can play before any sample is there.
    provider.audioBuffer.addMetadata(metadataBlock(AudioChannelMetadata::MicrophoneArrayMk0));
    // Ready is more than attached: the buffer already has its player above, but that player can
    // play only once it knows the capture.
    ASSERT_TRUE(waitFor([&] { return provider.audioBuffer.hasReadyPlayer(); }));
    provider.setRunning(true);
    // Running, but nothing read yet: the clock holds still.
    QTest::qWait(60);
    EXPECT_EQ(provider.clockTime(), 0);

    const std::vector<qint32> audio = planeWave(96, 0.0f);
    // The stream has been calling back since the start, reading nothing.
    const quint64 callbacksBefore = player.callbackCount();
    // No metadata comes with the audio; the block added earlier still describes it.
    ASSERT_TRUE(provider.audioBuffer.writeInt32(audio.data(), audio.size(), nullptr, false, 0));
    // 30 callbacks out of 96 blocks leave plenty of audio, so the buffer does not run empty before
    // the stop.
    ASSERT_TRUE(waitFor([&] { return player.callbackCount() >= callbacksBefore + 30; }));
    EXPECT_GT(provider.clockTime(), 0);
    provider.setRunning(false);
    // The fade still reads from the buffer, so the amount consumed is final only after this
    // signal.
    ASSERT_TRUE(stopped.wait(WaitMs));
    // Everything written minus what is still in the ring, counted in samples over all channels;
    // the next line divides by the channels to get frames.
    const quint64 consumed = audio.size() - quint64(provider.audioBuffer.usedSamples());
    const qint64 consumedNs = qint64(consumed / Channels * 1000000000ull / 48000);
    const qint64 oneCallbackNs = qint64(Frames) * 1000000000 / 48000;
    // The tolerance is the length of one callback, with 512 frames about 10.7 ms, as the clock
    // advances with the blocks that are read.
    EXPECT_NEAR(double(provider.clockTime()), double(consumedNs), double(oneCallbackNs));
    // Stopped, the clock stays.
    const qint64 atStop = provider.clockTime();
    QTest::qWait(30);
    EXPECT_EQ(provider.clockTime(), atStop);
    capture.hold(false);
}

// A player that cannot play reads nothing, so the live provider's clock, and with it the picture,
// must not wait for its first read: a Wi-Fi preview whose frames carry no audio blocks never gives
// the player a capture, and a computer without a sound device gives it no stream.
struct IdlePlayerCase
{
    const char* name;
    // False leaves out the metadata block, so the player stays without a processor although a
    // device is there.
    bool captureKnown;
    bool outputDevice;
};

std::ostream& operator<<(std::ostream& out, const IdlePlayerCase& c)
{
    return out << c.name;
}

class IdlePlayerClock : public ::testing::TestWithParam<IdlePlayerCase>
{
protected:
    // Runs after a skipped test too, so the test body may return early without restoring the
    // devices itself.
    void TearDown() override { AlsaTestDevices::use(true); }
};

// In both cases the player is attached but never reads, and the clock has to advance nevertheless.
TEST_P(IdlePlayerClock, LeavesTheLiveClockToWallTime)
{
    const IdlePlayerCase& c = GetParam();
    if (!c.outputDevice) {
        AlsaTestDevices::use(false);
        Pa_Initialize();
        const bool cardPresent = Pa_GetDefaultOutputDevice() != paNoDevice;
        Pa_Terminate();
        if (cardPresent) {
            GTEST_SKIP() << "this machine has a sound device of its own";
        }
    }
    CaptureFile capture;
    TestSdiProvider provider;
    if (c.captureKnown) {
        provider.audioBuffer.addMetadata(metadataBlock(AudioChannelMetadata::MicrophoneArrayMk0));
    }
    AudioSourcePlayer player;
    player.setSorvantaProvider(providerValue(&provider));
    ASSERT_TRUE(provider.audioBuffer.hasPlayer());
    // The distinction the clock depends on: a player is attached, yet none is ready, so there are
    // no reads to follow.
    EXPECT_FALSE(provider.audioBuffer.hasReadyPlayer());
    EXPECT_EQ(player.processorType(), -1);

    provider.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return provider.clockTime() > 0; })) << "the clock waits for a player that never reads";
    provider.setRunning(false);
    const qint64 atStop = provider.clockTime();
    EXPECT_GT(atStop, 0);
    QTest::qWait(30);
    EXPECT_EQ(provider.clockTime(), atStop);
    // No callback ever ran, so the advance seen above cannot have come from the audio.
    EXPECT_EQ(player.callbackCount(), 0u);
}

// Each row takes away one thing the player needs, the capture or the device, and leaves the other
// in place.
INSTANTIATE_TEST_SUITE_P(PlayerClock, IdlePlayerClock,
                         ::testing::Values(IdlePlayerCase{"WaitingForACapture", false, true},
                                           IdlePlayerCase{"WithoutAnOutputDevice", true, false}),
                         [](const ::testing::TestParamInfo<IdlePlayerCase>& info) { return info.param.name; });

// ---- Providers going ------------------------------------------------------------------------

TEST(PlayerProviderLifetime, ShutdownOfTheLiveProviderDetachesThePlayer)
{
    CaptureFile capture;
    TestSdiProvider provider;
    provider.audioBuffer.addMetadata(metadataBlock(AudioChannelMetadata::MicrophoneArrayMk0));
    AudioSourcePlayer player;
    player.setSorvantaProvider(providerValue(&provider));
    // Makes sure there is a complete set-up to take down; the -1 at the end would otherwise prove
    // nothing.
    ASSERT_EQ(player.processorType(), 3);
    // The provider object stays alive here, so the player has to let go because of the shutdown
    // itself and not because of a destructor.
    provider.shutdown();
    EXPECT_FALSE(provider.audioBuffer.hasPlayer());
    EXPECT_FALSE(player.sorvantaProvider().value<SorvantaProvider*>());
    EXPECT_EQ(player.processorType(), -1);
}

} // namespace
