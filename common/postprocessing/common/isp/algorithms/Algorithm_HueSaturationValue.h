#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

#include <memory>

namespace IxaIsp {

// Adds a hue offset in degrees and scales saturation and value of an HSV image.
class Algorithm_HueSaturationValue : public KernelAlgorithm
{
public:
    Algorithm_HueSaturationValue();
    ~Algorithm_HueSaturationValue() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

private:
    PinHandle in;
    PinHandle out;
    std::shared_ptr<ParamImpl<float>> hue;
    std::shared_ptr<ParamImpl<float>> saturation;
    std::shared_ptr<ParamImpl<float>> value;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_HueSaturationValue = AlgorithmFactoryFor<Algorithm_HueSaturationValue>;

} // namespace IxaIsp
