/*
 * Adjusts HSV pixels in a kernel function driven by three float parameters.
 */
#include "Algorithm_HueSaturationValue.h"

#include "Context_OpenCl.h"

namespace IxaIsp {

Algorithm_HueSaturationValue::Algorithm_HueSaturationValue() = default;
Algorithm_HueSaturationValue::~Algorithm_HueSaturationValue() = default;

void Algorithm_HueSaturationValue::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("HSV");
    out = addOutputPin("HSV");
    // The defaults are neutral: 0 adds nothing to the hue, and factors of 1 leave saturation and
    // value as they are.
    hue = addParam<float>("hue", 0.0f);
    saturation = addParam<float>("saturation", 1.0f);
    value = addParam<float>("value", 1.0f);
    function = builder.addFunction("hueSaturationValue");
    function->addSourceFile(Context_OpenCl::typeName(), "algorithm_huesaturationvalue.cl");
    function->addEightPixelForm(Context_OpenCl::typeName());
}

void Algorithm_HueSaturationValue::bindArguments()
{
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
    // Binds the parameter objects themselves, not numbers read from them here.
    function->setArg(2, hue);
    function->setArg(3, saturation);
    function->setArg(4, value);
}

} // namespace IxaIsp
