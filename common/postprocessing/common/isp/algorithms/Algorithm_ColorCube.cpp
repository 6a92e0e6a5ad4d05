#include "Algorithm_ColorCube.h"

#include "Context.h"
#include "Context_Cpu.h"
#include "Context_OpenCl.h"
#include "Handle.h"
#include "ImageDimensions.h"

namespace IxaIsp {

Algorithm_ColorCube::Algorithm_ColorCube() = default;
Algorithm_ColorCube::~Algorithm_ColorCube() = default;

void Algorithm_ColorCube::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("RGB");
    out = addOutputPin("RGB");
    data = addImageParam("data", Format::packed3d(1, 1, 1, DataType::RGBA32_FLOAT));
    // Two texels a side, each corner holding its own colour: the identity under trilinear reads.
    float corners[2 * 2 * 2 * 4];
    for (int i = 0; i < 8; ++i) {
        corners[i * 4 + 0] = float(i & 1);
        corners[i * 4 + 1] = float((i >> 1) & 1);
        corners[i * 4 + 2] = float((i >> 2) & 1);
        corners[i * 4 + 3] = 1.0f;
    }
    identity = getHandle()
                   ->getContext(Context_Cpu::typeName())
                   ->createImage(Format::packed3d(2, 2, 2, DataType::RGBA32_FLOAT), corners, 0);
    function = builder.addFunction("colorCube");
    function->addSourceFile(Context_OpenCl::typeName(), "algorithm_colorcube.cl");
}

void Algorithm_ColorCube::bindArguments()
{
    // A table the frame did not supply (the settings pool would make one of undefined content) is
    // replaced by the identity cube.
    if (!data->isImageSupplied()) {
        data->setImage(identity);
    }
    requireImageDimensions(*data, 3);
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
    function->setArg(2, data);
}

} // namespace IxaIsp
