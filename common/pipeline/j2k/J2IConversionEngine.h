#pragma once

#include "J2IEngine.h"

#include <QMutex>
#include <QSharedPointer>
#include <QThreadPool>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class J2kEncodeRunnable;

// The process-wide converter of J2I coded cameras: rebuilds one JPEG 2000 code-stream per plane of
// a camera's code-stream section, the planes in parallel on four reusable jobs. A plane that cannot
// be converted gets the fallback code-stream (a uniform picture).
//
// Threads: process may be called from any reader thread; mutex makes conversions take turns, so the
// runnables and work buffers belong to one conversion at a time. instance has its own global mutex.
class J2IConversionEngine final : public J2IEngine
{
public:
    static constexpr int runnableCount = 4;
    static constexpr std::size_t workBufferSize = 302400;
    static constexpr std::size_t fallbackSize = 108;
    // A 1024 x 1024 code-stream whose four packets include no code-block, and four zero bytes.
    static const uint8_t fallbackCodestream[fallbackSize];

    // The shared engine, made on first use and kept while someone holds it. The first call also
    // installs a forwarder as the pipeline's J2IEngine, which takes the shared engine per conversion.
    static QSharedPointer<J2IConversionEngine> instance();
    // Installs that forwarder (once per process; it lives as long as the process).
    static void installForwarder();

    ~J2IConversionEngine();
    J2IConversionEngine(const J2IConversionEngine&) = delete;
    J2IConversionEngine& operator=(const J2IConversionEngine&) = delete;

    // Every part of the section gets a code-stream (its length the reserved capacity), the fallback
    // code-stream (length 108) or nothing (length 0, for a part of four chunks or fewer). Always 0.
    int process(J2KTicketSection& section, const SdiCameraBlock& camera, const QSharedPointer<SdiMetadataCodec>& codec,
                int planeLayout) override;

    // The runnable of part i (made by the first conversion), for inspection between conversions.
    J2kEncodeRunnable* runnable(int i) const;

private:
    J2IConversionEngine();
    void ensureRunnables();

    QMutex mutex;
    std::vector<std::unique_ptr<J2kEncodeRunnable>> runnables;
    std::vector<std::unique_ptr<uint16_t[]>> buffers;
    QThreadPool pool;
};
