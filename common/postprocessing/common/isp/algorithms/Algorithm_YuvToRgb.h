#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

namespace IxaIsp {

// Joins full-range Rec. 601 luma ("Y") and chroma ("UV") back into RGB at the luma's size. Standing
// first in its kernel (alone, or first of a fused chain) it reads the chroma image itself and
// upsamples it when it is smaller; further down a chain a preceding function hands it the chroma
// per pixel.
class Algorithm_YuvToRgb : public KernelAlgorithm
{
public:
    Algorithm_YuvToRgb();
    ~Algorithm_YuvToRgb() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

    bool isSubsampled() const { return subsampled; }

private:
    PinHandle y;
    PinHandle uv;
    PinHandle rgb;
    std::shared_ptr<FuncImpl> function;
    bool subsampled = true;
};

using AlgorithmFactory_YuvToRgb = AlgorithmFactoryFor<Algorithm_YuvToRgb>;

} // namespace IxaIsp
