#pragma once

#include "KernelImpl.h"

#include <memory>
#include <string>
#include <vector>

namespace IxaIsp {

// Collects the functions of a kernel algorithm and builds the one kernel that fuses them.
class KernelBuilder
{
public:
    KernelBuilder();
    ~KernelBuilder();

    std::shared_ptr<FuncImpl> addFunction(const std::string& name);
    const std::vector<std::shared_ptr<FuncImpl>>& getFunctions() const { return functions; }
    // A kernel of that name over every function, with a generated source for each context type
    // in which every function has one.
    std::shared_ptr<KernelImpl> buildKernel(const std::string& name);

private:
    std::vector<std::shared_ptr<FuncImpl>> functions;
};

} // namespace IxaIsp
