/*
 * Creates kernels that carry just a name and finds them again by a linear search, so insertion
 * order decides which of two same-named kernels is returned.
 */
#include "KernelCollectionImpl.h"

namespace IxaIsp {

KernelCollectionImpl::KernelCollectionImpl()
    : kernels(std::make_shared<std::vector<Kernel>>())
{
}

KernelCollectionImpl::~KernelCollectionImpl() = default;

std::shared_ptr<KernelImpl> KernelCollectionImpl::addKernel(const std::string& name)
{
    auto kernel = std::make_shared<KernelImpl>();
    kernel->setName(name);
    kernels->push_back(Kernel{kernel});
    return kernel;
}

std::shared_ptr<KernelImpl> KernelCollectionImpl::getKernel(const std::string& name)
{
    for (const Kernel& kernel : *kernels) {
        if (kernel.impl->getName(false) == name) {
            return kernel.impl;
        }
    }
    // A miss appends a kernel, so a misspelt name gives a new one, not an error.
    return addKernel(name);
}

} // namespace IxaIsp
