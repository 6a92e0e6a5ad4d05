#include "FrameSetSorter.h"

#include "Ticket.h"

#include <algorithm>
#include <climits>

FrameSetSorter::FrameSetSorter(int gapTimeoutMs)
    : gapTimeoutMs(std::max(gapTimeoutMs, 1))
{
    watchdog = std::thread([this] { watch(); });
}

FrameSetSorter::~FrameSetSorter()
{
    {
        QMutexLocker locker(&mutex);
        stopping = true;
        watchdogWake.wakeAll();
    }
    watchdog.join();
    for (FrameSet& set : parked) {
        giveBack(set);
    }
}

int32_t FrameSetSorter::keyOf(const FrameSet& set)
{
    int32_t key = INT32_MAX;
    for (const auto& frame : set) {
        const Ticket& ticket = frame->ticket();
        if (!ticket.isHistoryFrame && ticket.sequenceNumber >= 0) {
            key = std::min(key, ticket.sequenceNumber);
        }
    }
    return key;
}

void FrameSetSorter::giveBack(FrameSet& set)
{
    for (const auto& frame : qAsConst(set)) {
        frame->readDone();
    }
    set.clear();
}

void FrameSetSorter::deliver(FrameSet& set)
{
    const int32_t key = keyOf(set);
    QMutexLocker locker(&mutex);
    if (key == INT32_MAX) {
        // Nothing to order it by: it takes no place in the sequence.
        forward(set, key);
        return;
    }
    if (key < nextSequence || parked.contains(key)) {
        // Behind a gap already given up, or a second set of the same picture: out of order
        // for good.
        giveBack(set);
        return;
    }
    if (key == nextSequence) {
        forward(set, key);
        releaseDue();
        return;
    }
    if (parked.isEmpty()) {
        gapOpenSince.start();
    }
    parked.insert(key, set);
    watchdogWake.wakeAll();
}

void FrameSetSorter::forward(FrameSet& set, int32_t key)
{
    if (set.isEmpty()) {
        return;
    }
    auto section = set.first()->ticket().get<TextureFrameDispatcherTicketSection>();
    int32_t last = key;
    for (const auto& frame : qAsConst(set)) {
        const Ticket& ticket = frame->ticket();
        if (!ticket.isHistoryFrame) {
            last = std::max(last, ticket.sequenceNumber);
        }
    }
    const int32_t size = static_cast<int32_t>(set.size());
    if (section && section->defaultTarget) {
        section->defaultTarget->deliver(set);
    } else {
        giveBack(set);
    }
    if (key != INT32_MAX) {
        // A batch is numbered consecutively, so the next picture starts after the last number
        // of this one, which is key + size for a complete batch.
        nextSequence = std::max(key + size, last + 1);
    }
}

void FrameSetSorter::releaseDue()
{
    while (!parked.isEmpty() && parked.firstKey() <= nextSequence) {
        const int32_t key = parked.firstKey();
        FrameSet set = parked.take(key);
        if (key < nextSequence) {
            giveBack(set);
        } else {
            forward(set, key);
        }
    }
    if (!parked.isEmpty()) {
        gapOpenSince.start();
    }
}

void FrameSetSorter::watch()
{
    QMutexLocker locker(&mutex);
    while (!stopping) {
        if (parked.isEmpty()) {
            watchdogWake.wait(&mutex);
            continue;
        }
        const qint64 waited = gapOpenSince.elapsed();
        if (waited < gapTimeoutMs) {
            watchdogWake.wait(&mutex, static_cast<unsigned long>(gapTimeoutMs - waited));
            continue;
        }
        // The gap has been open too long: skip to the first parked set.
        nextSequence = parked.firstKey();
        releaseDue();
    }
}

void FrameSetSorter::reset()
{
    QMutexLocker locker(&mutex);
    for (FrameSet& set : parked) {
        giveBack(set);
    }
    parked.clear();
    nextSequence = 0;
}

int32_t FrameSetSorter::expectedSequence() const
{
    QMutexLocker locker(&mutex);
    return nextSequence;
}

int FrameSetSorter::parkedCount() const
{
    QMutexLocker locker(&mutex);
    return parked.size();
}
