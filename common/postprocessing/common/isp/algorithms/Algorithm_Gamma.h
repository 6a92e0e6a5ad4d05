#pragma once

#include "AlgorithmFactory.h"
#include "BufferParamImpl.h"
#include "KernelAlgorithm.h"
#include "TableBuffer.h"

#include <memory>

namespace IxaIsp {

// Per-channel tone curve from a lookup image (rows red, green, blue, or one row for all three).
// Without a lookup in the frame it switches itself off for that frame.
class Algorithm_Gamma : public KernelAlgorithm
{
public:
    Algorithm_Gamma();
    ~Algorithm_Gamma() override;

    // Enabled by default; "enabled" false or a missing lookup switches it off for a frame.
    bool canBeDisabled(bool& enabledByDefault) const override;
    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

private:
    PinHandle in;
    PinHandle out;
    std::shared_ptr<ImageParamImpl> lookup;
    // Bound in place of a missing lookup, so a fused kernel always has a valid image: an identity
    // curve of two texels, never read while the function is switched off.
    std::shared_ptr<Image> identity;
    // The kernel's argument: the lookup's texels as a table buffer.
    std::shared_ptr<BufferParamImpl> lookupTable;
    TableBuffer table;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_Gamma = AlgorithmFactoryFor<Algorithm_Gamma>;

} // namespace IxaIsp
