/*
 * Fills an output image with one colour, in a single kernel run over every output pixel. setup
 * decides the size and sample type, and processImage passes the colour parameters created in
 * initialize. The input image is ignored there, so its pixels have no effect on the result.
 */
#include "Algorithm_SolidColor.h"

#include "Context.h"
#include "Context_OpenCl.h"
#include "Handle.h"
#include "Image.h"
#include "KernelImpl.h"

namespace IxaIsp {

Algorithm_SolidColor::Algorithm_SolidColor()
    : SingleFrameAlgorithm(0)
    , kernel(std::make_shared<KernelImpl>())
{
    kernel->setName("solidColor");
    setOutputPinName("RGB");
}

Algorithm_SolidColor::~Algorithm_SolidColor() = default;

void Algorithm_SolidColor::initialize()
{
    SingleFrameAlgorithm::initialize();
    context = getHandle()->getContext(Context_OpenCl::typeName());
    kernel->addSourceFile(context->getTypeName(), "algorithm_solidcolor.cl");
    kernel->compile(context);
    red = addParam<float>("red", 0.0f);
    green = addParam<float>("green", 1.0f);
    blue = addParam<float>("blue", 1.0f);
    outputWidth = addParam<int>("outputWidth", 0);
    outputHeight = addParam<int>("outputHeight", 0);
}

void Algorithm_SolidColor::setup()
{
    // Each side is overridden separately, and 0 or less leaves that side of outputFormat as it
    // was: 640 and 0 change the width alone.
    if (outputWidth->get() > 0) {
        outputFormat.setWidth(static_cast<uint32_t>(outputWidth->get()));
    }
    if (outputHeight->get() > 0) {
        outputFormat.setHeight(static_cast<uint32_t>(outputHeight->get()));
    }
    // Set regardless of the input's type, so the colour is always written as four half-float
    // channels.
    outputFormat.setDataType(DataType::RGBA16_FLOAT);
}

void Algorithm_SolidColor::processImage(const std::shared_ptr<Image>&, const std::shared_ptr<Image>& output)
{
    kernel->setImageArg(0, output, 2);
    kernel->setArg(1, red);
    kernel->setArg(2, green);
    kernel->setArg(3, blue);
    kernel->run(context, output->getWidth(), output->getHeight(), 1, true);
}

} // namespace IxaIsp
