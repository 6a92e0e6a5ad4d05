#pragma once

#include "Exception.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace IxaIsp {

// The lists that containers and pipes hand out: (object, name) in the order added.
template <class T>
using NamedList = std::vector<std::pair<std::shared_ptr<T>, std::string>>;

// The first entry of that name, by linear search; NotFound with the given text otherwise.
template <class T>
const std::shared_ptr<T>& findByName(const NamedList<T>& list, const std::string& name, const char* notFound)
{
    for (const auto& entry : list) {
        if (entry.second == name) {
            return entry.first;
        }
    }
    throw Exceptions::NotFound("%s", notFound);
}

} // namespace IxaIsp
