#pragma once

#include "AlgorithmContainer.h"

#include <string>

namespace IxaIsp {

class ImageSettings;
class PinContainer;
class InputContainer;
class OutputContainer;

// One processing step; it is a container too, for the algorithms it is built of.
class Algorithm : public AlgorithmContainer
{
public:
    ~Algorithm() override;
    virtual std::string getTypeName() const = 0;
    virtual void setInstanceName(const std::string& name) = 0;
    virtual std::string getInstanceName() const = 0;
    virtual void initialize() = 0;
    virtual bool isEnabled() const = 0;
    virtual bool canBeDisabled(bool& enabledByDefault) const = 0;
    virtual void exportSettings(ImageSettings& settings) = 0;
    virtual void getPinNames(PinContainer& inputs, PinContainer& outputs) = 0;
    virtual void process(InputContainer& inputs, OutputContainer& outputs) = 0;
};

} // namespace IxaIsp
