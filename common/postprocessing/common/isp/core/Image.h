/*
 * Declares a picture that can hold its pixels in several storage contexts, found by type name.
 * Calls such as getFormat, read and write need no context name, while getContext asks for one
 * storage by name. The storage itself is left to ImageContext.
 */
#pragma once

#include "Cast.h"

#include <cstdint>
#include <memory>
#include <string>

namespace IxaIsp {

class Format;
class ImageContext;

// The library's picture: one image context per context type, one of them current.
class Image
{
public:
    virtual ~Image();
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    virtual uint32_t getSize() const = 0;
    virtual uint32_t getFlags() const = 0;
    virtual const Format& getFormat() const = 0;
    virtual void read(void* destination) = 0;
    virtual void write(const void* source) = 0;
    virtual std::shared_ptr<Image> clone() = 0;
    virtual void copyTo(const std::shared_ptr<Image>& target) = 0;
    virtual void addContext(const std::shared_ptr<ImageContext>& context) = 0;
    virtual std::shared_ptr<ImageContext> getContext(const std::string& typeName) = 0;
    virtual std::string getCurrentContextType() const = 0;
    virtual bool hasContext(const std::string& typeName) const = 0;
    virtual uint32_t getContextCount() const = 0;
    virtual std::string getContextTypeName(uint32_t index) const = 0;
    virtual void discardContent() = 0;
    virtual void clear() = 0;
    virtual void releaseContexts() = 0;

    // An override of getContext in a derived class hides this template there unless the class has
    // a using declaration; calls through Image are unaffected.
    template <class T>
    std::shared_ptr<T> getContext()
    {
        return castTo<T>(getContext(T::typeName()));
    }
};

} // namespace IxaIsp
