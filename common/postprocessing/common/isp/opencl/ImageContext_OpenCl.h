#pragma once

#include "Format.h"
#include "ImageContext.h"
#include "OpenClImageFormat.h"

#include <CL/opencl.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace IxaIsp {

class Context_OpenCl;

// The storage of an image on an OpenCL device: one buffer (BufferFlag in the flag word) or one 1-D,
// 2-D or 3-D image object, and the readiness event that every later command on it waits for.
// Every data operation is enqueued on the context's in-order kernel queue; uploads and downloads
// run on queues of their own and are ordered against kernels only by the readiness event.
// Used by one library caller at a time (the caller serialises library calls), so no lock; the
// device uses the memory object concurrently.
class ImageContext_OpenCl : public ImageContext
{
public:
    static constexpr uint32_t BufferFlag = 0x100;
    static std::string typeName() { return "OpenCl"; }

    explicit ImageContext_OpenCl(Context_OpenCl& context);
    ~ImageContext_OpenCl() override;
    ImageContext_OpenCl(const ImageContext_OpenCl&) = delete;
    ImageContext_OpenCl& operator=(const ImageContext_OpenCl&) = delete;

    // ImageContext: copyFrom/copyTo move data between this storage and host ("Cpu") storage;
    // copyInto copies into another OpenCL storage.
    std::string getTypeName() const override;
    uint32_t getFlags() const override;
    bool canCopyFrom(const ImageContext& other) const override;
    bool canCopyTo(const ImageContext& other) const override;
    void copyFrom(ImageContext& source) override;
    void copyTo(ImageContext& target) override;
    void read(void* destination) override;
    void write(const void* source) override;
    const Format& getFormat() const override;
    std::shared_ptr<ImageContext> clone() override;
    void copyInto(const std::shared_ptr<ImageContext>& target) override;
    void clear() override;

    // Creates the memory object for the format, or adopts `memory` (taking a reference of its own).
    virtual cl::Memory allocate(const Format& format, const void* data, cl_mem memory, uint32_t flags);
    virtual cl::Memory getMemory() const;
    virtual cl::Event getEvent() const;
    virtual void setEvent(const cl::Event& event);
    virtual cl::Event getPendingEvent() const;
    // The readiness event as a one-element wait list, or null when there is none.
    virtual const std::vector<cl::Event>* waitList() const;
    // Where an enqueue call leaves the event of the command it enqueued.
    virtual cl::Event* pendingEventSlot();
    virtual void commitEvent();
    // Puts `memory` in place of the object in use and hands the previous one back through it.
    virtual void swapMemory(cl::Memory& memory);

    const cl::Buffer& getBuffer() const;
    const cl::Image& getImage() const;
    bool isBuffer() const { return (flags & BufferFlag) != 0; }
    // True when the device holds this image's pixels in a wider channel order than its format
    // (two channels kept as four), so host copies repack.
    bool isWidened() const { return deviceFormat.isWidened(); }
    // The OpenCL image format the device holds an image storage in.
    const OpenClImageFormat& getDeviceFormat() const { return deviceFormat; }

private:
    cl::CommandQueue queue() const;
    // Every enqueue that changes the data waits for the readiness event; a copy into this storage
    // also waits for the source's, so the list may have two entries.
    std::vector<cl::Event> waitListWith(const ImageContext_OpenCl& source) const;

    Context_OpenCl& context;
    Format format;
    uint32_t flags = 0;
    cl::Buffer buffer;
    cl::Image1D image1d;
    cl::Image2D image2d;
    cl::Image3D image3d;
    cl::Memory memory;
    std::vector<cl::Event> readiness;
    cl::Event pending;
    OpenClImageFormat deviceFormat;
};

} // namespace IxaIsp
