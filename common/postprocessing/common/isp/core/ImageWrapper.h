#pragma once

#include "Image.h"

#include <memory>

namespace IxaIsp {

class ImagePoolImpl;

// What the pool lends out for a pooled image: forwards everything to the image and gives it back
// to the pool when the last user lets go. Holds the pool weakly, so it may outlive the pool.
// Used and destroyed under the caller's library serialisation, like the pool itself.
class ImageWrapper : public Image
{
public:
    ImageWrapper(const std::shared_ptr<ImagePoolImpl>& pool, const std::shared_ptr<Image>& image);
    ~ImageWrapper() override;
    ImageWrapper(const ImageWrapper&) = delete;
    ImageWrapper& operator=(const ImageWrapper&) = delete;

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
    std::shared_ptr<ImageContext> getContext(const std::string& typeName) override;
    std::string getCurrentContextType() const override;
    bool hasContext(const std::string& typeName) const override;
    uint32_t getContextCount() const override;
    std::string getContextTypeName(uint32_t index) const override;
    void discardContent() override;
    void clear() override;
    void releaseContexts() override;

private:
    std::weak_ptr<ImagePoolImpl> pool;
    std::shared_ptr<Image> image;
};

} // namespace IxaIsp
