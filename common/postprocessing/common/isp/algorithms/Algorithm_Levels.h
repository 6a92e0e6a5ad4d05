#pragma once

#include "AlgorithmFactory.h"
#include "BufferParamImpl.h"
#include "KernelAlgorithm.h"
#include "TableBuffer.h"

namespace IxaIsp {

class Image;

// Black level ("blackLevel" plus the interpolated "spatialBlackLevelMap") and white level, in raw
// codes of "referenceMax", to the range 0..1. Pins "RAW" -> "RAW". Without a supplied map it
// switches itself off for the frame and binds a map of zeros of its own.
class Algorithm_Levels : public KernelAlgorithm
{
public:
    Algorithm_Levels();
    ~Algorithm_Levels() override;

    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

    PinHandle in;
    PinHandle out;
    std::shared_ptr<ParamImpl<float>> blackLevel;
    std::shared_ptr<ParamImpl<float>> whiteLevel;
    std::shared_ptr<ImageParamImpl> spatialBlackLevelMap;
    std::shared_ptr<ParamImpl<float>> referenceMax;
    std::shared_ptr<FuncImpl> function;

private:
    std::shared_ptr<Image> zeros;
    // The kernel's argument: the map's texels as a table buffer.
    std::shared_ptr<BufferParamImpl> mapTable;
    TableBuffer table;
};

using AlgorithmFactory_Levels = AlgorithmFactoryFor<Algorithm_Levels>;

} // namespace IxaIsp
