/*
 * Hooks an OpenCL function between a RAW input and a RAW output and binds its arguments by
 * position, so the indices must match the parameter order in the kernel source. The default centre
 * of 0.5, 0.5 is the middle of the image.
 */
#include "Algorithm_Devignette.h"

#include "Context_OpenCl.h"

namespace IxaIsp {

Algorithm_Devignette::Algorithm_Devignette() = default;
Algorithm_Devignette::~Algorithm_Devignette() = default;

void Algorithm_Devignette::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("RAW");
    out = addOutputPin("RAW");
    centerX = addParam<float>("centerX", 0.5f);
    centerY = addParam<float>("centerY", 0.5f);
    function = builder.addFunction("devignette");
    function->addSourceFile(Context_OpenCl::typeName(), "algorithm_devignette.cl");
}

void Algorithm_Devignette::bindArguments()
{
    function->setArg(0, in.getPin());
    function->setArg(1, in.getDimVariant().getPin());
    function->setArg(2, out.getRefVariant().getPin());
    function->setArg(3, centerX);
    function->setArg(4, centerY);
}

} // namespace IxaIsp
