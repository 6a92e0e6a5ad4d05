#pragma once

#include "FrameRecycler.h"

#include <QMutex>
#include <memory>
#include <vector>

// Stands in for a pool: records the frames given back to it. Frames report from any thread;
// mutex guards both lists.
class RecordingPool final : public FrameRecycler
{
public:
    void frameReady(std::shared_ptr<Frame> frame) override
    {
        QMutexLocker lock(&mutex);
        ready.push_back(frame);
    }
    void frameDone(std::shared_ptr<Frame> frame) override
    {
        QMutexLocker lock(&mutex);
        done.push_back(frame);
    }
    size_t doneCount()
    {
        QMutexLocker lock(&mutex);
        return done.size();
    }
    bool wasReturned(const Frame* frame)
    {
        QMutexLocker lock(&mutex);
        for (const auto& returned : done) {
            if (returned.get() == frame) {
                return true;
            }
        }
        return false;
    }
    QMutex mutex;
    std::vector<std::shared_ptr<Frame>> ready;
    std::vector<std::shared_ptr<Frame>> done;
};
