/*
 * Declares one kernel function and its pins, then binds them; declareFunctions must come first, as
 * bindArguments relies on the pins, the function and the variant chosen there.
 */
#include "Algorithm_YuvToRgb.h"

namespace IxaIsp {

Algorithm_YuvToRgb::Algorithm_YuvToRgb() = default;
Algorithm_YuvToRgb::~Algorithm_YuvToRgb() = default;

void Algorithm_YuvToRgb::declareFunctions(KernelBuilder& builder)
{
    y = addInputPin("Y");
    uv = addInputPin("UV");
    rgb = addOutputPin("RGB");
    subsampled = builder.getPosition() == 0;
    function = builder.addFunction(subsampled ? "yuvToRgbSubsampled" : "yuvToRgb");
    function->addSourceFile("OpenCl", "algorithm_yuvtorgb.cl");
}

void Algorithm_YuvToRgb::bindArguments()
{
    if (!isUnconfigured()) {
        Format format = formats.getInputFormat("Y");
        format.setChannels(4);
        formats.setOutputFormat("RGB", format);
    }
    function->setArg(0, y.getPin());
    // Must match the function picked in declareFunctions: the subsampled one takes the chroma
    // image, the other a per-pixel value.
    function->setArg(1, subsampled ? uv.getImageVariant().getPin() : uv.getPin());
    function->setArg(2, rgb.getRefVariant().getPin());
}

} // namespace IxaIsp
