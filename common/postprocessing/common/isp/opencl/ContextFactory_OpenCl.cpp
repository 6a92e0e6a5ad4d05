/*
 * Builds each context under shared ownership, which Context_OpenCl::getCompiler relies on when it
 * calls shared_from_this.
 */
#include "ContextFactory_OpenCl.h"

#include "Context_OpenCl.h"

namespace IxaIsp {

ContextFactory_OpenCl::~ContextFactory_OpenCl() = default;

std::shared_ptr<Context> ContextFactory_OpenCl::create(Handle* handle)
{
    return std::make_shared<Context_OpenCl>(handle);
}

} // namespace IxaIsp
