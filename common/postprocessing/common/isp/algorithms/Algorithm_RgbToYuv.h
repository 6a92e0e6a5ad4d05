#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

namespace IxaIsp {

// Splits RGB into full-range Rec. 601 luma ("Y", one channel) and chroma ("UV", two channels), both
// at the input's size; subsampling the chroma is a step of its own.
class Algorithm_RgbToYuv : public KernelAlgorithm
{
public:
    Algorithm_RgbToYuv();
    ~Algorithm_RgbToYuv() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

private:
    PinHandle rgb;
    PinHandle y;
    PinHandle uv;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_RgbToYuv = AlgorithmFactoryFor<Algorithm_RgbToYuv>;

} // namespace IxaIsp
