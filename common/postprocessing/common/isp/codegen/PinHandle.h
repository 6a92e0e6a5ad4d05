#pragma once

#include "PinImpl.h"

#include <map>
#include <memory>

namespace IxaIsp {

// What an algorithm keeps of one of its pins. Copies share the variants, so a variant made
// through one copy is the same object through every other.
class PinHandle
{
public:
    PinHandle();
    explicit PinHandle(const std::shared_ptr<Pin>& pin);

    std::shared_ptr<ParamBase> getPin() const;
    PinHandle getRefVariant() const;
    PinHandle getImageVariant() const;
    PinHandle getDimVariant() const;

private:
    PinHandle variant(int32_t pinType, const char* prefix) const;

    std::shared_ptr<Pin> pin;
    std::shared_ptr<std::map<int32_t, std::shared_ptr<Pin>>> variants;
};

} // namespace IxaIsp
