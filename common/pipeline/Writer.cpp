/*
 * Takes ready frames from the input pool one by one and drops each through skip or hands it to
 * process, until the pool returns none, a stop is requested or the writer is finished. The loop
 * does not give a processed frame back, so process has to see to that, for instance through
 * release, which also reports progress and marks the end. Frame counts are kept per source and
 * cleared when a run starts.
 */
#include "Writer.h"

#include "Dimensions.h"
#include "Ticket.h"

#include "FramePool.h"
#include "ReadableFrame.h"
#include "TraceScope.h"
#include "Tracing.h"

#include <algorithm>
#include <iostream>
#include <optional>

Writer::Writer(const std::string& name)
    : ThreadBase(name)
{
    threadPool.setMaxThreadCount(QThread::idealThreadCount());
}

Writer::~Writer() = default;

QString Writer::stop()
{
    return ThreadBase::stop();
}

void Writer::requestStop()
{
    stopRequested = true;
}

bool Writer::skip(const std::shared_ptr<ReadableFrame>& frame)
{
    const Ticket& ticket = frame->ticket();
    if (!shuttingDown && !ticket.isHistoryFrame && !ticket.isFutureFrame) {
        return false;
    }
    frame->readDone();
    if (!finished) {
        reportProgress();
    }
    return true;
}

// Takes mutex, which is not recursive, so a caller must not hold it. Counts of 7, 9 and 8 are
// reported as lowest 7 and highest 9.
void Writer::finish()
{
    QMutexLocker locker(&mutex);
    if (!progressListener || frameCounts.empty()) {
        return;
    }
    int lowest = frameCounts.begin()->second;
    int highest = lowest;
    for (const auto& entry : frameCounts) {
        lowest = std::min(lowest, entry.second);
        highest = std::max(highest, entry.second);
    }
    progressListener->progress(lowest, lowest, highest, progressTotal);
}

void Writer::reportProgress()
{
    // The qualified call bypasses overrides, so during shutdown only the base report runs.
    if (shuttingDown) {
        Writer::finish();
    } else {
        finish();
    }
}

void Writer::release(const std::shared_ptr<ReadableFrame>& frame, bool moreFollow)
{
    frame->readDone();
    // The flag is set before the check below, so the last frame brings no progress report from
    // here.
    if (!moreFollow) {
        finished = true;
    }
    if (!finished) {
        reportProgress();
    }
}

int Writer::countFrame(int sourceId)
{
    QMutexLocker locker(&mutex);
    // Post-increment: a source's first frame gets 0, its second 1.
    return frameCounts[sourceId]++;
}

void Writer::run()
{
    Tracing::instance()->setThreadName(name);
    stopRequested = false;
    finished = false;
    {
        QMutexLocker locker(&mutex);
        frameCounts.clear();
    }
    while (!stopRequested && !finished) {
        std::shared_ptr<ReadableFrame> frame = inputPool ? inputPool->getReadyFrame() : nullptr;
        if (!frame) {
            break;
        }
        // The range's name is made per frame; without tracing nothing would record it.
        std::optional<TraceScope> range;
        if (Tracing::instance()->isEnabled()) {
            range.emplace(QString("[%1] Encoding:%2").arg(QString::fromStdString(name)).arg(frame->ticket().traceId()));
        }
        if (verbosity >= 3) {
            int count;
            {
                QMutexLocker locker(&mutex);
                count = frameCounts[frame->ticket().sourceId];
            }
            std::cout << "Writer: " << count << " " << frame->ticket() << std::endl;
        }
        if (!skip(frame)) {
            process(frame);
        }
    }
    if (verbosity >= 3) {
        std::cout << "Writer: no more incoming frames." << std::endl;
    }
}
