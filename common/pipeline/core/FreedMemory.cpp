#include "FreedMemory.h"

#include <QThreadPool>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// One worker, which leaves when it has had nothing to do for a while. Never destroyed: memory may
// still be freed on other threads while the exit tears down the process's statics.
QThreadPool& trimmer()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

// A trim is queued and has not started yet.
std::atomic<bool> trimQueued{false};

std::function<void()>& trimOverride()
{
    static std::function<void()> trim;
    return trim;
}

} // namespace

FreedMemory::FreedMemory(QObject* parent)
    : QObject(parent)
{
}

void FreedMemory::returnAfterDestroyed(QObject* object)
{
    if (object == nullptr)
        return;
    // A window's scene graph goes with its render thread inside its destructor; the items it held
    // are deleted later in the same turn of the event loop, so the trim waits for the next one.
    connect(object, &QObject::destroyed, this,
            [this]() { QMetaObject::invokeMethod(this, &FreedMemory::returnSoon, Qt::QueuedConnection); });
}

void FreedMemory::returnSoon()
{
    if (trimQueued.exchange(true)) {
        return;
    }
    trimmer().start([] {
        // Cleared first: what is freed while this trim runs asks for the next one.
        trimQueued = false;
        returnNow();
    });
}

void FreedMemory::returnNow()
{
    if (const std::function<void()>& trim = trimOverride()) {
        trim();
        return;
    }
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void FreedMemory::setTrim(std::function<void()> trim)
{
    trimOverride() = std::move(trim);
}
