/*
 * Adds reading back, by position or by name, to the add-only list that algorithms report their
 * pins through.
 */
#pragma once

#include "PinContainer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace IxaIsp {

class PinContainerImpl : public PinContainer
{
public:
    PinContainerImpl();
    ~PinContainerImpl() override;

    void add(const std::string& name) override;
    uint32_t size() const;
    // The reference may dangle after the next add, which can reallocate the vector.
    const std::string& getName(uint32_t index) const;
    bool contains(const std::string& name) const;

private:
    std::vector<std::string> names;
};

} // namespace IxaIsp
