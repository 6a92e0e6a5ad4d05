#pragma once

#include <string>

namespace IxaIsp {

// Ordered pin names an algorithm reports.
class PinContainer
{
public:
    virtual ~PinContainer();
    virtual void add(const std::string& name) = 0;
};

} // namespace IxaIsp
