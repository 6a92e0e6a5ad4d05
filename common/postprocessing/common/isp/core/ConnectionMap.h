#pragma once

#include "Exception.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace IxaIsp {

// The pin links of a container: source name -> output pin -> (target, target input pin), the
// targets of one pin in the order connected. The pipe links stages, the plain container
// algorithms; both count and walk the links the same way. No lock: the owner's serialisation holds.
template <class Target>
class ConnectionMap
{
public:
    using Targets = std::vector<std::pair<std::shared_ptr<Target>, std::string>>;

    void add(const std::string& source, const std::string& outputPin, const std::shared_ptr<Target>& target,
             const std::string& inputPin)
    {
        links[source][outputPin].emplace_back(target, inputPin);
    }

    // The number of links over all output pins of the source; 0 for a name without links.
    uint32_t count(const std::string& source) const
    {
        auto found = links.find(source);
        if (found == links.end()) {
            return 0;
        }
        size_t count = 0;
        for (const auto& pin : found->second) {
            count += pin.second.size();
        }
        return static_cast<uint32_t>(count);
    }

    // The link at index, counted over the output pins in name order and each pin's targets in the
    // order connected; writes both pin names before the target is handed back.
    const std::shared_ptr<Target>& get(const std::string& source, uint32_t index, std::string& outputPin,
                                       std::string& inputPin) const
    {
        auto found = links.find(source);
        if (found == links.end()) {
            throw Exceptions::NotFound("Algorithm not found");
        }
        uint32_t position = 0;
        for (const auto& pin : found->second) {
            for (const auto& target : pin.second) {
                if (position == index) {
                    outputPin = pin.first;
                    inputPin = target.second;
                    return target.first;
                }
                ++position;
            }
        }
        throw Exceptions::OutOfRange();
    }

    // The targets of one output pin, or null when it has none.
    const Targets* targetsOf(const std::string& source, const std::string& outputPin) const
    {
        auto found = links.find(source);
        if (found == links.end()) {
            return nullptr;
        }
        auto targets = found->second.find(outputPin);
        return targets == found->second.end() ? nullptr : &targets->second;
    }

private:
    std::map<std::string, std::map<std::string, Targets>> links;
};

} // namespace IxaIsp
