// Tells ThreadSanitizer about Qt's locks in a test built with it. Qt itself is not instrumented, so
// the sanitizer cannot see that QMutex orders the accesses it guards and would report every guarded
// access as a race. The program's calls of QMutex and QWaitCondition (QMutexLocker's included) come
// here first; each forwards to Qt's own function and marks the lock's acquire and release.
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>
#include <dlfcn.h>

extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace {

template <class Function>
Function qtFunction(const char* mangledName)
{
    // The next definition after this executable's own: Qt's.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, mangledName));
}

} // namespace

void QMutex::lock()
{
    static const auto qtLock = qtFunction<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    qtLock(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout)
{
    static const auto qtTryLock = qtFunction<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = qtTryLock(this, timeout);
    if (locked) {
        __tsan_acquire(this);
    }
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto qtUnlock = qtFunction<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    qtUnlock(this);
}

bool QWaitCondition::wait(QMutex* mutex, unsigned long time)
{
    static const auto qtWait =
        qtFunction<bool (*)(QWaitCondition*, QMutex*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(mutex);
    const bool woken = qtWait(this, mutex, time);
    __tsan_acquire(mutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* mutex, QDeadlineTimer deadline)
{
    static const auto qtWait = qtFunction<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(mutex);
    const bool woken = qtWait(this, mutex, deadline);
    __tsan_acquire(mutex);
    return woken;
}
