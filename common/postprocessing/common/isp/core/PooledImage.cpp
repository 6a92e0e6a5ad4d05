/*
 * Hands out an image with storage on the given context, reusing a pooled one where possible and
 * otherwise building image and storage together.
 */
#include "PooledImage.h"

#include "Context.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext.h"
#include "ImagePool.h"

namespace IxaIsp {

std::shared_ptr<Image> createPooledImage(Context& context, const Format& format, const void* data, uint32_t flags)
{
    Handle* handle = context.getHandle();
    const std::string type = context.getTypeName();
    std::shared_ptr<Image> image = handle->getImagePool()->acquire(format, flags, type);
    if (!image) {
        image = handle->createImage(true);
    }
    // A new image has no storage of this type yet; the caller's data goes in as the storage is
    // created, so no write follows.
    if (!image->hasContext(type)) {
        image->addContext(context.createImageContext(format, data, flags));
        image->getContext(type);
        return image;
    }
    std::shared_ptr<ImageContext> storage = image->getContext(type);
    // Null data means nothing is written here.
    if (data != nullptr) {
        storage->write(data);
    }
    return image;
}

} // namespace IxaIsp
