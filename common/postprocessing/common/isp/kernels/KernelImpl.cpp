#include "KernelImpl.h"

namespace IxaIsp {

KernelImpl::KernelImpl()
    : functions(std::make_shared<std::vector<Func>>())
{
}

KernelImpl::~KernelImpl() = default;

void KernelImpl::setFunctions(const std::shared_ptr<std::vector<Func>>& value)
{
    functions = value ? value : std::make_shared<std::vector<Func>>();
}

} // namespace IxaIsp
