#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

#include <memory>

namespace IxaIsp {

// Hue in degrees, saturation and value back to RGB in 0..1, alpha 1, per pixel.
class Algorithm_HsvToRgb : public KernelAlgorithm
{
public:
    Algorithm_HsvToRgb();
    ~Algorithm_HsvToRgb() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

private:
    PinHandle in;
    PinHandle out;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_HsvToRgb = AlgorithmFactoryFor<Algorithm_HsvToRgb>;

} // namespace IxaIsp
