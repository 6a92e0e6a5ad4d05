#pragma once

#include "AlgorithmFactory.h"
#include "BufferParamImpl.h"
#include "KernelAlgorithm.h"
#include "TableBuffer.h"

#include <memory>

namespace IxaIsp {

// Lens shading correction with gains interpolated from a small map and highlight recovery.
// Without a map in the frame it applies unit gains, which only clamps to 0..1.
class Algorithm_GainMap : public KernelAlgorithm
{
public:
    Algorithm_GainMap();
    ~Algorithm_GainMap() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

private:
    PinHandle in;
    PinHandle out;
    std::shared_ptr<ImageParamImpl> map;
    std::shared_ptr<ParamImpl<bool>> rgbInput;
    std::shared_ptr<ParamImpl<float>> offsetX;
    std::shared_ptr<ParamImpl<float>> offsetY;
    std::shared_ptr<ParamImpl<float>> recoveryStrength;
    // Bound in place of a missing map: one texel of unit gains.
    std::shared_ptr<Image> unitGains;
    // The kernel's argument: the map's texels as a table buffer.
    std::shared_ptr<BufferParamImpl> mapTable;
    TableBuffer table;
    std::shared_ptr<FuncImpl> function;
};

using AlgorithmFactory_GainMap = AlgorithmFactoryFor<Algorithm_GainMap>;

} // namespace IxaIsp
