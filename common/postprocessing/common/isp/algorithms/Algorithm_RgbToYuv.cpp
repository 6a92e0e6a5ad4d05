/*
 * Declares one kernel that writes two output images in a single run, and derives both output
 * formats from the "RGB" input when binding.
 */
#include "Algorithm_RgbToYuv.h"

namespace IxaIsp {

Algorithm_RgbToYuv::Algorithm_RgbToYuv() = default;
Algorithm_RgbToYuv::~Algorithm_RgbToYuv() = default;

void Algorithm_RgbToYuv::declareFunctions(KernelBuilder& builder)
{
    rgb = addInputPin("RGB");
    y = addOutputPin("Y");
    uv = addOutputPin("UV");
    function = builder.addFunction("rgbToYuv");
    function->addSourceFile("OpenCl", "algorithm_rgbtoyuv.cl");
}

void Algorithm_RgbToYuv::bindArguments()
{
    if (!isUnconfigured()) {
        // Both start as copies of the input format, so just the channel count differs: a
        // four-channel half-float input gives one-channel and two-channel half-float outputs.
        Format luma = formats.getInputFormat("RGB");
        Format chroma = luma;
        luma.setChannels(1);
        chroma.setChannels(2);
        formats.setOutputFormat("Y", luma);
        formats.setOutputFormat("UV", chroma);
    }
    function->setArg(0, rgb.getPin());
    function->setArg(1, y.getRefVariant().getPin());
    function->setArg(2, uv.getRefVariant().getPin());
}

} // namespace IxaIsp
