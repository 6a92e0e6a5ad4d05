/*
 * Keeps pin names in a vector in the order added, so a name's index is its position; duplicates
 * are kept, and a lookup by name is a linear search.
 */
#include "PinContainerImpl.h"

#include "Exception.h"

#include <algorithm>

namespace IxaIsp {

PinContainerImpl::PinContainerImpl() = default;
PinContainerImpl::~PinContainerImpl() = default;

void PinContainerImpl::add(const std::string& name)
{
    names.push_back(name);
}

uint32_t PinContainerImpl::size() const
{
    return static_cast<uint32_t>(names.size());
}

const std::string& PinContainerImpl::getName(uint32_t index) const
{
    // With three names, index 2 is the last valid one and 3 throws.
    if (index >= names.size()) {
        throw Exceptions::OutOfRange();
    }
    return names[index];
}

bool PinContainerImpl::contains(const std::string& name) const
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace IxaIsp
