#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

namespace IxaIsp {

// Depth in centimetres ("Depth") to a limited-range grey YCbCr image ("YUV", four channels) whose
// luma grows with the logarithm of the distance; off unless a frame's "enabled" says otherwise.
class Algorithm_DepthToYCbCr : public KernelAlgorithm
{
public:
    Algorithm_DepthToYCbCr();
    ~Algorithm_DepthToYCbCr() override;

    bool canBeDisabled(bool& enabledByDefault) const override;
    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

private:
    PinHandle depth;
    PinHandle yuv;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_DepthToYCbCr = AlgorithmFactoryFor<Algorithm_DepthToYCbCr>;

} // namespace IxaIsp
