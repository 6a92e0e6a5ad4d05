#pragma once

#include "AlgorithmBase.h"

namespace IxaIsp {

class FormatContainer;
class ImageContainer;

// Drives an algorithm frame by frame: input images and formats per pin, the frame's settings,
// output images on the input's context, one ticket per output pin; also in-place work and the
// pass-through of a disabled algorithm.
class FrameAlgorithm : public AlgorithmBase
{
public:
    explicit FrameAlgorithm(int32_t inPlace);
    ~FrameAlgorithm() override;

    void process(InputContainer& inputs, OutputContainer& outputs) override;

    virtual void configure(FormatContainer& formats);
    virtual void processImages(ImageContainer& inputs, ImageContainer& outputs);
    virtual void processInPlace(ImageContainer& images);
    virtual std::string getContextTypeName(ImageContainer& inputs);

    bool isInPlace() const { return inPlace != 0; }

private:
    const int32_t inPlace;
};

} // namespace IxaIsp
