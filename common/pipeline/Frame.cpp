/*
 * Turns dimensions into strides and byte sizes, allocates the device memory up front and the host
 * memory on first use, and copies bytes between the two. allocateDevice has to succeed before
 * beginWrite; from there writeDone and readDone move the state on and notify the pool if it still
 * exists. Transfers share the frame's events: each waits on the current list, fills the new event
 * slot and then swaps. The transfers here block, so the host bytes can be used or changed as soon
 * as the call returns.
 */
#include "Frame.h"

#include "ClContextRecord.h"
#include "FrameImageFormat.h"
#include "PipelineLogging.h"

#include <QDebug>
#include <algorithm>
#include <cstdlib>

namespace {

// Strides count elements, not bytes, and sizes below 1 are raised to 1. A packed 1920x1080 frame
// with 4 channels gets xStride 4, rowStride 7680 and channels 3; a planar one with 3 channels gets
// xStride 1, rowStride 1920 and planeStride 2073600.
FrameLayout layoutOf(const Dimensions& d)
{
    FrameLayout layout;
    const int32_t w = std::max(d.width, 1);
    const int32_t h = std::max(d.height, 1);
    const int32_t c = std::max(d.channels, 1);
    layout.width = w;
    layout.height = h;
    layout.channels = c;
    if (d.layout == Dimensions::Packed) {
        // Four-channel packed frames carry RGB and a padding channel.
        if (c == 4) {
            layout.channels = 3;
        }
        layout.xStride = c;
        layout.rowStride = c * w;
        layout.planeStride = 1;
    } else {
        layout.xStride = 1;
        layout.rowStride = w;
        layout.planeStride = w * h;
    }
    // Uses c rather than layout.channels, so the padding channel is counted and the allocation has
    // room for it: 4 * 1920 * 1080 = 8294400 elements.
    layout.elementCount = c * w * h;
    layout.bytesPerElement = d.containerBits / 8;
    return layout;
}

} // namespace

Frame::Frame(const std::shared_ptr<FrameRecycler>& pool, const Dimensions& dimensions, const std::string& name,
             bool persistent)
    : frameLayout(layoutOf(dimensions))
    , frameDimensions(dimensions)
    , pool(pool)
    , frameName(name)
    , persistent(persistent)
{
}

Frame::~Frame()
{
    // Sub-buffers go before the memory they were cut from.
    releasePlaneBuffers();
    // The flag stays with the frame across swapDeviceMemory, so what is released here is the
    // memory held at the end, not necessarily the one first allocated.
    if (ownsDeviceMemory && frameLayout.deviceMemory) {
        clReleaseMemObject(frameLayout.deviceMemory);
    }
    if (hostAllocated) {
        if (pinnedBuffer && frameEvents && frameEvents->handle) {
            // The mapping must be gone before the buffer is released, or the driver keeps it.
            cl_event unmapped = nullptr;
            if (clEnqueueUnmapMemObject(frameEvents->handle->transferQueue(), pinnedBuffer, frameLayout.hostData, 0,
                                        nullptr, &unmapped) == CL_SUCCESS) {
                // Unmapping is only queued by the call above; waiting makes sure it has finished
                // before the buffer is released.
                clWaitForEvents(1, &unmapped);
                clReleaseEvent(unmapped);
            }
            clReleaseMemObject(pinnedBuffer);
        } else {
            std::free(frameLayout.hostData);
        }
    }
    // Comes last because the unmapping above needs the queue reached through these events.
    frameEvents.reset();
}

size_t Frame::byteSize() const
{
    return static_cast<size_t>(frameLayout.elementCount) * static_cast<size_t>(frameLayout.bytesPerElement);
}

// For planar frames this is one whole plane: 1920x1080 at 2 bytes per element gives 4147200.
// Packed frames have a planeStride of 1, so the result is a single element.
size_t Frame::planeByteSize() const
{
    return static_cast<size_t>(frameLayout.planeStride) * static_cast<size_t>(frameLayout.bytesPerElement);
}

