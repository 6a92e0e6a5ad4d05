#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

#include <memory>
#include <vector>

namespace IxaIsp {

// Sensor-to-sensor matrix, white balance, colour matrix and highlight recovery: linear camera
// RGB in, RGB in 0..1 out, alpha 1. Always runs.
class Algorithm_ColorMatrix : public KernelAlgorithm
{
public:
    Algorithm_ColorMatrix();
    ~Algorithm_ColorMatrix() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

private:
    PinHandle in;
    PinHandle out;
    // The nine colour-matrix entries, the nine sensor-to-sensor entries, the three gains and the
    // recovery strength, in the function's argument order.
    std::vector<std::shared_ptr<ParamImpl<float>>> params;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_ColorMatrix = AlgorithmFactoryFor<Algorithm_ColorMatrix>;

} // namespace IxaIsp
