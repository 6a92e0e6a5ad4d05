#pragma once

#include "AlgorithmFactory.h"
#include "BufferParamImpl.h"
#include "KernelAlgorithm.h"
#include "TableBuffer.h"

namespace IxaIsp {

class Image;

// Undoes the camera's encoding curve through the lookup table "lookup" (entry i is the linear
// value of the encoded value i / (n - 1)). Pins "RAW" -> "RAW". Without a supplied table it
// switches itself off for the frame and binds an identity table of its own, so that a fused
// kernel it is part of leaves the values as they are.
class Algorithm_InverseEncodingMapping : public KernelAlgorithm
{
public:
    Algorithm_InverseEncodingMapping();
    ~Algorithm_InverseEncodingMapping() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

    PinHandle in;
    PinHandle out;
    std::shared_ptr<ImageParamImpl> lookup;
    // The kernel's argument: the entries of "lookup" as a table buffer.
    std::shared_ptr<BufferParamImpl> lookupTable;
    std::shared_ptr<FuncImpl> function;

private:
    std::shared_ptr<Image> identity;
    TableBuffer table;
};

using AlgorithmFactory_InverseEncodingMapping = AlgorithmFactoryFor<Algorithm_InverseEncodingMapping>;

} // namespace IxaIsp
