#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

#include <memory>

namespace IxaIsp {

class Context;

// A power curve with one exponent, through a 1024-texel lookup that it computes on the "OpenCl"
// context whenever "gamma" changes. Not in the built-in kernel source.
class Algorithm_CustomGamma : public KernelAlgorithm
{
public:
    Algorithm_CustomGamma();
    ~Algorithm_CustomGamma() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

    // How often the lookup has been computed since initialisation.
    uint32_t lookupComputations() const { return lookupRuns; }

private:
    PinHandle in;
    PinHandle out;
    std::shared_ptr<ParamImpl<float>> gamma;
    std::shared_ptr<Context> context;
    std::shared_ptr<Image> lookup;
    float lastGamma = -1.0f;
    uint32_t lookupRuns = 0;
    std::shared_ptr<KernelImpl> lookupKernel;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_CustomGamma = AlgorithmFactoryFor<Algorithm_CustomGamma>;

} // namespace IxaIsp
