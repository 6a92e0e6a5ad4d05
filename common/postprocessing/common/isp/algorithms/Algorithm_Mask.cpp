/*
 * Declares the "mask" kernel and binds its pins and circle to arguments 0 to 5, whose order must
 * match the kernel's parameter list. With the initial values of 0.5, a 1000 x 500 image keeps an
 * ellipse reaching 500 pixels sideways and 250 up and down.
 */
#include "Algorithm_Mask.h"

#include "Context_OpenCl.h"

namespace IxaIsp {

Algorithm_Mask::Algorithm_Mask() = default;
Algorithm_Mask::~Algorithm_Mask() = default;

void Algorithm_Mask::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("RGB");
    out = addOutputPin("RGB");
    centerX = addParam<float>("centerX", 0.5f);
    centerY = addParam<float>("centerY", 0.5f);
    radius = addParam<float>("radius", 0.5f);
    function = builder.addFunction("mask");
    function->addSourceFile(Context_OpenCl::typeName(), "algorithm_mask.cl");
}

void Algorithm_Mask::bindArguments()
{
    function->setArg(0, in.getPin());
    function->setArg(1, in.getDimVariant().getPin());
    function->setArg(2, out.getRefVariant().getPin());
    function->setArg(3, centerX);
    function->setArg(4, centerY);
    function->setArg(5, radius);
}

} // namespace IxaIsp
