#pragma once

#include "TextureFrameDispatcherTicketSection.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QWaitCondition>
#include <cstdint>
#include <thread>

// Passes frame sets on to the receiver named in their section strictly in the order in which
// their pictures entered the pipe. deliver may be called from any thread; mutex guards
// nextSequence, parked and the watchdog's state, and is held while the receiver's deliver runs
// (so the receiver's lock always comes second). A watchdog thread of its own gives up a gap that
// has stayed open for gapTimeoutMs, so that a picture that never arrives cannot hold back every
// later one (and their frames) for good.
class FrameSetSorter : public TextureFrameDispatcherTicketSection::Target
{
public:
    using FrameSet = TextureFrameDispatcherTicketSection::FrameSet;

    explicit FrameSetSorter(int gapTimeoutMs = 500);
    // Parked sets are given back with readDone (they were never uploaded, so no GL call).
    ~FrameSetSorter();
    FrameSetSorter(const FrameSetSorter&) = delete;
    FrameSetSorter& operator=(const FrameSetSorter&) = delete;

    void deliver(FrameSet& set) override;
    // Back to the first number, with the pipe head's numbering; parked sets are given back.
    void reset();

    // The smallest sequenceNumber of the set's numbered frames (history frames keep old numbers
    // and are left out); INT32_MAX when none is numbered.
    static int32_t keyOf(const FrameSet& set);

    int32_t expectedSequence() const;
    int parkedCount() const;

private:
    void forward(FrameSet& set, int32_t key);
    void releaseDue();
    void watch();
    static void giveBack(FrameSet& set);

    mutable QMutex mutex;
    int32_t nextSequence = 0;
    QMap<int32_t, FrameSet> parked;
    QWaitCondition watchdogWake;
    QElapsedTimer gapOpenSince;
    const int gapTimeoutMs;
    bool stopping = false;
    std::thread watchdog;
};
