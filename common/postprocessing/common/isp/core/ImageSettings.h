#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace IxaIsp {

class Format;
class SettingsPool;

// The settings of one frame's passage through a pipe: a global pool and one pool per algorithm
// instance, exported together with the frame's format as one JSON document.
class ImageSettings
{
public:
    virtual ~ImageSettings();
    virtual bool hasAlgorithmSettings(const std::string& name) = 0;
    virtual std::shared_ptr<SettingsPool> getAlgorithmSettings(const std::string& name) = 0;
    virtual void setAlgorithmSettings(const std::string& name, const std::shared_ptr<SettingsPool>& pool) = 0;
    virtual std::shared_ptr<SettingsPool> getGlobal() = 0;
    virtual void setGlobal(const std::shared_ptr<SettingsPool>& pool) = 0;
    virtual void exportJson(const Format& format, uint32_t flags, std::ostream& stream) = 0;
    virtual void importJson(std::istream& stream, Format& format, uint32_t& flags) = 0;
    virtual std::shared_ptr<ImageSettings> clone() = 0;
};

} // namespace IxaIsp
