#include "SorvantaProvider.h"
#include "CapturedLog.h"
#include "FpsCounter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The base with its publishing operations opened to the test.
class TestProvider : public SorvantaProvider
{
public:
    using SorvantaProvider::setActiveSources;
    using SorvantaProvider::setBuffering;
    using SorvantaProvider::setCameraGeometry;
    using SorvantaProvider::setLastRenderedFrameTime;
    using SorvantaProvider::setRunning;
    using SorvantaProvider::setTextures;
    void setSelectedSources(SelectedSources) override {}
};

// The name is just a number: no GL texture is created, so the tests need no graphics context. Both
// sizes are the same square.
SourceTexture texture(int size, GLuint name)
{
    SourceTexture t;
    t.size = QSize(size, size);
    t.sourceSize = t.size;
    t.texture = name;
    return t;
}

// Stands in for the audio player, which only identifies itself to the buffer.
AudioSourcePlayer* playerToken()
{
    // Static, so each call returns the same address and setting, readying and clearing all concern
    // one player. There is only an int behind the pointer, so it may be compared but never
    // dereferenced.
    static int token;
    return reinterpret_cast<AudioSourcePlayer*>(&token);
}

// Plays count samples of the buffer on a thread of its own, as the audio callback does.
void playOnAudioThread(AudioSourceBuffer& buffer, quint64 count)
{
    // The lambda holds references to the caller's buffer and count, which stay valid because the
    // thread is joined before the function returns. The join also means the reads are over when
    // the caller next looks at the clock.
    std::thread reader([&] {
        std::vector<float> out(count);
        quint64 done = 0;
        while (done < count) {
            quint64 n = 0;
            buffer.read(out.data() + done, count - done, &n, 1000);
            // A read may bring fewer samples than asked, so the loop goes on from where it got to.
            // One that brings none ends it, as the loop would otherwise repeat without progress.
            if (n == 0) {
                return;
            }
            done += n;
        }
    });
    reader.join();
}

// 8-channel 48 kHz audio of the given milliseconds, written into the provider's buffer.
quint64 writeAudio(SorvantaProvider& provider, int ms)
{
    // Counts single samples across the channels, not frames: 8 * 48 = 384 a millisecond, so 70 ms
    // is 26880 samples and 10 ms is 3840.
    const quint64 samples = 8ull * 48 * static_cast<quint64>(ms);
    std::vector<qint32> audio(samples, 1000);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(provider.audioBuffer.writeInt32(audio.data(), samples, nullptr, false, 0));
    return samples;
}

struct EnvCase
{
    // Null means the case sets no variable at all; value is then not looked at.
    const char* name;
    const char* value;
    bool enabled;
};

class ProviderFpsSwitch : public ::testing::TestWithParam<EnvCase>
{
protected:
    void TearDown() override
    {
        // The environment belongs to the whole process, so a variable left behind would carry over
        // into the next case.
        qunsetenv("TARNIK_SHOW_FPS");
        qunsetenv("tarnik_show_fps");
    }
};

} // namespace

TEST_P(ProviderFpsSwitch, OnlyTheExactEntryTurnsTheFrameRateOn)
{
    const EnvCase c = GetParam();
    if (c.name) {
        // Set before the provider is constructed, so that it is already in place if the
        // constructor reads it.
        qputenv(c.name, c.value);
    }
    TestProvider provider;
    EXPECT_EQ(provider.fpsEnabled(), c.enabled);
    QSignalSpy fps(&provider, &SorvantaProvider::fpsChanged);
    for (int i = 0; i < 5; ++i) {
        provider.setTextures({{quint8(0), texture(8, 1)}});
    }
    auto* counter = provider.findChild<FpsCounter*>();
    ASSERT_NE(counter, nullptr);
    // Makes the report at once instead of waiting out the counter's interval. The method is looked
    // up by its string name, so a rename shows up only when the test runs.
    ASSERT_TRUE(QMetaObject::invokeMethod(counter, "reportFps", Qt::DirectConnection));
    QCoreApplication::processEvents();
    // Five sets in the two-second interval count two whole frames a second when counting is on.
    EXPECT_EQ(provider.fps(), c.enabled ? 2 : 0);
    EXPECT_EQ(fps.count(), c.enabled ? 1 : 0) << "the counter's report reaches the provider only when on";
}

INSTANTIATE_TEST_SUITE_P(Environment, ProviderFpsSwitch,
                         ::testing::Values(EnvCase{"TARNIK_SHOW_FPS", "1", true},
                                           EnvCase{"TARNIK_SHOW_FPS", "true", false},
                                           EnvCase{"TARNIK_SHOW_FPS", "0", false},
                                           EnvCase{"tarnik_show_fps", "1", false}, EnvCase{nullptr, nullptr, false}));

