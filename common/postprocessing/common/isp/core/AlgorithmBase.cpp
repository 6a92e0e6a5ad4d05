/*
 * Holds an algorithm's pins, parameters and defaults, and passes the container calls on to a
 * nested container obtained from the handle. setHandle has to run first, because it creates both
 * that container and the pool of defaults. From then on settings make a round trip: exportSettings
 * puts a clone of the defaults into the image settings under the instance name, and applySettings
 * reads that entry back into the parameters and the enabled flag.
 */
#include "AlgorithmBase.h"

#include "Handle.h"
#include "ImageSettings.h"
#include "PinContainer.h"

namespace IxaIsp {

namespace {
// Written by exportSettings and read by applySettings. It lies in the same pool as the parameters,
// so no parameter may take this name.
const char* const EnabledKey = "enabled";
}

AlgorithmBase::AlgorithmBase() = default;
AlgorithmBase::~AlgorithmBase() = default;

// Turns a call made before setHandle into an InvalidState exception instead of a null dereference.
AlgorithmContainer& AlgorithmBase::nested() const
{
    if (!container) {
        throw Exceptions::InvalidState("Handle not set");
    }
    return *container;
}

SettingsPool& AlgorithmBase::ownSettings() const
{
    if (!settings) {
        throw Exceptions::InvalidState("Handle not set");
    }
    return *settings;
}

void AlgorithmBase::addAlgorithm(const std::shared_ptr<Algorithm>& algorithm, const std::string& name)
{
    nested().addAlgorithm(algorithm, name);
}

void AlgorithmBase::connect(const std::string& source, const std::string& target)
{
    nested().connect(source, target);
}

void AlgorithmBase::connect(const std::string& source, const std::string& outputPin, const std::string& target,
                            const std::string& inputPin)
{
    nested().connect(source, outputPin, target, inputPin);
}

std::shared_ptr<AlgorithmList> AlgorithmBase::getAlgorithms()
{
    return nested().getAlgorithms();
}

std::shared_ptr<Algorithm> AlgorithmBase::getAlgorithm(uint32_t index)
{
    return nested().getAlgorithm(index);
}

std::shared_ptr<Algorithm> AlgorithmBase::getAlgorithm(const std::string& name)
{
    return nested().getAlgorithm(name);
}

uint32_t AlgorithmBase::getConnectionCount(const std::string& source)
{
    return nested().getConnectionCount(source);
}

std::shared_ptr<Algorithm> AlgorithmBase::getConnection(const std::string& source, uint32_t index,
                                                        std::string& outputPin, std::string& inputPin)
{
    return nested().getConnection(source, index, outputPin, inputPin);
}

std::string AlgorithmBase::getTypeName() const
{
    return typeName;
}

void AlgorithmBase::setInstanceName(const std::string& name)
{
    instanceName = name;
}

std::string AlgorithmBase::getInstanceName() const
{
    return instanceName;
}

// Does nothing by default; AlgorithmContainerImpl calls it when the algorithm is added, before the
// name is registered.
void AlgorithmBase::initialize() {}

bool AlgorithmBase::isEnabled() const
{
    return enabled;
}

// By default a stage may be switched and starts enabled. An override that returns false still
// decides the state through enabledByDefault, since applySettings uses that value either way.
bool AlgorithmBase::canBeDisabled(bool& enabledByDefault) const
{
    enabledByDefault = true;
    return true;
}

void AlgorithmBase::setEnabled(bool value)
{
    enabled = value;
}

void AlgorithmBase::exportSettings(ImageSettings& imageSettings)
{
    // Nested algorithms export first, each under its own instance name. The container is tested
    // directly rather than through nested(), but a missing handle still throws at ownSettings()
    // below.
    if (container) {
        // Copy the list: an algorithm's export must not see the list change under it.
        const AlgorithmList algorithms = *container->getAlgorithms();
        for (const auto& entry : algorithms) {
            entry.first->exportSettings(imageSettings);
        }
    }
    // The enabled key is set on the clone, so the pool of defaults holds parameters only.
    std::shared_ptr<SettingsPool> exported = ownSettings().clone();
    bool defaultEnabled = true;
    // A stage that cannot be switched exports no enabled key.
    if (canBeDisabled(defaultEnabled)) {
        exported->set(EnabledKey, defaultEnabled);
    }
    // The instance name is the key that applySettings looks up later, so it must be set before the
    // export and stay the same.
    imageSettings.setAlgorithmSettings(instanceName, exported);
}

void AlgorithmBase::getPinNames(PinContainer& inputs, PinContainer& outputs)
{
    for (const auto& pin : inputPins) {
        inputs.add(pin->getName(false));
    }
    for (const auto& pin : outputPins) {
        outputs.add(pin->getName(false));
    }
}

void AlgorithmBase::setTypeName(const std::string& name)
{
    typeName = name;
}

// Null is refused before any member changes. The call installs a fresh container and a fresh pool,
// so it belongs before the first parameter or nested algorithm is added.
void AlgorithmBase::setHandle(Handle* newHandle)
{
    if (newHandle == nullptr) {
        throw Exceptions::InvalidArg("Empty handle");
    }
    handle = newHandle;
    container = handle->createAlgorithmContainer();
    settings = handle->createSettingsPool();
}

Handle* AlgorithmBase::getHandle() const
{
    if (handle == nullptr) {
        throw Exceptions::InvalidState("Handle not set");
    }
    return handle;
}

// The list and the returned PinHandle refer to the same pin object.
PinHandle AlgorithmBase::addPin(const std::string& name, int32_t kind, const char* prefix,
                                std::vector<std::shared_ptr<ParamBase>>& pins)
{
    auto pin = std::make_shared<Pin>();
    pin->setName(name);
    pin->setKind(kind);
    pin->addPrefix(prefix);
    pins.push_back(pin);
    return PinHandle(pin);
}

PinHandle AlgorithmBase::addInputPin(const std::string& name)
{
    return addPin(name, ParamKind::InputPin, "input_", inputPins);
}

PinHandle AlgorithmBase::addOutputPin(const std::string& name)
{
    return addPin(name, ParamKind::OutputPin, "output_", outputPins);
}

std::shared_ptr<ImageParamImpl> AlgorithmBase::addImageParam(const std::string& name, const Format& format)
{
    // Fetched first so that a missing handle throws before the parameter list is touched.
    SettingsPool& pool = ownSettings();
    auto param = std::make_shared<ImageParamImpl>(format);
    param->setName(name);
    pool.set(name, format);
    params.push_back(param);
    return param;
}

uint32_t AlgorithmBase::getInputPinCount() const
{
    return static_cast<uint32_t>(inputPins.size());
}

uint32_t AlgorithmBase::getOutputPinCount() const
{
    return static_cast<uint32_t>(outputPins.size());
}

// An index at or beyond the pin count throws std::out_of_range.
std::string AlgorithmBase::getInputPinName(uint32_t index) const
{
    return inputPins.at(index)->getName(false);
}

std::string AlgorithmBase::getOutputPinName(uint32_t index) const
{
    return outputPins.at(index)->getName(false);
}

void AlgorithmBase::applySettings(const std::shared_ptr<ImageSettings>& imageSettings)
{
    bool defaultEnabled = true;
    const bool disableable = canBeDisabled(defaultEnabled);
    // Resetting to the default first keeps one frame's switch from leaking into the next: if frame
    // 1 turns the stage off and frame 2 has no entry for it, frame 2 returns below with the
    // default state again. Parameters are not reset on that path and keep their current values.
    setEnabled(defaultEnabled);
    if (!imageSettings || !imageSettings->hasAlgorithmSettings(instanceName)) {
        return;
    }
    std::shared_ptr<SettingsPool> pool = imageSettings->getAlgorithmSettings(instanceName);
    for (const auto& param : params) {
        if (param->getKind() == ParamKind::Parameter) {
            param->loadFromSettings(pool);
        }
    }
    // Only a switchable stage listens to the key; for others an entry in the pool is ignored. The
    // local starts at the default to cover a pool that lacks the key.
    if (disableable) {
        bool value = defaultEnabled;
        pool->tryGet(EnabledKey, value);
        setEnabled(value);
    }
}

} // namespace IxaIsp
