/*
 * Stores the global size before handing the launch to the base class, and keeps the function list
 * non-null.
 */
#include "KernelImpl.h"

namespace IxaIsp {

KernelImpl::KernelImpl()
    : functions(std::make_shared<std::vector<Func>>())
{
}

KernelImpl::~KernelImpl() = default;

void KernelImpl::run(const std::shared_ptr<Context>& context, uint32_t x, uint32_t y, uint32_t z, bool resetAfterRun)
{
    setGlobalSize(x, y, z);
    ImplementationBase::run(context, resetAfterRun);
}

void KernelImpl::setFunctions(const std::shared_ptr<std::vector<Func>>& value)
{
    // Null becomes a fresh empty list, so callers can dereference getFunctions unchecked.
    functions = value ? value : std::make_shared<std::vector<Func>>();
}

} // namespace IxaIsp
