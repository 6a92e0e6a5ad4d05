/*
 * Declares host memory storage for one image, made by a shared allocator and described by a
 * Format.
 */
#pragma once

#include "Format.h"
#include "ImageContext_Cpu.h"

#include <memory>

namespace IxaIsp {

class Context_Cpu_Allocator;

// Pixel storage in host memory, owned by its image; used by one thread at a time, no lock.
class ImageContext_CpuImpl : public ImageContext_Cpu
{
public:
    ImageContext_CpuImpl();
    ~ImageContext_CpuImpl() override;
    ImageContext_CpuImpl(const ImageContext_CpuImpl&) = delete;
    ImageContext_CpuImpl& operator=(const ImageContext_CpuImpl&) = delete;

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

    void setDataLayout(uint32_t dataLayout, bool convert) override;
    const uint8_t* getData() const override;
    uint8_t* getData() override;

    // Copies the pixels from data when it is given and does not keep the pointer; with null
    // nothing is copied in.
    void allocate(const std::shared_ptr<Context_Cpu_Allocator>& allocator, const Format& format, const void* data,
                  uint32_t flags);

private:
    // Holds the allocator that made the block, so it stays alive until the block has been freed.
    std::shared_ptr<Context_Cpu_Allocator> allocator;
    Format format;
    uint8_t* data = nullptr;
    // Size in bytes of the current block; allocate compares it with the new format's size to
    // decide on reuse.
    uint32_t allocatedSize = 0;
    uint32_t flags = 0;
};

} // namespace IxaIsp
