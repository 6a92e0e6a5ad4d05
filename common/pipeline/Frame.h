#pragma once

#include "Dimensions.h"
#include "FrameEvents.h"
#include "FrameLayout.h"
#include "FrameRecycler.h"
#include "FrameState.h"
#include "ReadableFrame.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <QIODevice>
#include <array>
#include <memory>
#include <string>

// One image buffer on the compute device (an OpenCL buffer or 2-D image) with optional host
// memory, the ticket of the work item it holds and the events that order commands on it.
// Owned by its pool and lent to one producer or one consumer at a time, so its own fields take
// no lock; FrameEvents has its own mutex. writeDone and readDone may run on OpenCL callback
// threads and call into the pool without holding any lock.
class Frame : public virtual ReadableFrame, public virtual WritableFrame, public std::enable_shared_from_this<Frame>
{
public:
    // pool is not kept alive by the frame.
    Frame(const std::shared_ptr<FrameRecycler>& pool, const Dimensions& dimensions, const std::string& name,
          bool persistent);
    ~Frame() override;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    void* hostData() override;
    bool hasPinnedHostMemory() const override;
    size_t byteSize() const override;
    size_t planeByteSize() const override;
    const char* name() const override { return frameName.c_str(); }
    cl_mem deviceMemory() const override { return frameLayout.deviceMemory; }
    int width() const override { return frameLayout.width; }
    int height() const override { return frameLayout.height; }
    const Dimensions& dimensions() const override { return frameDimensions; }
    FrameEvents* events() const override { return frameEvents.get(); }

    FrameLayout* layout() override { return &frameLayout; }
    Ticket& ticket() override { return frameTicket; }
    void readDone() override;

    cl_mem planeBuffer(int plane) override;
    bool writeDone(bool strict) override;
    bool copyToDevice() override;
    cl_mem swapDeviceMemory(cl_mem& other) override;

    // From now on every cycle needs two readDone calls.
    virtual void retain();
    // Takes events and makes the device memory (nothing for hostOnly); the OpenCL status. A
    // frame that needs device memory and has none refuses beginWrite, so it never circulates.
    virtual cl_int allocateDevice(std::unique_ptr<FrameEvents> events, bool hostOnly, bool mappable);
    // The pool hands the frame to a producer; false for a frame without its device memory.
    virtual bool beginWrite();

    // Reads the frame back (when it has device memory) and writes its bytes to device.
    void writeTo(QIODevice* device);

    bool isRetained() const { return retained; }
    bool isPersistent() const { return persistent; }
    // The host-allocated buffer whose mapping is the host memory, or null.
    cl_mem pinnedHostBuffer() const { return pinnedBuffer; }

    FrameState state = Free;
    int32_t sequence = -1;

private:
    cl_int createImage(cl_context context);
    void releasePlaneBuffers();

    FrameLayout frameLayout;
    std::array<cl_mem, 4> planeBuffers{};
    Ticket frameTicket;
    Dimensions frameDimensions;
    std::weak_ptr<FrameRecycler> pool;
    std::string frameName;
    bool persistent = false;
    bool retained = false;
    bool ownsDeviceMemory = false;
    bool hostAllocated = false;
    cl_mem pinnedBuffer = nullptr;
    bool mappable = false;
    bool allocated = false;
    bool hostOnly = false;
    std::unique_ptr<FrameEvents> frameEvents;
};
