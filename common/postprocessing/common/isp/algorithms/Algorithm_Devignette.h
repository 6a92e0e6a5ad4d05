#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

#include <memory>

namespace IxaIsp {

// Radial devignetting about an adjustable centre (normalised image coordinates). Its function is
// not in the built-in kernel source: it runs where its source file is compiled.
class Algorithm_Devignette : public KernelAlgorithm
{
public:
    Algorithm_Devignette();
    ~Algorithm_Devignette() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

private:
    PinHandle in;
    PinHandle out;
    std::shared_ptr<ParamImpl<float>> centerX;
    std::shared_ptr<ParamImpl<float>> centerY;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_Devignette = AlgorithmFactoryFor<Algorithm_Devignette>;

} // namespace IxaIsp
