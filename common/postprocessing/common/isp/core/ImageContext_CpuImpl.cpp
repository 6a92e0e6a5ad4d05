/*
 * Holds an image's pixels as one block of host memory and copies whole blocks of format.byteSize()
 * bytes. allocate must come first: it gets the block, records the allocator that made it and sets
 * the format that sizes later copies. Copies between contexts move bytes without converting
 * pixels; only setDataLayout with convert set rearranges them. The destructor returns the block to
 * the recorded allocator.
 */
#include "ImageContext_CpuImpl.h"

#include "Cast.h"
#include "Context_Cpu_Allocator.h"
#include "DataLayoutConversion.h"
#include "Exception.h"

#include <cstring>

namespace IxaIsp {

ImageContext_Cpu::~ImageContext_Cpu() = default;

ImageContext_CpuImpl::ImageContext_CpuImpl() = default;

ImageContext_CpuImpl::~ImageContext_CpuImpl()
{
    if (allocator) {
        void* storage = data;
        allocator->free(storage);
        data = nullptr;
    }
    allocator.reset();
}

std::string ImageContext_CpuImpl::getTypeName() const
{
    return typeName();
}

uint32_t ImageContext_CpuImpl::getFlags() const
{
    return flags;
}

bool ImageContext_CpuImpl::canCopyFrom(const ImageContext&) const
{
    return true;
}

bool ImageContext_CpuImpl::canCopyTo(const ImageContext&) const
{
    return true;
}

void ImageContext_CpuImpl::copyFrom(ImageContext& source)
{
    // Only the byte counts are compared, since the copy is raw: unpadded 4 by 2 and 2 by 4 images
    // of R8_UNORM both take 8 bytes and match.
    if (source.getFormat().byteSize() != format.byteSize()) {
        throw Exceptions::NotSupported("Formats do not match");
    }
    // Relabels without converting, because the read that follows overwrites the old pixels with
    // bytes in the source's layout.
    setDataLayout(source.getFormat().dataLayout(), false);
    source.read(data);
}

void ImageContext_CpuImpl::copyTo(ImageContext& target)
{
    target.write(data);
}

void ImageContext_CpuImpl::read(void* destination)
{
    std::memcpy(destination, data, format.byteSize());
}

void ImageContext_CpuImpl::write(const void* source)
{
    std::memcpy(data, source, format.byteSize());
}

const Format& ImageContext_CpuImpl::getFormat() const
{
    return format;
}

std::shared_ptr<ImageContext> ImageContext_CpuImpl::clone()
{
    auto copy = std::make_shared<ImageContext_CpuImpl>();
    // The copy gets its own block from the same allocator. Without a prior allocate on this object
    // the call throws InvalidArg.
    copy->allocate(allocator, format, data, flags);
    return copy;
}

void ImageContext_CpuImpl::copyInto(const std::shared_ptr<ImageContext>& target)
{
    std::shared_ptr<ImageContext_Cpu> host = castTo<ImageContext_Cpu>(target);
    if (host->getFormat().byteSize() != format.byteSize()) {
        throw Exceptions::NotSupported("Formats do not match");
    }
    host->write(data);
}

void ImageContext_CpuImpl::clear()
{
    if (data != nullptr) {
        std::memset(data, 0, format.byteSize());
    }
}

void ImageContext_CpuImpl::setDataLayout(uint32_t dataLayout, bool convert)
{
    if (dataLayout == format.dataLayout()) {
        return;
    }
    // The conversion must run while format still names the old layout. A layout other than Planar
    // or Packed throws here and leaves the format unchanged.
    if (convert) {
        if (dataLayout == DataLayout::Planar) {
            convertToPlanar(data, format);
        } else if (dataLayout == DataLayout::Packed) {
            convertToPacked(data, format);
        } else {
            throw Exceptions::NotSupported();
        }
    }
    format.setDataLayout(dataLayout);
}

const uint8_t* ImageContext_CpuImpl::getData() const
{
    return data;
}

uint8_t* ImageContext_CpuImpl::getData()
{
    return data;
}

void ImageContext_CpuImpl::allocate(const std::shared_ptr<Context_Cpu_Allocator>& newAllocator, const Format& newFormat,
                                    const void* source, uint32_t newFlags)
{
    // Both arguments are checked before any member changes, so a rejected call leaves the existing
    // image intact.
    if (!newFormat.isValid()) {
        throw Exceptions::InvalidArg("Invalid image format");
    }
    if (!newAllocator) {
        throw Exceptions::InvalidArg("No allocator");
    }
    const uint32_t size = newFormat.byteSize();
    // A block is kept when its byte size and allocator are unchanged, even if the shape differs.
    if (data == nullptr || size != allocatedSize || newAllocator != allocator) {
        // Storage made by another allocator goes back to that allocator, never into this one.
        if (allocator && newAllocator != allocator) {
            void* old = data;
            allocator->free(old);
            data = nullptr;
        }
        // After a size change with the same allocator, data still points to the old block and is
        // handed in with the new format; after a change of allocator it is null.
        data = static_cast<uint8_t*>(newAllocator->allocate(data, newFormat));
        allocatedSize = size;
    }
    allocator = newAllocator;
    flags = newFlags;
    format = newFormat;
    if (source != nullptr) {
        std::memcpy(data, source, size);
    }
}

} // namespace IxaIsp