// Allocates on the first call and returns the same pointer afterwards. A mappable frame tries a
// mapped, driver-allocated buffer; if creating or mapping it fails, plain malloc takes over, and
// pinnedBuffer stays null so that the destructor knows to call free.
void* Frame::hostData()
{
    if (frameLayout.hostData) {
        return frameLayout.hostData;
    }
    // A host-only frame never pins, whatever events its pool gave it.
    ClContextRecord* record = frameEvents && !hostOnly ? frameEvents->handle : nullptr;
    if (mappable && record && record->transferQueue()) {
        cl_int status = CL_SUCCESS;
        cl_mem buffer =
            clCreateBuffer(record->context, CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR, byteSize(), nullptr, &status);
        if (status == CL_SUCCESS) {
            void* mapped = clEnqueueMapBuffer(record->transferQueue(), buffer, CL_TRUE, CL_MAP_WRITE, 0, byteSize(), 0,
                                              nullptr, nullptr, &status);
            if (status == CL_SUCCESS && mapped) {
                frameLayout.hostData = mapped;
                pinnedBuffer = buffer;
            } else {
                clReleaseMemObject(buffer);
            }
        }
    }
    if (!frameLayout.hostData) {
        // malloc(0) may return null, which would look like a failed allocation, hence at least one
        // byte.
        frameLayout.hostData = std::malloc(std::max<size_t>(byteSize(), 1));
    }
    hostAllocated = frameLayout.hostData != nullptr;
    return frameLayout.hostData;
}

// Before the host memory exists this only tells what hostData will try; afterwards it tells what
// it got. Call hostData first when the answer decides whether a read may be non-blocking.
bool Frame::hasPinnedHostMemory() const
{
    return hostAllocated ? pinnedBuffer != nullptr : mappable;
}

void Frame::retain()
{
    retained = true;
}

cl_int Frame::createImage(cl_context context)
{
    cl_image_format format{};
    if (!deviceFrameImageFormat(context, frameDimensions, format)) {
        return CL_IMAGE_FORMAT_NOT_SUPPORTED;
    }
    cl_image_desc descriptor{};
    descriptor.image_type = CL_MEM_OBJECT_IMAGE2D;
    descriptor.image_width = static_cast<size_t>(std::max(frameDimensions.width, 1));
    descriptor.image_height = static_cast<size_t>(std::max(frameDimensions.height, 1));
    descriptor.image_depth = 1;
    descriptor.image_array_size = 1;
    cl_int status = CL_SUCCESS;
    frameLayout.deviceMemory = clCreateImage(context, CL_MEM_READ_WRITE, &format, &descriptor, nullptr, &status);
    return status;
}

cl_int Frame::allocateDevice(std::unique_ptr<FrameEvents> events, bool hostOnly, bool mappable)
{
    // Taken before any check, so the frame owns the events even when the allocation fails or is
    // not wanted.
    frameEvents = std::move(events);
    this->mappable = mappable;
    this->hostOnly = hostOnly;
    if (hostOnly) {
        allocated = true;
        return CL_SUCCESS;
    }
    // Without the shared context there is nothing to allocate in; say so instead of handing out
    // a frame without memory.
    if (!frameEvents || !frameEvents->handle || !frameEvents->handle->context) {
        return CL_INVALID_CONTEXT;
    }
    cl_int status = CL_SUCCESS;
    if (frameDimensions.image) {
        status = createImage(frameEvents->handle->context);
    } else {
        frameLayout.deviceMemory =
            clCreateBuffer(frameEvents->handle->context, CL_MEM_READ_WRITE, byteSize(), nullptr, &status);
    }
    if (status != CL_SUCCESS) {
        frameLayout.deviceMemory = nullptr;
    }
    ownsDeviceMemory = frameLayout.deviceMemory != nullptr;
    allocated = status == CL_SUCCESS;
    return status;
}

bool Frame::beginWrite()
{
    if (!allocated || (!hostOnly && !frameLayout.deviceMemory)) {
        return false;
    }
    state = Writing;
    return true;
}

void Frame::releasePlaneBuffers()
{
    for (cl_mem& plane : planeBuffers) {
        if (plane) {
            clReleaseMemObject(plane);
            plane = nullptr;
        }
    }
}

cl_mem Frame::planeBuffer(int plane)
{
    // The upper bound matches the four cached slots. An image is refused because OpenCL cuts
    // sub-buffers from buffers only.
    if (plane < 0 || plane > 3 || frameDimensions.image || !frameLayout.deviceMemory) {
        return nullptr;
    }
    if (!planeBuffers[plane]) {
        // Origin and size are in bytes: plane 2 of a planar 1920x1080 frame at 2 bytes per element
        // starts at 2 * 4147200 = 8294400.
        cl_buffer_region region{static_cast<size_t>(plane) * planeByteSize(), planeByteSize()};
        cl_int status = CL_SUCCESS;
        cl_mem sub = clCreateSubBuffer(frameLayout.deviceMemory, CL_MEM_WRITE_ONLY | CL_MEM_HOST_NO_ACCESS,
                                       CL_BUFFER_CREATE_TYPE_REGION, &region, &status);
        if (status != CL_SUCCESS) {
            // The slot stays null, so the next request tries again. OpenCL rejects, for one, an
            // origin that does not meet the device's base address alignment.
            return nullptr;
        }
        planeBuffers[plane] = sub;
    }
    return planeBuffers[plane];
}

