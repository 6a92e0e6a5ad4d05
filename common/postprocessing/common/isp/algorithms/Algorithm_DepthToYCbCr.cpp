/*
 * Declares a kernel function that turns a depth image into a YUV image, as a stage that stays off
 * unless it is enabled. bindArguments also settles the output format, which is derived from the
 * depth input.
 */
#include "Algorithm_DepthToYCbCr.h"

namespace IxaIsp {

Algorithm_DepthToYCbCr::Algorithm_DepthToYCbCr() = default;
Algorithm_DepthToYCbCr::~Algorithm_DepthToYCbCr() = default;

bool Algorithm_DepthToYCbCr::canBeDisabled(bool& enabledByDefault) const
{
    enabledByDefault = false;
    return true;
}

void Algorithm_DepthToYCbCr::declareFunctions(KernelBuilder& builder)
{
    depth = addInputPin("Depth");
    yuv = addOutputPin("YUV");
    function = builder.addFunction("depthToYCbCr");
    function->addSourceFile("OpenCl", "algorithm_depthtoycbcr.cl");
}

void Algorithm_DepthToYCbCr::bindArguments()
{
    if (!isUnconfigured()) {
        // Starting from a copy of the input format keeps the depth image's size; only the channel
        // count is set, to 4.
        Format format = formats.getInputFormat("Depth");
        format.setChannels(4);
        formats.setOutputFormat("YUV", format);
    }
    function->setArg(0, depth.getPin());
    function->setArg(1, yuv.getRefVariant().getPin());
}

} // namespace IxaIsp
