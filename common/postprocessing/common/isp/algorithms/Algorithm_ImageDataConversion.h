#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

#include <cstdint>

namespace IxaIsp {

// Rescales normalised values inside a kernel from the input's effective bit depth to the output's,
// optionally into an output of another size or data type. Pins "input" -> "output"; cannot be
// switched off.
class Algorithm_ImageDataConversion : public KernelAlgorithm
{
public:
    Algorithm_ImageDataConversion();
    ~Algorithm_ImageDataConversion() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

    // The largest value of `bits` unsigned bits, 2^bits - 1, in 64 bits so that 32 bits fit.
    static uint64_t maxValue(uint32_t bits);

    PinHandle in;
    PinHandle out;
    std::shared_ptr<ParamImpl<int>> outputFormat;
    std::shared_ptr<ParamImpl<int>> inputBitDepth;
    std::shared_ptr<ParamImpl<int>> outputBitDepth;
    std::shared_ptr<ParamImpl<int>> outputWidth;
    std::shared_ptr<ParamImpl<int>> outputHeight;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_ImageDataConversion = AlgorithmFactoryFor<Algorithm_ImageDataConversion>;

} // namespace IxaIsp
