#pragma once

#include "CodeGenerator_OpenCl.h"

namespace IxaIspTest {

// The "Dev" back end's generator: the kernel's declarations, calls and branches as the OpenCL
// generator writes them, but images are read, measured and written with plain statements that
// HostRuntime interprets: "v = read(image);", "d = dim(image);" and "write(image, v);", under the
// head line "kernel <name>(<arguments>)".
class HostCodeGenerator : public IxaIsp::CodeGenerator_OpenCl
{
public:
    void writeKernelHead(std::ostream& stream, const std::string& name) override;
    void writeImageStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                             const std::string& value) override;
    void readImageStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                            const std::string& value) override;
    void imageDimStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                           const std::string& dimension) override;
};

} // namespace IxaIspTest
