/*
 * Hooks a per-pixel conversion function between an HSV input and an RGB output that takes over the
 * input's format.
 */
#include "Algorithm_HsvToRgb.h"

#include "Context_OpenCl.h"

namespace IxaIsp {

Algorithm_HsvToRgb::Algorithm_HsvToRgb() = default;
Algorithm_HsvToRgb::~Algorithm_HsvToRgb() = default;

void Algorithm_HsvToRgb::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("HSV");
    out = addOutputPin("RGB");
    function = builder.addFunction("hsvToRgb");
    function->addSourceFile(Context_OpenCl::typeName(), "algorithm_hsvtorgb.cl");
    function->addEightPixelForm(Context_OpenCl::typeName());
}

void Algorithm_HsvToRgb::bindArguments()
{
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
    if (!isUnconfigured()) {
        // The input format can be read only once the algorithm is configured; before that, just
        // the arguments are bound.
        formats.setOutputFormat("RGB", formats.getInputFormat("HSV"));
    }
}

} // namespace IxaIsp
