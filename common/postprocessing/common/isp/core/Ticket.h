#pragma once

#include <cstdint>
#include <memory>

namespace IxaIsp {

class Image;
class ImageSettings;

// The unit of work through a library pipe: an image, its settings and a frame id.
class Ticket
{
public:
    virtual ~Ticket();
    virtual std::shared_ptr<Image> getImage() = 0;
    virtual void setImage(const std::shared_ptr<Image>& image) = 0;
    virtual std::shared_ptr<ImageSettings> getSettings() = 0;
    virtual void setSettings(const std::shared_ptr<ImageSettings>& settings) = 0;
    virtual uint64_t getId() const = 0;
    virtual void setId(uint64_t id) = 0;
    virtual uint64_t assignNewId() = 0;
    virtual std::shared_ptr<Ticket> clone(bool cloneSettings, bool cloneImage) = 0;
    virtual std::shared_ptr<Ticket> copy(bool withSettings, bool withImage) = 0;
};

} // namespace IxaIsp
