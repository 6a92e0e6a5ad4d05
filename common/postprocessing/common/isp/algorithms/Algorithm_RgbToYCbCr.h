#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

namespace IxaIsp {

// Rec. 709 RGB to limited-range YCbCr in one image of the input's format, for the output stages;
// off unless a frame's "enabled" says otherwise, and then the input passes through.
class Algorithm_RgbToYCbCr : public KernelAlgorithm
{
public:
    Algorithm_RgbToYCbCr();
    ~Algorithm_RgbToYCbCr() override;

    bool canBeDisabled(bool& enabledByDefault) const override;
    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

private:
    PinHandle rgb;
    PinHandle yuv;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_RgbToYCbCr = AlgorithmFactoryFor<Algorithm_RgbToYCbCr>;

} // namespace IxaIsp
