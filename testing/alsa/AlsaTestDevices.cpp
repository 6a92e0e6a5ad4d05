/*
 * Sets up sound capture through environment variables and reads back what was played as floats.
 * The capture is either an ordinary file, read whole by readCapture, or a FIFO that a PacedCapture
 * empties on its own thread at a fixed byte rate. That thread starts in the constructor, appends
 * decoded samples to a shared vector under the mutex and ends when the destructor sets the stop
 * flag. PacedCapture::use has to run before the device opens its capture, since it only sets the
 * variable.
 */
#include "AlsaTestDevices.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AlsaTestDevices {

void use(bool withDevice)
{
    if (withDevice) {
        // The test file comes after the system's own, so its definitions are read on top of the
        // standard ones.
        qputenv("ALSA_CONFIG_PATH", QByteArray("/usr/share/alsa/alsa.conf:") + IXA_ALSA_TEST_CONFIG);
    } else {
        qunsetenv("ALSA_CONFIG_PATH");
    }
    qputenv("JACK_NO_START_SERVER", "1");
}

void captureTo(const QString& path)
{
    qputenv("IXA_AUDIO_CAPTURE", QFile::encodeName(path));
}

std::vector<float> readCapture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    // The division drops an incomplete last sample: 4098 bytes give 1024 floats. A file that
    // cannot be opened gives an empty vector, just as an empty one does.
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

} // namespace AlsaTestDevices

namespace {

// 48000 frames of two 4-byte samples, so 384000 bytes a second.
constexpr double BytesPerSecond = 48000.0 * 2 * sizeof(float);

} // namespace

PacedCapture::PacedCapture()
{
    if (!dir.isValid()) {
        return;
    }
    path = dir.filePath(QStringLiteral("capture.fifo"));
    const QByteArray name = QFile::encodeName(path);
    if (mkfifo(name.constData(), 0600) != 0) {
        return;
    }
    // Opened for reading first and without waiting, so that the device's open for writing finds a
    // reader and does not block.
    fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    // Reached only when the directory, the FIFO and the descriptor all exist; after an earlier
    // return no thread runs and isValid() stays false.
    valid = true;
    thread = std::thread([this]() { drain(); });
}

PacedCapture::~PacedCapture()
{
    // The flag comes before the join, or drain() would never return, and the join comes before the
    // close, because the thread still reads from fd.
    stopping = true;
    if (thread.joinable()) {
        thread.join();
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

void PacedCapture::use() const
{
    AlsaTestDevices::captureTo(path);
}

std::vector<float> PacedCapture::samples() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return drained;
}

void PacedCapture::drain()
{
    using Clock = std::chrono::steady_clock;
    std::vector<char> chunk(16384);
    std::vector<char> partial;
    double allowed = 0.0;
    auto last = Clock::now();
    bool started = false;
    while (!stopping) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto now = Clock::now();
        // The drain starts with the first bytes, so that the pace is the stream's from then on.
        if (started) {
            allowed += std::chrono::duration<double>(now - last).count() * BytesPerSecond;
        } else {
            // Until the first bytes arrive each pass may take up to one chunk, 16384 bytes;
            // afterwards a 2 ms pass earns about 768.
            allowed = double(chunk.size());
        }
        // Updated even while held, so that the time spent holding earns no allowance on release.
        last = now;
        if (holding) {
            allowed = 0.0;
            continue;
        }
        while (allowed >= 1.0) {
            const size_t want = std::min(chunk.size(), size_t(allowed));
            const ssize_t got = ::read(fd, chunk.data(), want);
            // Zero means no writer has the FIFO open, a negative result usually that it is empty;
            // both just end this pass.
            if (got <= 0) {
                break;
            }
            started = true;
            allowed -= double(got);
            partial.insert(partial.end(), chunk.data(), chunk.data() + got);
            // A read may end inside a sample: of 10 bytes, 8 become two floats and 2 wait in
            // partial for the next read.
            const size_t whole = partial.size() / sizeof(float) * sizeof(float);
            std::lock_guard<std::mutex> lock(mutex);
            const size_t at = drained.size();
            drained.resize(at + whole / sizeof(float));
            std::memcpy(drained.data() + at, partial.data(), whole);
            partial.erase(partial.begin(), partial.begin() + std::ptrdiff_t(whole));
        }
        if (!started) {
            allowed = 0.0;
        }
        // Bounded: a stalled reader must not let a backlog through all at once later.
        allowed = std::min(allowed, BytesPerSecond * 0.02);
    }
}
