#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

#include <memory>

namespace IxaIsp {

// RGB to hue in degrees, saturation and value, per pixel; the HSV output keeps the input's
// format, so hue survives only in a floating-point data type.
class Algorithm_RgbToHsv : public KernelAlgorithm
{
public:
    Algorithm_RgbToHsv();
    ~Algorithm_RgbToHsv() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

private:
    PinHandle in;
    PinHandle out;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_RgbToHsv = AlgorithmFactoryFor<Algorithm_RgbToHsv>;

} // namespace IxaIsp
