#pragma once

#include <stdexcept>
#include <string>

// A failed device step inside the raw-disk back end; it never leaves the back end.
class PCFSException : public std::runtime_error
{
public:
    explicit PCFSException(const std::string& message)
        : std::runtime_error(message)
    {
    }
};
