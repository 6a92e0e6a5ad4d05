#pragma once

#include "AlgorithmFactory.h"
#include "SingleFrameAlgorithm.h"

#include <memory>

namespace IxaIsp {

class Algorithm_DataConversion;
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
    void configure(FormatContainer& formats) override;
    void processImages(ImageContainer& inputs, ImageContainer& outputs) override;
    void processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output) override;

    // The conversion that takes the mosaic next in the chain. Where it would write the mosaic as a
    // packed buffer of 16-bit words, this stage writes that buffer itself (the same bits, without
    // the mosaic image between the two) and the conversion then hands it on as it is.
    void setFollowingConversion(const std::shared_ptr<Algorithm_DataConversion>& conversion);

private:
    std::shared_ptr<KernelImpl> kernel;
    std::shared_ptr<KernelImpl> toWords;
    std::shared_ptr<Context> context;
    // The chain owns both stages.
    std::weak_ptr<Algorithm_DataConversion> following;
    // Set by configure for the frame at hand: the buffer to write in place of the mosaic.
    bool writesWords = false;
    Format wordsFormat;
    uint32_t wordsFlags = 0;
    float wordsMaxValue = 1.0f;
};

using AlgorithmFactory_SeparateComponents = AlgorithmFactoryFor<Algorithm_SeparateComponents>;

} // namespace IxaIsp
