/*
 * Declares one storage for an image's pixels and the ways to move them between two storages.
 * Either side can do a transfer: canCopyFrom is asked on the target before its copyFrom, canCopyTo
 * on the source before its copyTo. read and write exchange the pixels with plain memory given by
 * the caller.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace IxaIsp {

class Format;

// The storage of one image in one context type, with its format.
class ImageContext
{
public:
    virtual ~ImageContext();
    virtual std::string getTypeName() const = 0;
    virtual uint32_t getFlags() const = 0;
    virtual bool canCopyFrom(const ImageContext& other) const = 0;
    virtual bool canCopyTo(const ImageContext& other) const = 0;
    virtual void copyFrom(ImageContext& source) = 0;
    virtual void copyTo(ImageContext& target) = 0;
    virtual void read(void* destination) = 0;
    virtual void write(const void* source) = 0;
    virtual const Format& getFormat() const = 0;
    virtual std::shared_ptr<ImageContext> clone() = 0;
    virtual void copyInto(const std::shared_ptr<ImageContext>& target) = 0;
    virtual void clear() = 0;
};

} // namespace IxaIsp
