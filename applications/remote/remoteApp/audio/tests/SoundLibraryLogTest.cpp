// The sound libraries' diagnostics go to Qt's log, not to the terminal: alsa-lib's through its error
// handler, libjack's through its message functions, both taken over before PortAudio starts.
#include "SoundLibraryLog.h"
#include "AlsaTestDevices.h"
#include "AudioSourcePlayer.h"
#include "CapturedLog.h"

#include <QByteArray>
#include <alsa/asoundlib.h>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// What the process writes to file descriptor 2 while one of these lives, into a file (a pipe that
// nobody reads could fill and stall the writer).
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        char name[] = "/tmp/ixa-stderr-XXXXXX";
        file = mkstemp(name);
        if (file < 0) {
            return;
        }
        unlink(name);
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        if (saved >= 0) {
            dup2(file, STDERR_FILENO);
        }
    }
    ~StandardErrorCapture()
    {
        restore();
        if (file >= 0) {
            close(file);
        }
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    bool isValid() const { return file >= 0 && saved >= 0; }

    // Puts standard error back and returns what was written to it.
    QByteArray finish()
    {
        restore();
        QByteArray text;
        if (file < 0) {
            return text;
        }
        lseek(file, 0, SEEK_SET);
        char chunk[4096];
        ssize_t got = 0;
        while ((got = read(file, chunk, sizeof chunk)) > 0) {
            text.append(chunk, int(got));
        }
        return text;
    }

private:
    void restore()
    {
        if (saved >= 0) {
            std::fflush(stderr);
            dup2(saved, STDERR_FILENO);
            close(saved);
            saved = -1;
        }
    }

    int file = -1;
    int saved = -1;
};

bool hasSoundCard()
{
    int card = -1;
    return snd_card_next(&card) == 0 && card >= 0;
}

// Whether the process has libjack loaded (PortAudio links it where it was built with JACK).
bool jackLoaded()
{
    void* library = dlopen("libjack.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        return false;
    }
    dlclose(library);
    return true;
}

} // namespace

TEST(SoundLibraryLog, AnAlsaErrorReachesTheLogAndNotStandardError)
{
    SoundLibraryLog::install();
    CapturedLog log;
    StandardErrorCapture terminal;
    ASSERT_TRUE(terminal.isValid());
    snd_pcm_t* pcm = nullptr;
    const int opened = snd_pcm_open(&pcm, "ixa_no_such_pcm", SND_PCM_STREAM_PLAYBACK, 0);
    const QByteArray written = terminal.finish();
    if (opened == 0) {
        snd_pcm_close(pcm);
    }
    ASSERT_LT(opened, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("ALSA lib"))) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown PCM ixa_no_such_pcm"))) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(written.isEmpty()) << written.toStdString();
}

// The player initialises PortAudio, which asks every ALSA device and the JACK server; with neither
// there, each answer is a complaint, and each must land in the log.
TEST(SoundLibraryLog, APlayerWithoutSoundDeviceOrJackServerKeepsStandardErrorClean)
{
    AlsaTestDevices::use(false);
    // A server by a name nobody runs: the connection fails even where a JACK server is up.
    qputenv("JACK_DEFAULT_SERVER", "ixa-no-such-jack-server");
    CapturedLog log;
    StandardErrorCapture terminal;
    ASSERT_TRUE(terminal.isValid());
    {
        AudioSourcePlayer player;
    }
    const QByteArray written = terminal.finish();
    AlsaTestDevices::use(true);
    qunsetenv("JACK_DEFAULT_SERVER");

    EXPECT_TRUE(written.isEmpty()) << written.toStdString();
    const std::string lines = log.lines().join('\n').toStdString();
    if (!hasSoundCard()) {
        EXPECT_TRUE(log.contains(QStringLiteral("ALSA lib"))) << lines;
    }
    if (jackLoaded()) {
        EXPECT_TRUE(SoundLibraryLog::jackMessagesTaken());
        EXPECT_TRUE(log.contains(QStringLiteral("JACK: Cannot connect to server"))) << lines;
    }
}
