#pragma once

#include "AlgorithmFactory.h"
#include "SingleFrameAlgorithm.h"

#include <memory>

namespace IxaIsp {

class Context;
class KernelImpl;

// Unfolds a raw image of one 2 x 2 Bayer cell per pixel (R, G, G, B in four channels) into a
// one-channel mosaic twice as wide and high, green-blue over red-green, the phase the demosaic
// expects.
class Algorithm_SeparateComponents : public SingleFrameAlgorithm
{
public:
    Algorithm_SeparateComponents();
    ~Algorithm_SeparateComponents() override;

    void initialize() override;
    // Width and height doubled, one channel of the input's bits and kind. NotSupported unless the
    // input has four channels of normalised or float samples.
    void setup() override;
    void processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output) override;

private:
    std::shared_ptr<KernelImpl> kernel;
    std::shared_ptr<Context> context;
};

using AlgorithmFactory_SeparateComponents = AlgorithmFactoryFor<Algorithm_SeparateComponents>;

} // namespace IxaIsp
