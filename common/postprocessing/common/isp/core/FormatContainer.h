#pragma once

#include "Format.h"

#include <map>
#include <memory>
#include <string>

namespace IxaIsp {

class ImageSettings;

// The formats of one frame by pin, with the frame's settings, while an algorithm is configured.
class FormatContainer
{
public:
    FormatContainer();
    virtual ~FormatContainer();
    FormatContainer(const FormatContainer&) = default;
    FormatContainer& operator=(const FormatContainer&) = default;

    const Format& getInputFormat(const std::string& pin) const;
    void setInputFormat(const std::string& pin, const Format& format);
    void setOutputFormat(const std::string& pin, const Format& format);
    // Null when the pin has no output format.
    const Format* findOutputFormat(const std::string& pin) const;
    const std::map<std::string, Format>& getInputFormats() const { return inputFormats; }
    const std::map<std::string, Format>& getOutputFormats() const { return outputFormats; }
    std::shared_ptr<ImageSettings> getImageSettings() const { return imageSettings; }
    void setImageSettings(const std::shared_ptr<ImageSettings>& settings) { imageSettings = settings; }
    bool isConfigured() const;

private:
    std::map<std::string, Format> inputFormats;
    std::map<std::string, Format> outputFormats;
    std::shared_ptr<ImageSettings> imageSettings;
};

} // namespace IxaIsp
