#pragma once

#include "AlgorithmFactory.h"
#include "KernelCollectionImpl.h"
#include "SingleFrameAlgorithm.h"

#include <memory>

namespace IxaIsp {

class Context;
class Image;

// Smooths a two-channel chroma (U, V) image: a three-level Haar pyramid whose low band is
// bilateral-filtered at every level and whose detail bands are hard-thresholded and limited while
// the levels are rebuilt, then a separable Gaussian blur. Nothing is kept between frames.
class Algorithm_ChromaNoiseFilter : public SingleFrameAlgorithm
{
public:
    static constexpr int Levels = 3;
    static constexpr int MaxRadius = 9;

    // The values of one level, from the settings and the fixed per-level factors.
    struct LevelValues
    {
        float threshold1;
        float threshold2;
        float threshold3;
        float sigmaColor;
        float sigmaSpatial;
    };

    Algorithm_ChromaNoiseFilter();
    ~Algorithm_ChromaNoiseFilter() override;

    void initialize() override;
    // NotSupported for an image smaller than 8 x 8, which three halvings would leave empty.
    void setup() override;
    void processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output) override;

    // The values of level `level` (0 the finest) for the current parameters.
    LevelValues levelValues(int level) const;
    // "radius" held to 1..9, the size of the kernels' local weight tables.
    int clampedRadius() const;

private:
    KernelCollectionImpl collection;
    std::shared_ptr<Context> context;
    std::shared_ptr<KernelImpl> forwardKernel;
    std::shared_ptr<KernelImpl> bilateralKernel;
    std::shared_ptr<KernelImpl> inverseKernel;
    std::shared_ptr<KernelImpl> blurYKernel;
    std::shared_ptr<KernelImpl> blurXKernel;
    std::shared_ptr<ParamImpl<float>> sigmaColor;
    std::shared_ptr<ParamImpl<float>> sigmaSpatial;
    std::shared_ptr<ParamImpl<float>> sigmaBlur;
    std::shared_ptr<ParamImpl<float>> threshold1;
    std::shared_ptr<ParamImpl<float>> threshold2;
    std::shared_ptr<ParamImpl<float>> threshold3;
    std::shared_ptr<ParamImpl<int>> radius;
};

using AlgorithmFactory_ChromaNoiseFilter = AlgorithmFactoryFor<Algorithm_ChromaNoiseFilter>;

} // namespace IxaIsp
