#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// The ALSA devices of the audio tests, without a sound card: the default PCM is a file PCM over
// alsa-lib's null PCM (ixa-test-pcm.conf) that writes what PortAudio plays to IXA_AUDIO_CAPTURE.
namespace AlsaTestDevices {

// Points ALSA at the test configuration and keeps JACK from starting a server; call before the
// first PortAudio initialisation. withDevice false removes the configuration, leaving no device.
void use(bool withDevice = true);
// Where the default device writes from its next open on.
void captureTo(const QString& path);
// Frames of silence the stream writes before its first callback's samples.
constexpr int PrimingFrames = 2048;
// Interleaved stereo float samples of a capture file.
std::vector<float> readCapture(const QString& path);

} // namespace AlsaTestDevices

// A FIFO as the capture, drained on a thread of its own at 48000 stereo float frames a second,
// which paces the stream's callbacks like a sound card. Everything drained is kept. The drain
// thread appends under mutex, which samples() takes to copy; stopping and holding are atomics.
class PacedCapture
{
public:
    PacedCapture();
    ~PacedCapture();
    PacedCapture(const PacedCapture&) = delete;
    PacedCapture& operator=(const PacedCapture&) = delete;

    bool isValid() const { return valid; }
    // Makes it the default device's capture.
    void use() const;
    // While held nothing is drained: the stream's thread blocks once the FIFO is full.
    void hold(bool held) { holding = held; }
    // The samples drained so far.
    std::vector<float> samples() const;

private:
    void drain();

    QTemporaryDir dir;
    QString path;
    bool valid = false;
    int fd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> holding{false};
    mutable std::mutex mutex;
    std::vector<float> drained;
    std::thread thread;
};
