#pragma once

#include "ContextFactory.h"

namespace IxaIsp {

// Makes the "OpenCl" context of a handle.
class ContextFactory_OpenCl : public ContextFactory
{
public:
    ~ContextFactory_OpenCl() override;
    std::shared_ptr<Context> create(Handle* handle) override;
};

} // namespace IxaIsp
