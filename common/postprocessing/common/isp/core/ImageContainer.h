/*
 * Groups shared image pointers by pin name together with one shared settings object, so the
 * container keeps them alive while a frame is processed.
 */
#pragma once

#include <map>
#include <memory>
#include <string>

namespace IxaIsp {

class Image;
class ImageSettings;

// The images of one frame by pin, with the frame's settings.
class ImageContainer
{
public:
    ImageContainer();
    virtual ~ImageContainer();

    virtual std::shared_ptr<Image> getImage(const std::string& pin) const;
    virtual std::shared_ptr<ImageSettings> getImageSettings() const;

    void setImage(const std::string& pin, const std::shared_ptr<Image>& image);
    void setImageSettings(const std::shared_ptr<ImageSettings>& settings);
    const std::map<std::string, std::shared_ptr<Image>>& getImages() const { return images; }

private:
    // Iterates in order of pin name, not in the order of setImage calls.
    std::map<std::string, std::shared_ptr<Image>> images;
    std::shared_ptr<ImageSettings> imageSettings;
};

} // namespace IxaIsp
