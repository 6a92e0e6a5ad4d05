#pragma once

#include <stdexcept>
#include <string>

// A capture driver is missing; the SDI capture source throws it ("No driver found") and the
// live-source layer catches it.
class DriverMissingException : public std::runtime_error
{
public:
    explicit DriverMissingException(const std::string& message)
        : std::runtime_error(message)
    {
    }
};
