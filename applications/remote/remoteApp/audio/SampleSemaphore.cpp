#include "SampleSemaphore.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

bool SampleSemaphore::tryAcquire(int n)
{
    int current = count.load();
    while (current >= n) {
        if (count.compare_exchange_weak(current, current - n)) {
            return true;
        }
    }
    return false;
}

bool SampleSemaphore::tryAcquire(int n, int timeoutMs)
{
    if (tryAcquire(n)) {
        return true;
    }
    if (timeoutMs == 0) {
        return false;
    }
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    QMutexLocker locker(&mutex);
    // Counted before the count is looked at again: a release that comes after the look sees the
    // waiter and wakes it under the mutex, which this thread only gives up inside wait.
    ++waiters;
    bool taken = tryAcquire(n);
    while (!taken && released.wait(&mutex, deadline)) {
        taken = tryAcquire(n);
    }
    if (!taken) {
        // The wait timed out; the samples may have come at its very end.
        taken = tryAcquire(n);
    }
    --waiters;
    return taken;
}

void SampleSemaphore::release(int n)
{
    count += n;
    if (waiters.load() > 0) {
        QMutexLocker locker(&mutex);
        released.wakeAll();
    }
}