TEST(SorvantaProvider, WithoutAPlayerTheClockRunsOnWallTimeAndHoldsAtTheStop)
{
    TestProvider provider;
    QSignalSpy running(&provider, &SorvantaProvider::runningChanged);
    QSignalSpy update(&provider, &SorvantaProvider::requestUpdate);
    EXPECT_EQ(provider.clockTime(), 0);
    provider.setRunning(true);
    provider.setRunning(true);
    EXPECT_EQ(running.count(), 1);
    EXPECT_EQ(update.count(), 1);
    const qint64 first = provider.clockTime();
    qint64 later = first;
    // Two reads may fall on the same clock value, so it is read until it moves.
    while (later == first) {
        later = provider.clockTime();
    }
    EXPECT_GT(later, first);
    provider.setRunning(false);
    const qint64 stopped = provider.clockTime();
    // Not an exact match: the clock goes on between the last read and the stop. The second read
    // after the stop shows that it now holds.
    EXPECT_GE(stopped, later);
    EXPECT_EQ(provider.clockTime(), stopped);
    provider.setRunning(true);
    EXPECT_GE(provider.clockTime(), stopped) << "a new run starts from the offset";
}

TEST(SorvantaProvider, WithAPlayerTheClockFollowsTheAudioItConsumed)
{
    TestProvider provider;
    // The channel count and rate match what writeAudio produces; the nanosecond values expected
    // below depend on that.
    ASSERT_TRUE(provider.audioBuffer.initialize(8, 48000, 6000, false));
    provider.audioBuffer.setPlayer(playerToken());
    provider.audioBuffer.setPlayerReady(playerToken(), true);
    const quint64 seventy = writeAudio(provider, 70);
    playOnAudioThread(provider.audioBuffer, seventy);
    EXPECT_EQ(provider.clockTime(), 70000000) << "while not running, exactly the audio played";

    const quint64 ten = writeAudio(provider, 10);
    provider.setRunning(true);
    // The 10 ms already written do not move the clock: only samples that the player reads count.
    EXPECT_EQ(provider.clockTime(), 70000000) << "the clock holds until the player's first read";
    EXPECT_EQ(provider.clockTime(), 70000000);
    playOnAudioThread(provider.audioBuffer, ten);
    qint64 now = provider.clockTime();
    while (now == 70000000) {
        now = provider.clockTime();
    }
    EXPECT_GT(now, 70000000) << "from the first read on it runs on wall time";
    provider.setRunning(false);
    // 70 ms from before the run plus the 10 ms read during it. The match is exact, however long
    // the run took by wall time.
    EXPECT_EQ(provider.clockTime(), 80000000) << "the stop takes the audio played since the start";
}

// A clock held for the player's first read goes on by wall time once no read can come: the player
// let go of the buffer (it found no stream to play on) or can no longer play (its stream failed to
// start).
TEST(SorvantaProvider, AHeldClockGoesOnWhenThePlayerCanNoLongerPlay)
{
    // The first way removes the player from the buffer; the second leaves it registered and only
    // withdraws its readiness.
    const std::vector<std::pair<const char*, std::function<void(AudioSourceBuffer&)>>> waysToStop = {
        {"let go", [](AudioSourceBuffer& buffer) { buffer.clearPlayer(playerToken()); }},
        {"no longer ready", [](AudioSourceBuffer& buffer) { buffer.setPlayerReady(playerToken(), false); }},
    };
    for (const auto& [way, stop] : waysToStop) {
        SCOPED_TRACE(way);
        TestProvider provider;
        ASSERT_TRUE(provider.audioBuffer.initialize(8, 48000, 6000, false));
        provider.audioBuffer.setPlayer(playerToken());
        provider.audioBuffer.setPlayerReady(playerToken(), true);
        provider.setRunning(true);
        EXPECT_EQ(provider.clockTime(), 0) << "the clock holds until the player's first read";
        stop(provider.audioBuffer);
        QElapsedTimer waited;
        waited.start();
        qint64 now = provider.clockTime();
        // The time limit lets a clock that stays held fail the check below instead of hanging the
        // test.
        while (now == 0 && waited.elapsed() < 5000) {
            std::this_thread::yield();
            now = provider.clockTime();
        }
        EXPECT_GT(now, 0) << "the clock waits for a read that never comes";
        // Lets the run reach 50 ms of wall time. No audio is played in this test, so a stop that
        // went by audio would fall back to 0 and be noticed.
        while (now < 50000000 && waited.elapsed() < 5000) {
            std::this_thread::yield();
            now = provider.clockTime();
        }
        // The player can play again before the stop: the run still ends on wall time.
        provider.audioBuffer.setPlayer(playerToken());
        provider.audioBuffer.setPlayerReady(playerToken(), true);
        provider.setRunning(false);
        const qint64 stopped = provider.clockTime();
        EXPECT_GE(stopped, now) << "the stop keeps the wall time run";
        EXPECT_EQ(provider.clockTime(), stopped);
    }
}

