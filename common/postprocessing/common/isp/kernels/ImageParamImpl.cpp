/*
 * Keeps an image parameter's held image, its two formats and the supplied flag in step as images
 * are bound, loaded from a settings pool or reset. A reset, or a pool without the key, goes back
 * to the declared format, while the current format follows the latest image. The type code is
 * worked out on demand from these fields, and the raw byte accessors refuse because an image is
 * handed on as a shared pointer.
 */
#include "ImageParamImpl.h"

#include "Image.h"

namespace IxaIsp {

namespace {

// Zero dimensions count as 2D. Anything above 3 throws, as does a negative override, which arrives
// here as a large unsigned number.
int32_t imageTypeFor(uint32_t dimensions)
{
    switch (dimensions) {
    case 0:
    case 2:
        return ParamType::Image2d;
    case 1:
        return ParamType::Image1d;
    case 3:
        return ParamType::Image3d;
    default:
        throw Exceptions::InternalError("Unsupported image dimensions: %d", static_cast<int>(dimensions));
    }
}

} // namespace

ImageParamImpl::ImageParamImpl() = default;

ImageParamImpl::ImageParamImpl(const Format& format)
    : declaredFormat(format)
    , currentFormat(format)
{
}

ImageParamImpl::~ImageParamImpl() = default;

int32_t ImageParamImpl::getType() const
{
    if (image) {
        return imageTypeFor(image->getFormat().dimensions());
    }
    if (dimensions != 0) {
        return imageTypeFor(static_cast<uint32_t>(dimensions));
    }
    if (currentFormat.isValid()) {
        return imageTypeFor(currentFormat.dimensions());
    }
    return ParamType::Image2d;
}

void ImageParamImpl::setValue(const void*, size_t)
{
    throw Exceptions::NotSupported();
}

size_t ImageParamImpl::getValue(const void*&) const
{
    throw Exceptions::NotSupported();
}

void ImageParamImpl::setImage(const std::shared_ptr<Image>& newImage)
{
    if (!newImage) {
        // Only the image goes: the format stays what the last image had, so the parameter keeps
        // describing the kernel argument it was bound as.
        image.reset();
        supplied = false;
        return;
    }
    const Format& format = newImage->getFormat();
    image = newImage;
    supplied = true;
    currentFormat = format;
    // Only the first image fills in a missing declared format; later ones leave it alone, so reset
    // keeps returning to the first.
    if (!declaredFormat.isValid()) {
        declaredFormat = format;
    }
}

std::shared_ptr<Image> ImageParamImpl::getImage() const
{
    if (!image) {
        throw Exceptions::InvalidState("Image not set");
    }
    return image;
}

void ImageParamImpl::copyValueTo(ParamBase& other) const
{
    // An empty parameter passes on null, which clears the target too.
    other.setImage(image);
}

void ImageParamImpl::loadFromSettings(const std::shared_ptr<SettingsPool>& pool)
{
    const std::string& key = getName(false);
    // A pool entry that is only a format still yields an image (a new host one), but not one the
    // caller supplied.
    const bool stored = pool && pool->hasValue(key);
    std::shared_ptr<Image> loaded;
    if (pool && pool->tryGet(key, loaded) && loaded) {
        currentFormat = loaded->getFormat();
    } else {
        currentFormat = declaredFormat;
    }
    // Assigned even when null, so a load that finds no image drops the one held before.
    image = std::move(loaded);
    supplied = stored;
}

void ImageParamImpl::saveToSettings(const std::shared_ptr<SettingsPool>& pool) const
{
    // An empty parameter writes nothing, so an entry already in the pool under this name stays.
    if (image) {
        pool->set(getName(false), image);
    }
}

void ImageParamImpl::reset()
{
    image.reset();
    supplied = false;
    currentFormat = declaredFormat;
}

void ImageParamImpl::setDimensions(int32_t newDimensions)
{
    dimensions = newDimensions;
}

} // namespace IxaIsp
