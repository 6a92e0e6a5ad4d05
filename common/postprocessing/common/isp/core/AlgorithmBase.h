/*
 * Supplies a concrete algorithm with everything the interface asks for except process(), which
 * stays pure. Setup follows a fixed order: type name, handle, then parameters, as
 * AlgorithmFactoryFor does the first two right after construction. Per frame, applySettings brings
 * the parameters and the enabled flag in line with the image's settings.
 */
#pragma once

#include "Algorithm.h"
#include "Exception.h"
#include "ImageParamImpl.h"
#include "ParamImpl.h"
#include "PinHandle.h"
#include "SettingsPool.h"

#include <memory>
#include <string>
#include <vector>

namespace IxaIsp {

class Handle;
class ImageSettings;

// The common body of every algorithm: names, pins, parameters with their defaults, the enabled
// flag and a nested container. Used by one pipe stage at a time; no lock.
class AlgorithmBase : public Algorithm
{
public:
    AlgorithmBase();
    ~AlgorithmBase() override;

    void addAlgorithm(const std::shared_ptr<Algorithm>& algorithm, const std::string& name) override;
    void connect(const std::string& source, const std::string& target) override;
    void connect(const std::string& source, const std::string& outputPin, const std::string& target,
                 const std::string& inputPin) override;
    std::shared_ptr<AlgorithmList> getAlgorithms() override;
    std::shared_ptr<Algorithm> getAlgorithm(uint32_t index) override;
    std::shared_ptr<Algorithm> getAlgorithm(const std::string& name) override;
    uint32_t getConnectionCount(const std::string& source) override;
    std::shared_ptr<Algorithm> getConnection(const std::string& source, uint32_t index, std::string& outputPin,
                                             std::string& inputPin) override;

    std::string getTypeName() const override;
    void setInstanceName(const std::string& name) override;
    std::string getInstanceName() const override;
    void initialize() override;
    bool isEnabled() const override;
    bool canBeDisabled(bool& enabledByDefault) const override;
    void exportSettings(ImageSettings& settings) override;
    void getPinNames(PinContainer& inputs, PinContainer& outputs) override;
    // applySettings may call this twice for one frame, first with the default and then with the
    // frame's own value, so an override must cope with both calls.
    virtual void setEnabled(bool enabled);

    void setTypeName(const std::string& name);
    // Not yet called while a constructor runs under AlgorithmFactoryFor, so constructors cannot
    // add parameters; pins need no handle.
    void setHandle(Handle* handle);
    // Throws InvalidState instead of returning null.
    Handle* getHandle() const;

    PinHandle addInputPin(const std::string& name);
    PinHandle addOutputPin(const std::string& name);
    template <class T>
    std::shared_ptr<ParamImpl<T>> addParam(const std::string& name, const T& defaultValue);
    std::shared_ptr<ImageParamImpl> addImageParam(const std::string& name, const Format& format);

    uint32_t getInputPinCount() const;
    uint32_t getOutputPinCount() const;
    std::string getInputPinName(uint32_t index) const;
    std::string getOutputPinName(uint32_t index) const;

    void applySettings(const std::shared_ptr<ImageSettings>& settings);

protected:
    // Holds image parameters as well as plain ones, in the order they were added; pins are kept
    // apart.
    const std::vector<std::shared_ptr<ParamBase>>& getParams() const { return params; }

private:
    AlgorithmContainer& nested() const;
    SettingsPool& ownSettings() const;
    PinHandle addPin(const std::string& name, int32_t kind, const char* prefix,
                     std::vector<std::shared_ptr<ParamBase>>& pins);

    // Not owned; the handle must outlive its use here.
    Handle* handle = nullptr;
    std::vector<std::shared_ptr<ParamBase>> inputPins;
    std::vector<std::shared_ptr<ParamBase>> outputPins;
    std::vector<std::shared_ptr<ParamBase>> params;
    std::string typeName;
    std::string instanceName;
    bool enabled = true;
    // Defaults only, filled as parameters are added; applySettings never writes a frame's values
    // here. Null until setHandle, as is the container.
    std::shared_ptr<SettingsPool> settings;
    std::shared_ptr<AlgorithmContainer> container;
};

template <class T>
std::shared_ptr<ParamImpl<T>> AlgorithmBase::addParam(const std::string& name, const T& defaultValue)
{
    // T is deduced from the default, so 0.5 gives double and stops the build, while 0.5f is
    // accepted.
    static_assert(std::is_same<T, bool>::value || std::is_same<T, float>::value || std::is_same<T, int>::value,
                  "parameters are bool, int or float");
    SettingsPool& pool = ownSettings();
    auto param = std::make_shared<ParamImpl<T>>(defaultValue, defaultValue);
    param->setName(name);
    // The default also goes into the pool, which is what exportSettings hands out.
    pool.set(name, defaultValue);
    params.push_back(param);
    return param;
}

} // namespace IxaIsp
