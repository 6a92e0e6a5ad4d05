#pragma once

#include "BaseFrameInterface.h"

struct FrameLayout;
class Ticket;

// A frame as its producer sees it.
class WritableFrame : public virtual BaseFrameInterface
{
public:
    // The cached sub-buffer of one plane (0-3), or null for an image frame or a plane the
    // buffer does not hold.
    virtual cl_mem planeBuffer(int plane) = 0;
    virtual FrameLayout* layout() = 0;
    virtual Ticket& ticket() = 0;
    // The producer is finished; outside the writing state nothing happens and the answer is
    // !strict.
    virtual bool writeDone(bool strict) = 0;
    // Uploads the host memory, blocking, on the transfer queue after the frame's pending work.
    virtual bool copyToDevice() = 0;
    // Exchanges the device memory with other; returns the new one.
    virtual cl_mem swapDeviceMemory(cl_mem& other) = 0;
};
