#include "FrameDownloader.h"

#include "Dimensions.h"
#include "Ticket.h"

#include "ClContextRecord.h"
#include "ErrorMessage.h"
#include "FrameEvents.h"
#include "FrameImageFormat.h"
#include "FrameLayout.h"
#include "ReadableFrame.h"

#include <QCoreApplication>
#include <iostream>

namespace {
// How often the worker looks at a read that has not completed.
constexpr unsigned long failedReadPollMs = 100;
} // namespace

FrameDownloader::FrameDownloader(const std::string& name)
    : Writer(name)
    , worker(this)
{
    worker.start(QThread::InheritPriority);
}

FrameDownloader::~FrameDownloader()
{
    stopWorker();
}

QString FrameDownloader::stop()
{
    ThreadBase::stop();
    stopWorker();
    return QString();
}

void FrameDownloader::stopWorker()
{
    {
        QMutexLocker locker(&signal->mutex);
        workerStop = true;
        signal->condition.wakeAll();
    }
    worker.wait();
}

bool FrameDownloader::skip(const std::shared_ptr<ReadableFrame>&)
{
    return false;
}

bool FrameDownloader::needsDownload(const std::shared_ptr<ReadableFrame>& frame) const
{
    return frame->layout()->deviceMemory != nullptr;
}

void FrameDownloader::markDone(const PendingDownload& download)
{
    QMutexLocker locker(&download.signal->mutex);
    download.done->store(1);
    download.signal->condition.wakeAll();
}

void FrameDownloader::process(const std::shared_ptr<ReadableFrame>& frame)
{
    if (!needsDownload(frame)) {
        dispatch(frame);
        return;
    }
    PendingDownload download{frame, signal, std::make_shared<std::atomic<int>>(0),
                             std::make_shared<std::atomic<int>>(CL_COMPLETE), nullptr};
    {
        QMutexLocker locker(&signal->mutex);
        pending.push_back(download);
    }
    Ticket& ticket = frame->ticket();
    if (!ticket.errorText.empty()) {
        markDone(download);
        return;
    }

    FrameEvents* events = frame->events();
    cl_command_queue queue = events && events->handle ? events->handle->transferQueue() : nullptr;
    cl_mem memory = frame->layout()->deviceMemory;
    void* host = frame->hostData();
    const cl_bool blocking = frame->hasPinnedHostMemory() ? CL_FALSE : CL_TRUE;
    cl_int status = CL_INVALID_COMMAND_QUEUE;
    if (queue) {
        const Dimensions& dimensions = frame->dimensions();
        if (dimensions.image) {
            const size_t origin[3] = {0, 0, 0};
            const FrameImageRegion image = frameImageRegion(dimensions);
            status = clEnqueueReadImage(queue, memory, blocking, origin, image.region.data(), image.rowPitch, 0, host,
                                        events->waitListSize(), events->waitList(), events->newEventSlot());
        } else {
            status = clEnqueueReadBuffer(queue, memory, blocking, 0, frame->byteSize(), host, events->waitListSize(),
                                         events->waitList(), events->newEventSlot());
        }
    }
    if (status != CL_SUCCESS) {
        ticket.failWith(Ticket::ProcessingFailed,
                        ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO,
                                     QCoreApplication::translate("FrameDownloader", "clEnqueueReadBuffer failed: %1"))
                            .arg(status));
        markDone(download);
        return;
    }
    // Held across the swap, which hands the event over to the frame's wait slot.
    cl_event readEvent = *events->newEventSlot();
    clRetainEvent(readEvent);
    if (!events->swapEvents()) {
        clReleaseEvent(readEvent);
        ticket.failWith(Ticket::ProcessingFailed,
                        ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO,
                                     QCoreApplication::translate("FrameDownloader", "swapEvents failed")));
        markDone(download);
        return;
    }
    {
        QMutexLocker locker(&signal->mutex);
        clRetainEvent(readEvent);
        pending.back().read.reset(readEvent, clReleaseEvent);
        signal->condition.wakeAll();
    }
    auto callbackCopy = std::make_unique<PendingDownload>(download);
    status = clSetEventCallback(readEvent, CL_COMPLETE, downloadCompleteCallback, callbackCopy.get());
    clReleaseEvent(readEvent);
    if (status != CL_SUCCESS) {
        ticket.failWith(Ticket::ProcessingFailed,
                        ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO,
                                     QCoreApplication::translate("FrameDownloader", "clSetEventCallback failed: %1"))
                            .arg(status));
        markDone(download);
        return;
    }
    callbackCopy.release(); // the callback owns it now
    status = clFlush(queue);
    if (status != CL_SUCCESS) {
        // The callback is registered and may have completed the entry already, and the worker
        // may be handing the frame on: the ticket is only touched while the entry is still open.
        QMutexLocker locker(&signal->mutex);
        if (!download.done->load()) {
            ticket.failWith(Ticket::ProcessingFailed,
                            ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO,
                                         QCoreApplication::translate("FrameDownloader", "clFlush failed: %1"))
                                .arg(status));
            download.done->store(1);
            signal->condition.wakeAll();
        }
        return;
    }
    if (verbosity >= 3) {
        std::cout << "FrameDownloader: download " << frame->byteSize() << " bytes from "
                  << "device " << events->handle->context << ", queue " << queue << ", buffer " << memory << " to "
                  << host << std::endl;
    }
}

