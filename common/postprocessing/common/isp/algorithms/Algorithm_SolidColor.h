#pragma once

#include "AlgorithmFactory.h"
#include "SingleFrameAlgorithm.h"

#include <memory>

namespace IxaIsp {

class Context;
class KernelImpl;

// Fills an RGBA16_FLOAT output with one colour (alpha 1). The input's content is never read, but
// its format is the starting point of the output's, so every frame still needs an input image.
class Algorithm_SolidColor : public SingleFrameAlgorithm
{
public:
    Algorithm_SolidColor();
    ~Algorithm_SolidColor() override;

    void initialize() override;
    // The input's format, with "outputWidth" and "outputHeight" in place of its size where they are
    // positive, as RGBA16_FLOAT.
    void setup() override;
    void processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output) override;

private:
    std::shared_ptr<KernelImpl> kernel;
    std::shared_ptr<Context> context;
    std::shared_ptr<ParamImpl<float>> red;
    std::shared_ptr<ParamImpl<float>> green;
    std::shared_ptr<ParamImpl<float>> blue;
    std::shared_ptr<ParamImpl<int>> outputWidth;
    std::shared_ptr<ParamImpl<int>> outputHeight;
};

using AlgorithmFactory_SolidColor = AlgorithmFactoryFor<Algorithm_SolidColor>;

} // namespace IxaIsp
