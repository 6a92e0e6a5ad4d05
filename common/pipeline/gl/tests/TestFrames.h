#pragma once

#include "Dimensions.h"
#include "FrameRecycler.h"
#include "TextureFrameHost.h"

#include <QMutex>
#include <memory>
#include <vector>

// Stands in for a pool: records the frames given back to it.
class RecordingPool : public FrameRecycler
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

// A packed four-channel picture with samples of the given size in bytes.
inline Dimensions rgbaDimensions(int width, int height, int bytesPerSample = 1)
{
    Dimensions d;
    d.width = width;
    d.height = height;
    d.channels = 4;
    d.layout = Dimensions::Packed;
    d.containerBits = bytesPerSample * 8;
    d.bitDepth = bytesPerSample * 8;
    d.sampleType = bytesPerSample == 4 ? Dimensions::Float : Dimensions::UInt;
    d.image = 1;
    return d;
}
