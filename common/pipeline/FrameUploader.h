#pragma once

#include "Reader.h"

#include <memory>

class WritableFrame;

// The reader that copies host pictures into a frame's device memory; the readers of raw files and
// image sequences derive from it, and the upload renderer and the JPEG 2000 decode path use its
// copy. Runs on the thread of the reader that calls it; the frame's events carry their own lock.
class FrameUploader : public Reader
{
public:
    // Copies the frame's host data to its device memory (when it has any) and marks it written
    // either way; false when the copy could not be enqueued.
    bool upload(const std::shared_ptr<WritableFrame>& frame);
    // Enqueues the copy of one frame's worth of host memory at host into the frame's device memory;
    // its event becomes the frame's wait. false, with the events unchanged, when it cannot be enqueued.
    static bool writeToDevice(const void* host, const std::shared_ptr<WritableFrame>& frame);
};
