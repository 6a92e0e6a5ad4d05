#pragma once

#include <QMutex>
#include <QWaitCondition>
#include <atomic>

// A counting semaphore of ring samples that makes a system call only when a thread waits for
// samples (QSemaphore wakes on every release on this platform, a call per audio block). A
// negative time-out waits for ever, 0 not at all. Any thread.
class SampleSemaphore
{
public:
    int available() const { return count.load(); }
    bool tryAcquire(int n);
    bool tryAcquire(int n, int timeoutMs);
    void release(int n);

private:
    std::atomic<int> count{0};
    std::atomic<int> waiters{0};
    QMutex mutex;
    QWaitCondition released;
};