TEST(SorvantaProvider, ARunOnWallTimeEndsOnWallTimeWhenThePlayerGotReadyMeanwhile)
{
    TestProvider provider;
    ASSERT_TRUE(provider.audioBuffer.initialize(8, 48000, 6000, false));
    // Registered but not yet ready, so the run starts on wall time rather than held for a first
    // read.
    provider.audioBuffer.setPlayer(playerToken());
    provider.setRunning(true);
    // The capture became known during the run: the player plays 10 ms of it.
    provider.audioBuffer.setPlayerReady(playerToken(), true);
    // The argument is evaluated first, so the samples are in the buffer before the reading thread
    // starts.
    playOnAudioThread(provider.audioBuffer, writeAudio(provider, 10));
    QElapsedTimer waited;
    waited.start();
    // Runs well past the 10 ms played, so that the two ways of ending the run give clearly
    // different times.
    while (provider.clockTime() < 50000000 && waited.elapsed() < 5000) {
        std::this_thread::yield();
    }
    const qint64 beforeStop = provider.clockTime();
    ASSERT_GE(beforeStop, 50000000);
    provider.setRunning(false);
    const qint64 stopped = provider.clockTime();
    EXPECT_GE(stopped, beforeStop) << "the stop took the 10 ms played in place of the wall time";
    // Stopped, the clock goes by the audio played from now on, not by what was played before.
    playOnAudioThread(provider.audioBuffer, writeAudio(provider, 10));
    // Exactly 10 ms more: counting the earlier 10 ms again would give 20.
    EXPECT_EQ(provider.clockTime(), stopped + 10000000);
}

TEST(SorvantaProvider, TheLastRenderedFrameTimeReadsInWholeMilliseconds)
{
    TestProvider provider;
    QSignalSpy changed(&provider, &SorvantaProvider::lastRenderedFrameTimeChanged);
    EXPECT_EQ(provider.lastRenderedFrameTime(), 0u);
    provider.setLastRenderedFrameTime(1999999);
    // 1999999 ns is cut down to 1 ms; rounding would give 2. Setting the same time again below
    // sends no second signal.
    EXPECT_EQ(provider.lastRenderedFrameTime(), 1u);
    provider.setLastRenderedFrameTime(1999999);
    EXPECT_EQ(changed.count(), 1);
    provider.setLastRenderedFrameTime(0);
    EXPECT_EQ(provider.lastRenderedFrameTime(), 0u);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(provider.property("lastRenderedFrameTime").toULongLong(), 0u);
}

TEST(SorvantaProvider, CopiesOfThePublishedStateSurviveTheNextPublication)
{
    TestProvider provider;
    provider.setTextures({{quint8(0), texture(8, 11)}, {quint8(3), texture(16, 12)}});
    CameraGeometry g;
    g.sourceId = 3;
    g.tag = 255;
    provider.setCameraGeometry({{quint8(3), g}});
    provider.setActiveSources({0, 3});
    // Plain auto makes each of these a value of its own, even where a getter returns a reference.
    const auto textures = provider.textures();
    const auto geometry = provider.cameraGeometry();
    const auto active = provider.activeSources();

    provider.setTextures({{quint8(1), texture(4, 13)}});
    provider.setCameraGeometry({});
    provider.setActiveSources({1});
    ASSERT_EQ(textures.size(), 2);
    EXPECT_EQ(textures.value(3).texture, 12u);
    EXPECT_EQ(textures.value(3).size, QSize(16, 16));
    EXPECT_EQ(geometry.value(3).tag, 255);
    EXPECT_EQ(active, (QSet<quint8>{0, 3}));
    // A publication replaces the whole set: sources 0 and 3 are gone, not merged with source 1.
    EXPECT_EQ(provider.textures().size(), 1);
    EXPECT_EQ(provider.activeSources(), QSet<quint8>{1});
}

TEST(SorvantaProvider, BufferingChangesAreAnnouncedAndLoggedOnce)
{
    TestProvider provider;
    QSignalSpy changed(&provider, &SorvantaProvider::bufferingChanged);
    QStringList lines;
    {
        // Captures only within this block, so the lines are copied out before the log object goes
        // away.
        CapturedLog log;
        provider.setBuffering(true);
        // Repeats the current state, so the three calls give two signals and two log lines.
        provider.setBuffering(true);
        provider.setBuffering(false);
        lines = log.lines();
    }
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(lines, (QStringList{"Buffering...", "Buffering done."}));
    EXPECT_FALSE(provider.rotatedTextures());
    EXPECT_FALSE(provider.property("rotatedTextures").toBool());
}