void CL_CALLBACK FrameDownloader::downloadCompleteCallback(cl_event, cl_int status, void* userData)
{
    std::unique_ptr<PendingDownload> download(static_cast<PendingDownload*>(userData));
    if (status != CL_COMPLETE) {
        std::cerr << "Frame download failed: " << status << std::endl;
    }
    QMutexLocker locker(&download->signal->mutex);
    // The writer thread may have given up on the entry already (a failed flush); then the frame
    // may be on its way and its events are no longer this read's.
    if (download->done->load()) {
        return;
    }
    if (status == CL_COMPLETE) {
        if (FrameEvents* events = download->frame->events()) {
            events->swapEvents();
        }
    } else {
        download->status->store(status);
    }
    // A failed read completes its entry too, or every later frame (and stop) would wait for it.
    download->done->store(1);
    download->signal->condition.wakeAll();
}

std::shared_ptr<ReadableFrame> FrameDownloader::nextCompleted()
{
    QMutexLocker locker(&signal->mutex);
    for (;;) {
        if (!pending.empty() && pending.front().done->load()) {
            PendingDownload download = pending.front();
            pending.pop_front();
            locker.unlock();
            const int status = download.status->load();
            if (status != CL_COMPLETE) {
                // The host copy is not valid: the frame goes on in its turn with its ticket failed.
                download.frame->ticket().failWith(
                    Ticket::ProcessingFailed,
                    ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO,
                                 QCoreApplication::translate("FrameDownloader", "Frame download failed: %1"))
                        .arg(status));
            }
            return download.frame;
        }
        if (pending.empty() && workerStop) {
            return nullptr;
        }
        if (pending.empty() || !pending.front().read) {
            signal->condition.wait(&signal->mutex);
            continue;
        }
        // Some drivers (PoCL among them) never call back for a read that failed through its wait
        // list; look at the oldest read after every wake-up and now and then, so that it cannot
        // hold up the frames behind it (later completions keep waking the worker).
        signal->condition.wait(&signal->mutex, failedReadPollMs);
        if (pending.empty() || !pending.front().read || pending.front().done->load()) {
            continue;
        }
        // Asked without the pending mutex: the driver may hold its event's lock while it calls
        // downloadCompleteCallback, which takes the pending mutex.
        const PendingDownload oldest = pending.front();
        locker.unlock();
        cl_int status = CL_COMPLETE;
        const bool failed = clGetEventInfo(oldest.read.get(), CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status,
                                           nullptr) == CL_SUCCESS &&
                            status < 0;
        locker.relock();
        if (failed && !oldest.done->load()) {
            std::cerr << "Frame download failed: " << status << std::endl;
            oldest.status->store(status);
            oldest.done->store(1);
        }
    }
}

void FrameDownloader::Worker::run()
{
    while (std::shared_ptr<ReadableFrame> frame = downloader->nextCompleted()) {
        const Ticket& ticket = frame->ticket();
        if (downloader->shuttingDown || ticket.isHistoryFrame || ticket.isFutureFrame) {
            downloader->release(frame, true);
        } else {
            downloader->dispatch(frame);
        }
    }
}
