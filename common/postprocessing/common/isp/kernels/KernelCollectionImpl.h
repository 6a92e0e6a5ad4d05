#pragma once

#include "KernelImpl.h"

namespace IxaIsp {

struct Kernel
{
    std::shared_ptr<KernelImpl> impl;
};

// Several kernels compiled from one source. The collection's own name is the block its source is
// compiled under (compile is ImplementationBase::compile: one block, no functions); its kernels
// carry no source and are found in the built program by their names.
class KernelCollectionImpl : public ImplementationBase
{
public:
    KernelCollectionImpl();
    ~KernelCollectionImpl() override;

    // A new kernel of that name, after the existing ones, even when the name is taken.
    std::shared_ptr<KernelImpl> addKernel(const std::string& name);
    // The first kernel of that name; made with addKernel on first use.
    std::shared_ptr<KernelImpl> getKernel(const std::string& name);

    const std::shared_ptr<std::vector<Kernel>>& getKernels() const { return kernels; }

private:
    std::shared_ptr<std::vector<Kernel>> kernels;
};

} // namespace IxaIsp
