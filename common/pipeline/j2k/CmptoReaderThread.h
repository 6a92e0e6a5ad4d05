#pragma once

#include "ThroughputCalculator.h"

#include <QThread>
#include <atomic>

class CmptoEngine;
struct CmptoImageTag;
struct cmpto_j2k_dec_img;

// Collects the decoded images of every job, copies their samples into the jobs' frames and
// completes the frames. It owns the throughput statistic; it takes no engine lock. The engine
// starts it under its mutex and restarts it once its loop has ended.
class CmptoReaderThread : public QThread
{
    Q_OBJECT

public:
    explicit CmptoReaderThread(CmptoEngine* engine);

    // Copies one decoded image's samples into its frame; false when they could not be had.
    bool copySamples(cmpto_j2k_dec_img* img, const CmptoImageTag& tag);

    CmptoEngine* engine; // not owned
    ThroughputCalculator throughput;
    // Set when run is about to return, so that the next submission waits for it and restarts.
    std::atomic<bool> loopEnded{false};

protected:
    void run() override;
};
