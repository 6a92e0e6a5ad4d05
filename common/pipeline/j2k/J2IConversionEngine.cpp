#include "J2IConversionEngine.h"

#include "J2KTicketSection.h"
#include "J2kEncodeRunnable.h"
#include "J2kLogging.h"
#include "SdiMetadataCodec.h"

#include <QDebug>
#include <QMutexLocker>
#include <QWeakPointer>
#include <algorithm>
#include <mutex>

namespace {

// J2IEngine::instance() is a plain pointer that callers use without holding anything; this object
// is what it points at. It has no state and a trivial destructor, so it stays valid to the very end
// of the process, and each conversion takes the shared engine for as long as it runs.
class SharedEngineForwarder final : public J2IEngine
{
public:
    constexpr SharedEngineForwarder() = default;
    int process(J2KTicketSection& section, const SdiCameraBlock& camera, const QSharedPointer<SdiMetadataCodec>& codec,
                int planeLayout) override
    {
        const QSharedPointer<J2IConversionEngine> engine = J2IConversionEngine::instance();
        return engine->process(section, camera, codec, planeLayout);
    }
};

SharedEngineForwarder forwarder;

QMutex instanceMutex;
QWeakPointer<J2IConversionEngine> sharedEngine;
std::once_flag forwarderInstalled;

} // namespace

// clang-format off
const uint8_t J2IConversionEngine::fallbackCodestream[fallbackSize] = {
    0xFF, 0x4F,
    0xFF, 0x51, 0x00, 0x29, 0x00, 0x00,
    0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x09, 0x01, 0x01,
    0xFF, 0x52, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x05, 0x03, 0x0E, 0x00,
    0xFF, 0x5C, 0x00, 0x17, 0x42,
    0x6F, 0x34, 0x6F, 0x4C, 0x6F, 0x4C, 0x6F, 0x62, 0x58, 0x03, 0x58, 0x03, 0x58, 0x45, 0x5F, 0xD2, 0x5F, 0xD2,
    0x5F, 0x60,
    0xFF, 0x90, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x00, 0x01,
    0xFF, 0x93,
    0x80, 0x80, 0x80, 0x80,
    0xFF, 0xD9,
    0x00, 0x00, 0x00, 0x00,
};
// clang-format on

QSharedPointer<J2IConversionEngine> J2IConversionEngine::instance()
{
    installForwarder();
    QMutexLocker lock(&instanceMutex);
    QSharedPointer<J2IConversionEngine> engine = sharedEngine.toStrongRef();
    if (!engine) {
        engine = QSharedPointer<J2IConversionEngine>(new J2IConversionEngine);
        sharedEngine = engine;
    }
    return engine;
}

void J2IConversionEngine::installForwarder()
{
    std::call_once(forwarderInstalled, [] { J2IEngine::install(&forwarder); });
}

J2IConversionEngine::J2IConversionEngine() = default;

J2IConversionEngine::~J2IConversionEngine()
{
    pool.waitForDone(5000);
    // Give back the threads the first conversion reserved, so the pool can wind down.
    for (std::size_t i = 0; i < runnables.size(); ++i) {
        pool.releaseThread();
    }
}

J2kEncodeRunnable* J2IConversionEngine::runnable(int i) const
{
    return i >= 0 && std::size_t(i) < runnables.size() ? runnables[std::size_t(i)].get() : nullptr;
}

void J2IConversionEngine::ensureRunnables()
{
    if (!runnables.empty()) {
        return;
    }
    qCDebug(lcJ2k).nospace() << "Creating J2IEngine (" << static_cast<const void*>(this)
                             << "), should be only created once";
    for (int i = 0; i < runnableCount; ++i) {
        auto job = std::make_unique<J2kEncodeRunnable>();
        buffers.push_back(std::make_unique<uint16_t[]>(workBufferSize / 2));
        job->setWorkBuffer(buffers.back().get(), workBufferSize);
        runnables.push_back(std::move(job));
        pool.reserveThread();
    }
}

int J2IConversionEngine::process(J2KTicketSection& section, const SdiCameraBlock& camera,
                                 const QSharedPointer<SdiMetadataCodec>& codec, int planeLayout)
{
    QMutexLocker lock(&mutex);
    ensureRunnables();
    const int partCount = std::min(std::max(section.partCount, 0), runnableCount);
    const int option = camera.codingMode() >= 6 ? 1 : 0;
    bool fallback[runnableCount] = {};
    bool started[runnableCount] = {};
    for (int i = 0; i < partCount; ++i) {
        const std::size_t part = std::size_t(i);
        J2kEncodeRunnable& job = *runnables[part];
        const auto location = SdiMetadata::partLocation(camera, planeLayout, i);
        const int first = location.first;
        const int chunks = location.second;
        if (chunks <= 4) {
            section.partSizes[part] = 0;
            job.setResult(0);
            continue;
        }
        if (!section.parts[part]) {
            section.parts[part] = std::make_shared<QByteArray>();
        }
        // The range comes from the frame: it must lie inside the frame's data chunks, and its bytes
        // must fit the work buffer, or the part gets the fallback.
        if (!codec || first < 0 || first > SdiMetadataCodec::dataChunkCount - chunks ||
            std::size_t(chunks) * SdiMetadataCodec::maxChunkBytes > workBufferSize) {
            fallback[i] = true;
            continue;
        }
        // 20 % over the chunks' bytes, so that the code-stream is written straight into the part.
        const uint64_t capacity = uint64_t(double(chunks) * 1.2 * 1200.0);
        QByteArray& bytes = *section.parts[part];
        if (uint64_t(bytes.size()) < capacity) {
            bytes.resize(int(capacity));
        }
        section.partSizes[part] = int64_t(capacity);
        job.setPart(reinterpret_cast<uint8_t*>(bytes.data()), std::size_t(capacity), first, chunks, codec);
        job.encoder().setOption(option);
        pool.start(&job, 0);
        started[i] = true;
    }
    pool.waitForDone();
    for (int i = 0; i < partCount; ++i) {
        const std::size_t part = std::size_t(i);
        const int result = runnables[part]->result();
        if (fallback[i] || (started[i] && result != 0 && result != -2)) {
            QByteArray& bytes = *section.parts[part];
            if (std::size_t(bytes.size()) < fallbackSize) {
                bytes.resize(int(fallbackSize));
            }
            bytes.replace(0, int(fallbackSize), reinterpret_cast<const char*>(fallbackCodestream), int(fallbackSize));
            section.partSizes[part] = int64_t(fallbackSize);
        }
    }
    return 0;
}
