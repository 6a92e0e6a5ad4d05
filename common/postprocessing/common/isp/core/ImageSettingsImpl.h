/*
 * Declares the settings holder that owns shared references to its pools and uses the handle to
 * create new ones.
 */
#pragma once

#include "ImageSettings.h"

#include <map>

namespace IxaIsp {

class Handle;

// No lock: travels with its ticket and is used by one thread at a time.
class ImageSettingsImpl : public ImageSettings
{
public:
    explicit ImageSettingsImpl(Handle* handle);
    ~ImageSettingsImpl() override;

    bool hasAlgorithmSettings(const std::string& name) override;
    std::shared_ptr<SettingsPool> getAlgorithmSettings(const std::string& name) override;
    void setAlgorithmSettings(const std::string& name, const std::shared_ptr<SettingsPool>& pool) override;
    std::shared_ptr<SettingsPool> getGlobal() override;
    void setGlobal(const std::shared_ptr<SettingsPool>& pool) override;
    void exportJson(const Format& format, uint32_t flags, std::ostream& stream) override;
    void importJson(std::istream& stream, Format& format, uint32_t& flags) override;
    std::shared_ptr<ImageSettings> clone() override;

private:
    // Kept as a raw pointer and used by export, import and clone, so the handle must outlive this
    // object.
    Handle* handle;
    // Must not be null, since export and clone dereference it unchecked; setGlobal enforces this.
    std::shared_ptr<SettingsPool> global;
    // Ordered by name, so export visits the algorithms in a stable order.
    std::map<std::string, std::shared_ptr<SettingsPool>> algorithmSettings;
};

} // namespace IxaIsp
