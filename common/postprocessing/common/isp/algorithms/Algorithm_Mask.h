#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

#include <memory>

namespace IxaIsp {

// Keeps the pixels inside a circle given in normalised image coordinates (an ellipse in pixels on
// a non-square image) and blacks out the rest, alpha included, for the lens's image circle.
class Algorithm_Mask : public KernelAlgorithm
{
public:
    Algorithm_Mask();
    ~Algorithm_Mask() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

private:
    PinHandle in;
    PinHandle out;
    std::shared_ptr<ParamImpl<float>> centerX;
    std::shared_ptr<ParamImpl<float>> centerY;
    std::shared_ptr<ParamImpl<float>> radius;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_Mask = AlgorithmFactoryFor<Algorithm_Mask>;

} // namespace IxaIsp
