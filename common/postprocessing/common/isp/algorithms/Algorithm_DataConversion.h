#pragma once

#include "AlgorithmBase.h"
#include "AlgorithmFactory.h"
#include "Format.h"
#include "KernelCollectionImpl.h"

#include <memory>
#include <optional>
#include <string>

namespace IxaIsp {

class Context;
class Image;
class ImageSettings;

// Moves a frame between storage forms (OpenCL buffer or image, data type, packed or planar),
// scaling samples between integer ranges and 0..1 with one of the copy kernels of
// "algorithm_dataconversion.cl". Pins "input" -> "output"; a frame already in the asked form
// passes as it is.
class Algorithm_DataConversion : public AlgorithmBase
{
public:
    Algorithm_DataConversion();
    ~Algorithm_DataConversion() override;

    void initialize() override;
    void process(InputContainer& inputs, OutputContainer& outputs) override;

    // What process does with an input of this form under the parameters as they stand: the form
    // it writes, the scales and the copy kernel, or handsOn when the input is already in that form.
    // InvalidArg for a layout the conversion does not know.
    struct Plan
    {
        Format format;
        uint32_t flags = 0;
        float maxValueInInv = 1.0f;
        float maxValueOut = 1.0f;
        std::string kernelName;
        bool handsOn = false;
    };
    Plan plan(const Format& in, uint32_t inFlags) const;
    // The plan under a frame's settings, as process will apply them; nothing when they disable
    // the conversion.
    std::optional<Plan> planFor(const Format& in, uint32_t inFlags, const std::shared_ptr<ImageSettings>& settings);

    // Writes `input` into a new image of the plan's form with its copy kernel.
    std::shared_ptr<Image> convert(const std::shared_ptr<Image>& input, const Plan& conversion);

    // "image" for image storage, else the data type's name, with "_planar" for a planar layout.
    static std::string formName(const Format& format, uint32_t flags);
    // Three 16-bit planes in a buffer: the form a stage behind a handing-on conversion reads itself.
    static bool isPlanar16BitBuffer(const Image& image);

    std::shared_ptr<ParamImpl<int>> outputFormat;
    std::shared_ptr<ParamImpl<int>> outputFlags;
    std::shared_ptr<ParamImpl<int>> outputLayout;
    std::shared_ptr<ParamImpl<int>> inputBitDepth;
    std::shared_ptr<ParamImpl<int>> outputBitDepth;
    // Set per frame by a configurer whose next stage reads a planar 16-bit frame itself: such a
    // frame is then handed on as it is instead of copied into a half-float image.
    std::shared_ptr<ParamImpl<bool>> handOnPlanar;

private:
    KernelCollectionImpl kernels;
    std::shared_ptr<Context> context;
};

using AlgorithmFactory_DataConversion = AlgorithmFactoryFor<Algorithm_DataConversion>;

} // namespace IxaIsp
