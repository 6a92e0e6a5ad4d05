/*
 * Declares the concrete image behind the Image interface. Its state is a set of contexts filed
 * under their type names, one context marked as current, and a flag for discarded content.
 */
#pragma once

#include "Image.h"

#include <map>
#include <memory>
#include <string>

namespace IxaIsp {

class Handle;

// The image itself; used by one thread at a time under the caller's library serialisation, no lock.
class ImageImpl : public Image, public std::enable_shared_from_this<ImageImpl>
{
public:
    explicit ImageImpl(Handle* handle);
    ~ImageImpl() override;

    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    uint32_t getSize() const override;
    uint32_t getFlags() const override;
    const Format& getFormat() const override;
    void read(void* destination) override;
    void write(const void* source) override;
    std::shared_ptr<Image> clone() override;
    void copyTo(const std::shared_ptr<Image>& target) override;
    void addContext(const std::shared_ptr<ImageContext>& context) override;
    using Image::getContext;
    // An override named getContext hides the base class overloads of that name, so the using
    // declaration is what keeps calls such as getContext<ImageContext_Cpu>() available on this
    // class.
    std::shared_ptr<ImageContext> getContext(const std::string& typeName) override;
    std::string getCurrentContextType() const override;
    bool hasContext(const std::string& typeName) const override;
    uint32_t getContextCount() const override;
    std::string getContextTypeName(uint32_t index) const override;
    void discardContent() override;
    void clear() override;
    void releaseContexts() override;

private:
    const ImageContext& current() const;
    ImageContext& current();

    // Held as a raw pointer, so the image does not keep the handle alive by holding it.
    Handle* handle;
    std::map<std::string, std::shared_ptr<ImageContext>> contexts;
    std::shared_ptr<ImageContext> currentContext;
    bool contentDiscarded = false;
};

} // namespace IxaIsp
