#pragma once

#include "FramePoolRenderer.h"

#include <CL/cl.h>
#include <memory>

// Copies each input frame's host picture into the output frame's device memory. The output goes
// on at once (its consumers order after the copy through its events); the input returns to its
// pool from the copy's OpenCL completion callback, on a driver thread, so that its host memory is
// not reused while the device still reads it.
class UploadRenderer : public FramePoolRenderer
{
public:
    UploadRenderer();

    bool renderFrame(std::shared_ptr<ReadableFrame> input, std::shared_ptr<WritableFrame> output) override;

    // Releases input (readDone) and, when given, marks output written once event has completed,
    // whatever its status; false when no callback could be registered (nothing is released then).
    static bool releaseWhenComplete(cl_event event, std::shared_ptr<ReadableFrame> input,
                                    std::shared_ptr<WritableFrame> output);
};
