/*
 * Holds an image, its settings and a frame id for one unit of work, and duplicates them either
 * deeply through clone or by sharing the same objects through copy, with the frame id carried over
 * both ways.
 */
#include "TicketImpl.h"

#include "Image.h"
#include "ImageSettings.h"

#include <atomic>

namespace IxaIsp {

namespace {
std::atomic<uint64_t> frameIdCounter{0};
}

Ticket::~Ticket() = default;

TicketImpl::TicketImpl() = default;
TicketImpl::~TicketImpl() = default;

std::shared_ptr<Image> TicketImpl::getImage()
{
    return image;
}

void TicketImpl::setImage(const std::shared_ptr<Image>& newImage)
{
    image = newImage;
}

std::shared_ptr<ImageSettings> TicketImpl::getSettings()
{
    return settings;
}

void TicketImpl::setSettings(const std::shared_ptr<ImageSettings>& newSettings)
{
    settings = newSettings;
}

uint64_t TicketImpl::getId() const
{
    return id;
}

void TicketImpl::setId(uint64_t newId)
{
    id = newId;
}

uint64_t TicketImpl::assignNewId()
{
    // fetch_add returns the value before the increment, so the first id handed out in the process
    // is 0, and tickets on different threads still get distinct ids.
    id = frameIdCounter.fetch_add(1);
    return id;
}

std::shared_ptr<Ticket> TicketImpl::clone(bool cloneSettings, bool cloneImage)
{
    auto result = std::make_shared<TicketImpl>();
    result->id = id;
    if (cloneSettings && settings) {
        result->settings = settings->clone();
    }
    if (cloneImage && image) {
        result->image = image->clone();
    }
    return result;
}

std::shared_ptr<Ticket> TicketImpl::copy(bool withSettings, bool withImage)
{
    auto result = std::make_shared<TicketImpl>();
    result->id = id;
    if (withSettings) {
        // Shares the object: a change made through one ticket's settings shows in the other.
        result->settings = settings;
    }
    if (withImage) {
        result->image = image;
    }
    return result;
}

} // namespace IxaIsp
