#pragma once

#include "CodeGenerator.h"

namespace IxaIspTest {

// The "Dev" back end's generator. It gives the kernel its arguments in order of first use by the
// functions: the image variant of every pin a function reads or writes, and every other argument
// as the very object the function holds, so values set on a function reach the kernel. The text
// declares each argument ("arg <index> <declaration>") and calls each function with its arguments
// mapped onto the kernel's ("call <function> [if <enabled>] coord | val <k> | ref <k> | arg <k> ...").
class HostCodeGenerator : public IxaIsp::CodeGenerator
{
public:
    std::string generate(IxaIsp::KernelImpl& kernel, const std::string& contextType) override;
};

} // namespace IxaIspTest
