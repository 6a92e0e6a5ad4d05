#pragma once

#include "KernelImpl.h"

namespace IxaIsp {

struct Kernel
{
    std::shared_ptr<KernelImpl> impl;
};

// Several kernels compiled from one source.
class KernelCollectionImpl : public ImplementationBase
{
public:
    KernelCollectionImpl();
    ~KernelCollectionImpl() override;

    const std::shared_ptr<std::vector<Kernel>>& getKernels() const { return kernels; }

private:
    std::shared_ptr<std::vector<Kernel>> kernels;
};

} // namespace IxaIsp
