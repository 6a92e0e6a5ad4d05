#pragma once

#include <functional>
#include <memory>
#include <string>

namespace IxaIsp {

class KernelImpl;

// Writes the kernel that fuses a kernel's functions, for one context type, and gives the kernel
// its arguments. Each compute back end registers its own.
class CodeGenerator
{
public:
    using Maker = std::function<std::shared_ptr<CodeGenerator>()>;

    virtual ~CodeGenerator();
    // Returns the kernel's source; the kernel's functions all have a source for the type.
    virtual std::string generate(KernelImpl& kernel, const std::string& contextType) = 0;

    // Null when no back end has registered a generator for the type.
    static std::shared_ptr<CodeGenerator> create(const std::string& contextType);
    // Registering a type again replaces the earlier maker.
    static void registerGenerator(const std::string& contextType, Maker maker);
};

} // namespace IxaIsp
