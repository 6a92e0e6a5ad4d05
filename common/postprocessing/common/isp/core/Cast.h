#pragma once

#include "Exception.h"

#include <memory>

namespace IxaIsp {

// Typed access from a library interface to the concrete back-end class behind it, sharing
// ownership with the pointer given.
template <class T, class From>
std::shared_ptr<T> castTo(const std::shared_ptr<From>& object)
{
    std::shared_ptr<T> result = std::dynamic_pointer_cast<T>(object);
    if (!result) {
        throw Exceptions::InvalidCast();
    }
    return result;
}

} // namespace IxaIsp
