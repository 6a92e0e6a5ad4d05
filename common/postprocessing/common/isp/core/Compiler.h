#pragma once

#include <cstdint>
#include <string>

namespace IxaIsp {

// Exports what a context has collected of its program: the sources as a C header or as text, or
// the built binary.
class Compiler
{
public:
    enum OutputFormat : uint32_t
    {
        Header = 0,
        Source = 1,
        Binary = 2
    };

    virtual ~Compiler();
    // Writes the output file and returns its size in bytes.
    virtual int compile(uint32_t format, const std::string& outputPath, const std::string& name) = 0;
};

} // namespace IxaIsp
