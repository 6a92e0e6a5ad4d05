/*
 * Passes each image call on to the pooled image and ties the loan to the wrapper's lifetime.
 * Destroying the wrapper returns the image to the pool, while releaseContexts takes it out of the
 * pool for good. Both first check whether the pool still exists.
 */
#include "ImageWrapper.h"

#include "ImagePoolImpl.h"

namespace IxaIsp {

ImageWrapper::ImageWrapper(const std::shared_ptr<ImagePoolImpl>& pool, const std::shared_ptr<Image>& image)
    : pool(pool)
    , image(image)
{
}

ImageWrapper::~ImageWrapper()
{
    // If the pool is already gone there is nothing to return to, and the wrapper just drops its
    // reference.
    if (std::shared_ptr<ImagePoolImpl> owner = pool.lock()) {
        // The content is discarded before the entry becomes available again, as the next user
        // should not rely on old pixels.
        image->discardContent();
        owner->returnImage(image);
    }
}

uint32_t ImageWrapper::getWidth() const
{
    return image->getWidth();
}

uint32_t ImageWrapper::getHeight() const
{
    return image->getHeight();
}

uint32_t ImageWrapper::getSize() const
{
    return image->getSize();
}

uint32_t ImageWrapper::getFlags() const
{
    return image->getFlags();
}

const Format& ImageWrapper::getFormat() const
{
    return image->getFormat();
}

void ImageWrapper::read(void* destination)
{
    image->read(destination);
}

void ImageWrapper::write(const void* source)
{
    image->write(source);
}

std::shared_ptr<Image> ImageWrapper::clone()
{
    // The result comes straight from the image and is not registered with the pool here.
    return image->clone();
}

void ImageWrapper::copyTo(const std::shared_ptr<Image>& target)
{
    image->copyTo(target);
}

void ImageWrapper::addContext(const std::shared_ptr<ImageContext>& context)
{
    image->addContext(context);
}

std::shared_ptr<ImageContext> ImageWrapper::getContext(const std::string& typeName)
{
    return image->getContext(typeName);
}

std::string ImageWrapper::getCurrentContextType() const
{
    return image->getCurrentContextType();
}

bool ImageWrapper::hasContext(const std::string& typeName) const
{
    return image->hasContext(typeName);
}

uint32_t ImageWrapper::getContextCount() const
{
    return image->getContextCount();
}

std::string ImageWrapper::getContextTypeName(uint32_t index) const
{
    return image->getContextTypeName(index);
}

void ImageWrapper::discardContent()
{
    image->discardContent();
}

void ImageWrapper::clear()
{
    image->clear();
}

void ImageWrapper::releaseContexts()
{
    if (std::shared_ptr<ImagePoolImpl> owner = pool.lock()) {
        // Removed first, so the pool does not keep an entry whose storage is being released. The
        // destructor's later returnImage then finds no entry and does nothing.
        owner->remove(image);
    }
    image->releaseContexts();
}

} // namespace IxaIsp
