#include "UploadRenderer.h"

#include "Dimensions.h"
#include "Ticket.h"

#include "FrameEvents.h"
#include "FrameUploader.h"
#include "ReadableFrame.h"
#include "WritableFrame.h"

namespace {

// What the completion callback releases; owned by the callback once it is registered.
struct ReleaseRecord
{
    std::shared_ptr<ReadableFrame> input;
    std::shared_ptr<WritableFrame> output;
};

void CL_CALLBACK releaseOnComplete(cl_event, cl_int, void* userData)
{
    std::unique_ptr<ReleaseRecord> record(static_cast<ReleaseRecord*>(userData));
    if (record->input) {
        record->input->readDone();
    }
    if (record->output) {
        record->output->writeDone(true);
    }
}

} // namespace

UploadRenderer::UploadRenderer()
    : FramePoolRenderer("UploadRenderer")
{
}

bool UploadRenderer::releaseWhenComplete(cl_event event, std::shared_ptr<ReadableFrame> input,
                                         std::shared_ptr<WritableFrame> output)
{
    if (!event || clRetainEvent(event) != CL_SUCCESS) {
        return false;
    }
    auto record = std::make_unique<ReleaseRecord>(ReleaseRecord{std::move(input), std::move(output)});
    const cl_int status = clSetEventCallback(event, CL_COMPLETE, releaseOnComplete, record.get());
    if (status == CL_SUCCESS) {
        record.release(); // the callback owns it now
    }
    clReleaseEvent(event);
    return status == CL_SUCCESS;
}

bool UploadRenderer::renderFrame(std::shared_ptr<ReadableFrame> input, std::shared_ptr<WritableFrame> output)
{
    if (!output) {
        input->readDone();
        return true;
    }
    bool pending = false;
    if (FrameUploader::writeToDevice(input->hostData(), output)) {
        FrameEvents* events = output->events();
        const cl_event* wait = events ? events->waitList() : nullptr;
        pending = wait && releaseWhenComplete(*wait, input, nullptr);
        if (!pending && wait) {
            // The copy runs but cannot report its end: the host memory must outlive it.
            clWaitForEvents(1, wait);
        }
    }
    if (!pending) {
        // No copy is running (it could not be enqueued, or nothing can tell its end): nothing
        // reads the input any more, so it goes back now, and the output still moves on.
        input->readDone();
    }
    output->writeDone(true);
    return true;
}
