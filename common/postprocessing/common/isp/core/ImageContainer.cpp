/*
 * Stores and finds a frame's images by pin name; a second setImage for a pin replaces the first,
 * and asking for an unknown pin throws NotFound.
 */
#include "ImageContainer.h"

#include "Exception.h"

namespace IxaIsp {

ImageContainer::ImageContainer() = default;
ImageContainer::~ImageContainer() = default;

std::shared_ptr<Image> ImageContainer::getImage(const std::string& pin) const
{
    auto found = images.find(pin);
    if (found == images.end()) {
        throw Exceptions::NotFound("Image not found");
    }
    // Returns shared ownership, so the image outlives a later replacement in the map.
    return found->second;
}

std::shared_ptr<ImageSettings> ImageContainer::getImageSettings() const
{
    return imageSettings;
}

void ImageContainer::setImage(const std::string& pin, const std::shared_ptr<Image>& image)
{
    images[pin] = image;
}

void ImageContainer::setImageSettings(const std::shared_ptr<ImageSettings>& settings)
{
    imageSettings = settings;
}

} // namespace IxaIsp
