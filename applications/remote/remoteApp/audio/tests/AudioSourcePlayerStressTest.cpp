// The player under load, built with ThreadSanitizer: the frame decoder writing at frame rate with
// discontinuities and capture changes, the stream's callback, and the GUI thread starting, stopping,
// detaching and re-attaching; and a provider destroyed while its audio plays.
#include "AudioSourceBuffer.h"
#include "AudioSourcePlayer.h"
#include "PlayerTestSupport.h"

#include <QSignalSpy>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace PlayerTest;

namespace {

// No window is needed here: the minimal platform keeps Qt's X11 event thread, whose locks the
// sanitizer cannot see inside the uninstrumented plugin, out of the process. Set before main makes
// the application.
const bool minimalPlatform = qputenv("QT_QPA_PLATFORM", "minimal");

const auto* const alsaEnvironment = ::testing::AddGlobalTestEnvironment(new AlsaEnvironment);

TEST(PlayerProviderLifetime, AProviderDestroyedWhilePlayingEndsTheCallbacks)
{
    CaptureFile capture;
    auto provider = std::make_unique<TestProvider>();
    provider->audioBuffer.initialize(8, 48000, 6000, true);
    provider->audioBuffer.addMetadata(metadataBlock(AudioChannelMetadata::MicrophoneArrayMk0));
    AudioSourcePlayer player;
    player.setSorvantaProvider(providerValue(provider.get()));
    QSignalSpy changed(&player, &AudioSourcePlayer::sorvantaProviderChanged);
    provider->setRunning(true);
    ASSERT_TRUE(waitFor([&] { return player.callbackCount() >= 20; }));
    provider.reset();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(player.sorvantaProvider().value<SorvantaProvider*>());
    const quint64 after = player.callbackCount();
    QTest::qWait(50);
    EXPECT_EQ(player.callbackCount(), after);
}

// ---- Stress ---------------------------------------------------------------------------------

TEST(PlayerStress, WriterCallbackAndGuiTogglingTogether)
{
    CaptureFile capture;
    TestProvider provider;
    provider.audioBuffer.initialize(8, 48000, 6000, true);
    const std::vector<qint32> frame = planeWave(4, 45.0f);
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    // The frame decoder: a frame's audio (1600 frames) at 30 frames a second, a discontinuity and a
    // new block of the other array now and then.
    std::thread writer([&] {
        std::vector<qint32> audio(1600 * Channels);
        for (size_t i = 0; i < audio.size(); ++i) {
            audio[i] = frame[i % frame.size()];
        }
        int n = 0;
        while (!done) {
            AudioChannelMetadata* block = n % 10 == 0 ? metadataBlock(n % 20 == 0 ? 3 : 4) : nullptr;
            if (!provider.audioBuffer.writeInt32(audio.data(), audio.size(), block, n % 7 == 3, 0)) {
                delete[] block;
            }
            ++n;
            frames = n;
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    });
    AudioSourcePlayer player;
    player.setSorvantaProvider(providerValue(&provider));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 200 && timer.elapsed() < 60000; ++i) {
        provider.setRunning(i % 2 == 0);
        player.setViewYaw(i * 3.0);
        player.setGain(1.0 - (i % 5) * 0.1);
        if (i % 25 == 24) {
            player.setSorvantaProvider(QVariant());
            player.setSorvantaProvider(providerValue(&provider));
        }
        if (i % 2 == 0) {
            const quint64 before = player.callbackCount();
            // Bounded: a set-up may wait for the next metadata block.
            waitFor([&] { return player.callbackCount() > before; }, 200);
        }
    }
    provider.setRunning(true);
    ASSERT_TRUE(waitFor([&] { return player.processorType() == 3; }));
    const quint64 before = player.callbackCount();
    EXPECT_TRUE(waitFor([&] { return player.callbackCount() > before + 10; }));
    done = true;
    writer.join();
    player.setSorvantaProvider(QVariant());
    EXPECT_GT(frames.load(), 10);
    EXPECT_TRUE(provider.audioBuffer.readPositionConsistent());
    EXPECT_TRUE(provider.audioBuffer.writePositionConsistent());
}

} // namespace
