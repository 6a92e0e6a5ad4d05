#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

namespace IxaIsp {

class Image;

// Per-column two-segment gain and offset from "data" (five rows: gain low, offset low, border, gain
// high, offset high), border and offsets in raw codes of "referenceMax". Pins "RAW" -> "RAW".
// Without supplied data, or with a "referenceMax" that is not positive, it switches itself off for
// the frame and binds gains of 1 and offsets of 0 of its own, so that a fused kernel stays neutral.
class Algorithm_FixedPatternNoise : public KernelAlgorithm
{
public:
    Algorithm_FixedPatternNoise();
    ~Algorithm_FixedPatternNoise() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

    PinHandle in;
    PinHandle out;
    std::shared_ptr<ImageParamImpl> data;
    std::shared_ptr<ParamImpl<float>> referenceMax;
    std::shared_ptr<FuncImpl> function;

private:
    std::shared_ptr<Image> neutral;
};

using AlgorithmFactory_FixedPatternNoise = AlgorithmFactoryFor<Algorithm_FixedPatternNoise>;

} // namespace IxaIsp