bool Frame::copyToDevice()
{
    frameLayout.uploaded = true;
    if (!frameEvents || !frameEvents->handle || !frameLayout.deviceMemory || !frameLayout.hostData) {
        return false;
    }
    cl_command_queue queue = frameEvents->handle->transferQueue();
    if (!queue) {
        return false;
    }
    cl_int status;
    if (frameDimensions.image) {
        const size_t origin[3] = {0, 0, 0};
        const FrameImageRegion image = frameImageRegion(frameDimensions);
        status = clEnqueueWriteImage(queue, frameLayout.deviceMemory, CL_TRUE, origin, image.region.data(),
                                     image.rowPitch, 0, frameLayout.hostData, frameEvents->waitListSize(),
                                     frameEvents->waitList(), frameEvents->newEventSlot());
    } else {
        status =
            clEnqueueWriteBuffer(queue, frameLayout.deviceMemory, CL_TRUE, 0, byteSize(), frameLayout.hostData,
                                 frameEvents->waitListSize(), frameEvents->waitList(), frameEvents->newEventSlot());
    }
    frameEvents->swapEvents();
    return status == CL_SUCCESS;
}

// Exchanges handles without copying data or touching reference counts: the caller receives the old
// memory in other and becomes responsible for it, while the frame takes over the new one.
cl_mem Frame::swapDeviceMemory(cl_mem& other)
{
    // The cached planes are regions of the memory going out; the next request cuts them anew.
    releasePlaneBuffers();
    std::swap(frameLayout.deviceMemory, other);
    if (frameLayout.hostData) {
        frameLayout.hostCopy = true;
    }
    return frameLayout.deviceMemory;
}

// A call outside Writing changes nothing and notifies nobody; strict only decides whether that
// counts as an error.
bool Frame::writeDone(bool strict)
{
    if (state != Writing) {
        return !strict;
    }
    // Set before the pool is told, because frameReady may pass the frame on at once.
    state = Ready;
    if (auto owner = pool.lock()) {
        owner->frameReady(shared_from_this());
    }
    return true;
}

void Frame::readDone()
{
    // A persistent frame keeps its state and is never reported back to the pool.
    if (persistent) {
        return;
    }
    // The first call on a retained frame stops here, the second falls through: Ready, Retained,
    // Free.
    if (state != Retained && retained) {
        state = Retained;
        return;
    }
    state = Free;
    if (auto owner = pool.lock()) {
        owner->frameDone(shared_from_this());
    }
}

void Frame::writeTo(QIODevice* device)
{
    if (frameLayout.deviceMemory && frameEvents && frameEvents->handle && frameEvents->handle->transferQueue()) {
        // Called for its side effect: it makes sure frameLayout.hostData exists for the read
        // below.
        hostData();
        frameLayout.hostCopy = true;
        cl_command_queue queue = frameEvents->handle->transferQueue();
        cl_int status;
        if (frameDimensions.image) {
            const size_t origin[3] = {0, 0, 0};
            const FrameImageRegion image = frameImageRegion(frameDimensions);
            status = clEnqueueReadImage(queue, frameLayout.deviceMemory, CL_TRUE, origin, image.region.data(),
                                        image.rowPitch, 0, frameLayout.hostData, frameEvents->waitListSize(),
                                        frameEvents->waitList(), frameEvents->newEventSlot());
        } else {
            status =
                clEnqueueReadBuffer(queue, frameLayout.deviceMemory, CL_TRUE, 0, byteSize(), frameLayout.hostData,
                                    frameEvents->waitListSize(), frameEvents->waitList(), frameEvents->newEventSlot());
        }
        frameEvents->swapEvents();
        if (status != CL_SUCCESS) {
            qCDebug(lcPipeline) << "copy to host err" << status;
        }
    }
    // A frame without device memory arrives here directly and its host bytes are written as they
    // are. With a null device the call only refreshes the host copy.
    if (frameLayout.hostData && device) {
        device->write(static_cast<const char*>(frameLayout.hostData), static_cast<qint64>(byteSize()));
    }
}
