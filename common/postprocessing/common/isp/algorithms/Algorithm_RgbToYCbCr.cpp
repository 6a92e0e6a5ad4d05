/*
 * Declares and binds a one-input, one-output colour conversion that is optional in the chain, and
 * gives its "YUV" output the format of its "RGB" input.
 */
#include "Algorithm_RgbToYCbCr.h"

namespace IxaIsp {

Algorithm_RgbToYCbCr::Algorithm_RgbToYCbCr() = default;
Algorithm_RgbToYCbCr::~Algorithm_RgbToYCbCr() = default;

bool Algorithm_RgbToYCbCr::canBeDisabled(bool& enabledByDefault) const
{
    // Two separate answers: the return value permits switching off, the out parameter sets the
    // state used when nothing is requested.
    enabledByDefault = false;
    return true;
}

void Algorithm_RgbToYCbCr::declareFunctions(KernelBuilder& builder)
{
    rgb = addInputPin("RGB");
    yuv = addOutputPin("YUV");
    function = builder.addFunction("rgbToYCbCr");
    function->addSourceFile("OpenCl", "algorithm_rgbtoycbcr.cl");
    function->addEightPixelForm("OpenCl");
}

void Algorithm_RgbToYCbCr::bindArguments()
{
    if (!isUnconfigured()) {
        formats.setOutputFormat("YUV", formats.getInputFormat("RGB"));
    }
    function->setArg(0, rgb.getPin());
    function->setArg(1, yuv.getRefVariant().getPin());
}

} // namespace IxaIsp
