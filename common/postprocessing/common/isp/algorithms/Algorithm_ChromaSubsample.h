#pragma once

#include "AlgorithmFactory.h"
#include "SingleFrameAlgorithm.h"

#include <memory>

namespace IxaIsp {

class Context;
class KernelImpl;

// Halves a two-channel chroma image (U, V) in both directions by averaging 2 x 2 blocks.
class Algorithm_ChromaSubsample : public SingleFrameAlgorithm
{
public:
    Algorithm_ChromaSubsample();
    ~Algorithm_ChromaSubsample() override;

    void initialize() override;
    // NotSupported unless the input has two normalised or float channels and an even width and
    // height; checked even when the algorithm is disabled.
    void setup() override;
    void processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output) override;

private:
    std::shared_ptr<KernelImpl> kernel;
    std::shared_ptr<Context> context;
};

using AlgorithmFactory_ChromaSubsample = AlgorithmFactoryFor<Algorithm_ChromaSubsample>;

} // namespace IxaIsp
