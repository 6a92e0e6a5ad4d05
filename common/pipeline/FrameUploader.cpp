/*
 * Copies a host picture to the GPU and ends the frame's write. upload skips the copy when the
 * layout has no device memory; writeToDevice enqueues it on the transfer queue and then swaps its
 * event in. A non-blocking copy may still be running when the frame is marked written, so that
 * event is what later device work has to wait for.
 */
#include "FrameUploader.h"

#include "Dimensions.h"
#include "Ticket.h"

#include "ClContextRecord.h"
#include "FrameEvents.h"
#include "FrameImageFormat.h"
#include "FrameLayout.h"
#include "FramePool.h"
#include "WritableFrame.h"

#include <iostream>

bool FrameUploader::upload(const std::shared_ptr<WritableFrame>& frame)
{
    bool result = true;
    if (frame->layout()->deviceMemory) {
        void* host = frame->hostData();
        if (verbosity >= 3) {
            std::cout << "FrameUploader: upload " << frame->byteSize() << " bytes at " << host << " from "
                      << (outputPool ? outputPool->name() : std::string()) << " for " << frame->ticket() << " to frame "
                      << frame.get() << ", buffer " << frame->layout()->deviceMemory << std::endl;
        }
        result = writeToDevice(host, frame);
    }
    frame->writeDone(true);
    return result;
}

bool FrameUploader::writeToDevice(const void* host, const std::shared_ptr<WritableFrame>& frame)
{
    FrameEvents* events = frame->events();
    cl_mem memory = frame->deviceMemory();
    if (!host || !events || !events->handle || !memory || !events->handle->transferQueue()) {
        return false;
    }
    cl_command_queue queue = events->handle->transferQueue();
    const Dimensions& dimensions = frame->dimensions();
    // With pinned host memory the call returns at once, so the bytes at host must stay unchanged
    // until the event completes. Otherwise it returns only after they have been read, and the
    // caller may reuse them.
    const cl_bool blocking = frame->hasPinnedHostMemory() ? CL_FALSE : CL_TRUE;
    cl_int status;
    if (dimensions.image) {
        const size_t origin[3] = {0, 0, 0};
        const FrameImageRegion image = frameImageRegion(dimensions);
        status = clEnqueueWriteImage(queue, memory, blocking, origin, image.region.data(), image.rowPitch, 0, host, 0,
                                     nullptr, events->newEventSlot());
    } else {
        status = clEnqueueWriteBuffer(queue, memory, blocking, 0, frame->byteSize(), host, 0, nullptr,
                                      events->newEventSlot());
    }
    // The flush submits the copy, without which a wait from another queue might never end.
    if (status != CL_SUCCESS || clFlush(queue) != CL_SUCCESS) {
        return false;
    }
    return events->swapEvents();
}
