#pragma once

#include "AlgorithmFactory.h"
#include "KernelCollectionImpl.h"
#include "SingleFrameAlgorithm.h"

#include <memory>

namespace IxaIsp {

class Context;
class Image;

// Removes noise by shrinking wavelet coefficients: a periodic Daubechies-4 transform over
// "decompositionLevels" levels, the three detail bands of each level shrunk by the NeighShrink
// rule with a threshold that grows with the image width, and the image rebuilt. Every channel is
// filtered on its own; nothing is kept between frames.
class Algorithm_SpatialNoiseFilter : public SingleFrameAlgorithm
{
public:
    static constexpr int MaxLevels = 4;

    Algorithm_SpatialNoiseFilter();
    ~Algorithm_SpatialNoiseFilter() override;

    void initialize() override;
    void processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output) override;

    // The threshold of level `level` for an image `width` pixels wide: threshold x
    // sqrt(2 log10(width / 2^level)), the logarithm taken in double precision.
    static float levelThreshold(float threshold, uint32_t width, int level);
    // "decompositionLevels" held to 1..4 (the level table's size), then to the levels an image of
    // that size can be halved into; 0 when it cannot be halved once.
    static int levelsFor(int requested, uint32_t width, uint32_t height);

private:
    KernelCollectionImpl collection;
    std::shared_ptr<Context> context;
    std::shared_ptr<KernelImpl> forwardKernel;
    std::shared_ptr<KernelImpl> thresholdKernel;
    std::shared_ptr<KernelImpl> inverseKernel;
    std::shared_ptr<ParamImpl<float>> threshold;
    std::shared_ptr<ParamImpl<int>> decompositionLevels;
};

using AlgorithmFactory_SpatialNoiseFilter = AlgorithmFactoryFor<Algorithm_SpatialNoiseFilter>;

} // namespace IxaIsp
