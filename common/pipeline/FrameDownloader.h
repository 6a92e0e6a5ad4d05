#pragma once

#include "Writer.h"

#include <CL/cl.h>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <memory>

// The writer that reads each frame's device data back into its host memory with asynchronous
// OpenCL reads and hands the frames on, in the order they arrived, from a worker thread.
// Threads: process runs on the writer's thread; the worker takes completed downloads; the read
// completions arrive on OpenCL driver threads. signal->mutex guards the pending list and the
// worker's stop flag, and every done flag is set under it before signal->condition is woken, so
// the worker never misses a completion. dispatch is called from both the writer's and the
// worker's thread.
class FrameDownloader : public Writer
{
public:
    explicit FrameDownloader(const std::string& name = "Writer");
    // Stops the worker if the owner did not; the owner stops the downloader before a subclass
    // is destroyed, because the worker calls dispatch.
    ~FrameDownloader() override;

    // Stops the writer thread, then the worker once it has handed on every pending download.
    QString stop() override;
    // Never drops a frame: history and future frames are downloaded and then released.
    bool skip(const std::shared_ptr<ReadableFrame>& frame) override;
    void process(const std::shared_ptr<ReadableFrame>& frame) override;
    // Hands on a frame whose host copy is complete (or whose ticket failed).
    virtual void dispatch(const std::shared_ptr<ReadableFrame>& frame) = 0;

protected:
    // Whether the frame's device data must be read back before dispatch; frames without device
    // memory go on at once.
    virtual bool needsDownload(const std::shared_ptr<ReadableFrame>& frame) const;

private:
    // Shared with every pending download, so that a completion arriving late still finds both.
    struct Signal
    {
        QMutex mutex;
        QWaitCondition condition;
    };

    // Done is 0 while the read runs, 1 when the frame may go on; status is the read's
    // completion status (CL_COMPLETE, or the error the driver reported). read holds the read's
    // event, so that the worker can ask a driver that does not call back for failed commands.
    struct PendingDownload
    {
        std::shared_ptr<ReadableFrame> frame;
        std::shared_ptr<Signal> signal;
        std::shared_ptr<std::atomic<int>> done;
        std::shared_ptr<std::atomic<int>> status;
        std::shared_ptr<_cl_event> read;
    };

    class Worker : public QThread
    {
    public:
        explicit Worker(FrameDownloader* downloader)
            : downloader(downloader)
        {
        }

    protected:
        void run() override;

    private:
        FrameDownloader* const downloader;
    };

    static void CL_CALLBACK downloadCompleteCallback(cl_event event, cl_int status, void* userData);
    static void markDone(const PendingDownload& download);
    // The frame of the oldest pending download once it is done; null when stopped and drained.
    std::shared_ptr<ReadableFrame> nextCompleted();
    void stopWorker();

    Worker worker;
    std::shared_ptr<Signal> signal = std::make_shared<Signal>();
    std::deque<PendingDownload> pending;
    bool workerStop = false;
};
