#pragma once

#include "AlgorithmFactory.h"
#include "KernelCollectionImpl.h"
#include "SingleFrameAlgorithm.h"

namespace IxaIsp {

class Context;

// Hides the sensor's listed dead pixels in a planar 16-bit raw buffer, in place, ahead of the
// other raw corrections. "deadPixelList" holds one (column, row) of the full-resolution mosaic per
// pixel, "referenceMax" that mosaic's width; "bloomFilter" also corrects each listed pixel's four
// neighbours first.
class Algorithm_DeadPixelRemoval : public SingleFrameAlgorithm
{
public:
    Algorithm_DeadPixelRemoval();
    ~Algorithm_DeadPixelRemoval() override;

    void initialize() override;
    void processImageInPlace(const std::shared_ptr<Image>& image) override;

    std::shared_ptr<ParamImpl<bool>> bloomFilter;
    std::shared_ptr<ImageParamImpl> deadPixelList;
    std::shared_ptr<ParamImpl<int>> referenceMax;

private:
    KernelCollectionImpl kernels;
    std::shared_ptr<Context> context;
};

using AlgorithmFactory_DeadPixelRemoval = AlgorithmFactoryFor<Algorithm_DeadPixelRemoval>;

} // namespace IxaIsp
