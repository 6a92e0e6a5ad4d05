/*
 * Declares a per-pixel kernel from the "RGB" pin to the "HSV" pin and, at binding time, settles
 * the output format as well as the arguments.
 */
#include "Algorithm_RgbToHsv.h"

#include "Context_OpenCl.h"

namespace IxaIsp {

Algorithm_RgbToHsv::Algorithm_RgbToHsv() = default;
Algorithm_RgbToHsv::~Algorithm_RgbToHsv() = default;

void Algorithm_RgbToHsv::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("RGB");
    out = addOutputPin("HSV");
    function = builder.addFunction("rgbToHsv");
    function->addSourceFile(Context_OpenCl::typeName(), "algorithm_rgbtohsv.cl");
    function->addEightPixelForm(Context_OpenCl::typeName());
}

void Algorithm_RgbToHsv::bindArguments()
{
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
    // The input format can be read only once the formats are configured; the arguments are bound
    // either way.
    if (!isUnconfigured()) {
        formats.setOutputFormat("HSV", formats.getInputFormat("RGB"));
    }
}

} // namespace IxaIsp
