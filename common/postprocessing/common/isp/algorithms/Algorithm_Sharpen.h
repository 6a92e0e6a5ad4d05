#pragma once

#include "AlgorithmFactory.h"
#include "KernelCollectionImpl.h"
#include "SingleFrameAlgorithm.h"

#include <memory>

namespace IxaIsp {

class Context;
class Image;

// Sharpens the value channel of an HSV image with an unsharp mask whose strength follows a
// smoothed Laplacian of the blurred value and the value itself; hue and saturation pass unchanged
// and the fourth channel becomes 0. An "amount" of 0 or less switches it off for the frame.
class Algorithm_Sharpen : public SingleFrameAlgorithm
{
public:
    Algorithm_Sharpen();
    ~Algorithm_Sharpen() override;

    void initialize() override;
    // Off for this frame when "amount" is 0 or less; the output format is the input's.
    void setup() override;
    void processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output) override;

private:
    KernelCollectionImpl collection;
    std::shared_ptr<Context> context;
    std::shared_ptr<ParamImpl<float>> amount;
    std::shared_ptr<ParamImpl<float>> radius;
    std::shared_ptr<ParamImpl<float>> laplacianWeakZoneLow;
    std::shared_ptr<ParamImpl<float>> laplacianWeakZoneHigh;
    std::shared_ptr<ParamImpl<float>> lumaWeakZoneLow;
    std::shared_ptr<ParamImpl<float>> lumaWeakZoneHigh;
    std::shared_ptr<ParamImpl<float>> multiplier;
    std::shared_ptr<ParamImpl<float>> offset;
    std::shared_ptr<ParamImpl<float>> maxDeltaLow;
    std::shared_ptr<ParamImpl<float>> maxDeltaHigh;
};

using AlgorithmFactory_Sharpen = AlgorithmFactoryFor<Algorithm_Sharpen>;

} // namespace IxaIsp
