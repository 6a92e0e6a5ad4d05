/*
 * Narrows the general context to host memory and adds a replaceable storage allocator; typeName()
 * works without an instance.
 */
#pragma once

#include "Context.h"

#include <memory>
#include <string>

namespace IxaIsp {

class Context_Cpu_Allocator;

// The host-memory context.
class Context_Cpu : public Context
{
public:
    static std::string typeName() { return "Cpu"; }

    ~Context_Cpu() override;
    virtual void setAllocator(const std::shared_ptr<Context_Cpu_Allocator>& allocator) = 0;
};

} // namespace IxaIsp
