#pragma once

#include "ThreadBase.h"

#include <QMutex>
#include <QThreadPool>
#include <atomic>
#include <map>
#include <memory>

class FramePool;
class ReadableFrame;

// The stage at the end of a pipe: consumes the ready frames of inputPool one by one, in the
// pool's order. The loop, skip and process run on the writer's thread; shuttingDown,
// stopRequested and finished may be set from other threads and are read before each frame;
// mutex guards frameCounts.
class Writer : public ThreadBase
{
public:
    // Told how far a writer has got: (lowest, lowest, highest count over the cameras, total).
    class ProgressListener
    {
    public:
        virtual void progress(int done, int lowest, int highest, int total) = 0;

    protected:
        ~ProgressListener() = default;
    };

    explicit Writer(const std::string& name = "Writer");
    ~Writer() override;

    QString stop() override;

    // The loop ends before its next frame.
    virtual void requestStop();
    // Drops a frame (releasing it itself) when the writer is shutting down or the frame is a
    // history or future frame; true when dropped.
    virtual bool skip(const std::shared_ptr<ReadableFrame>& frame);
    // Consumes a frame that was not dropped.
    virtual void process(const std::shared_ptr<ReadableFrame>& frame) = 0;
    // The progress report after a frame was dropped or released.
    virtual void finish();

    // Releases the frame; without more frames to follow the writer is finished.
    void release(const std::shared_ptr<ReadableFrame>& frame, bool moreFollow);
    // The count of frames so far of one camera, then one more.
    int countFrame(int sourceId);

    int progressTotal = -1;
    ProgressListener* progressListener = nullptr; // not owned
    // Set by the pipe owner before it tears the pipe down: from then on frames are only released.
    std::atomic<bool> shuttingDown{false};
    QThreadPool threadPool;
    std::shared_ptr<FramePool> inputPool;

protected:
    void run() override;
    void reportProgress();

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};
    QMutex mutex;
    std::map<int, int> frameCounts;
};
