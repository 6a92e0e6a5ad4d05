/*
 * Copies a frame's OpenCL image into the image that shares a GL texture, and tests whether a
 * device can do so. The copy is a chain of three queued commands, acquire, copy and release, each
 * waiting for the event of the one before. The call blocks until the release is done, so the
 * texture is back with GL on return.
 */
#include "TextureFrameOpenCL.h"

#include "ClContextRecord.h"
#include "OpenCLException.h"

#include <CL/cl_gl.h>
#include <string>
#include <vector>

namespace {

// Releases the events of one copy whatever way the copy ends.
struct EventList
{
    ~EventList()
    {
        // When a step throws, the events of later steps are still null and are skipped.
        for (cl_event event : events) {
            if (event) {
                clReleaseEvent(event);
            }
        }
    }
    cl_event events[3] = {nullptr, nullptr, nullptr};
};

} // namespace

bool TextureFrameOpenCL::copyToTexture(CachedTexture& texture)
{
    if (!texture.clImage) {
        return true;
    }
    EventList list;
    cl_event& acquired = list.events[0];
    cl_event& copied = list.events[1];
    cl_event& released = list.events[2];
    // OpenCL may use a shared GL object only between acquire and release.
    checkOpenCLError(clEnqueueAcquireGLObjects(texture.clQueue, 1, &texture.clImage, 0, nullptr, &acquired),
                     "clEnqueueAcquireGLObjects");
    const size_t origin[3] = {0, 0, 0};
    // A 2D image needs a depth of 1 in the region.
    const size_t region[3] = {static_cast<size_t>(texture.width), static_cast<size_t>(texture.height), 1};
    checkOpenCLError(clEnqueueCopyImage(texture.clQueue, deviceMemory(), texture.clImage, origin, origin, region, 1,
                                        &acquired, &copied),
                     "clEnqueueCopyImage");
    checkOpenCLError(clEnqueueReleaseGLObjects(texture.clQueue, 1, &texture.clImage, 1, &copied, &released),
                     "clEnqueueReleaseGLObjects");
    clFlush(texture.clQueue);
    // Waiting on the last event covers the whole chain, so the frame's memory is no longer being
    // read when the caller returns the frame.
    clWaitForEvents(1, &released);
    return true;
}

bool TextureFrameOpenCL::isSupported(const ClContextRecord* record)
{
    if (!record || !record->device) {
        return false;
    }
    size_t size = 0;
    // The first call only asks for the length; the second fills a buffer of that size.
    if (clGetDeviceInfo(record->device, CL_DEVICE_EXTENSIONS, 0, nullptr, &size) != CL_SUCCESS || size == 0) {
        return false;
    }
    std::vector<char> text(size);
    if (clGetDeviceInfo(record->device, CL_DEVICE_EXTENSIONS, size, text.data(), nullptr) != CL_SUCCESS) {
        return false;
    }
    // The reported size includes the terminating null, at which this string ends.
    const std::string extensions(text.data());
    return extensions.find("cl_khr_gl_sharing") != std::string::npos;
}
