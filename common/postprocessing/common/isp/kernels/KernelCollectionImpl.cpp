#include "KernelCollectionImpl.h"

namespace IxaIsp {

KernelCollectionImpl::KernelCollectionImpl()
    : kernels(std::make_shared<std::vector<Kernel>>())
{
}

KernelCollectionImpl::~KernelCollectionImpl() = default;

} // namespace IxaIsp
