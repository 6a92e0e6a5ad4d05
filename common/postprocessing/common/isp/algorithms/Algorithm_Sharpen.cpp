/*
 * Sharpens in three kernel runs that share two temporary images: blur the input, take the
 * Laplacian of the blurred result, then combine input, blur and Laplacian into the output. The
 * kernels come from one collection compiled in initialize, which also creates the parameters that
 * setup and processImage read. Both pins are named "HSV", so the stage can sit between others
 * working on that representation.
 */
#include "Algorithm_Sharpen.h"

#include "Context.h"
#include "Context_OpenCl.h"
#include "Handle.h"
#include "Image.h"
#include "TileWorkGroup.h"

namespace IxaIsp {

Algorithm_Sharpen::Algorithm_Sharpen()
    : SingleFrameAlgorithm(0)
{
    setInputPinName("HSV");
    setOutputPinName("HSV");
    collection.setName("sharpen");
}

Algorithm_Sharpen::~Algorithm_Sharpen() = default;

void Algorithm_Sharpen::initialize()
{
    SingleFrameAlgorithm::initialize();
    context = getHandle()->getContext(Context_OpenCl::typeName());
    collection.addSourceFile(context->getTypeName(), "algorithm_sharpen.cl");
    collection.compile(context);
    amount = addParam<float>("amount", 0.0f);
    radius = addParam<float>("radius", 0.0f);
    laplacianWeakZoneLow = addParam<float>("laplacianWeakZoneLow", 0.0f);
    laplacianWeakZoneHigh = addParam<float>("laplacianWeakZoneHigh", 1.0f);
    lumaWeakZoneLow = addParam<float>("lumaWeakZoneLow", 0.0f);
    lumaWeakZoneHigh = addParam<float>("lumaWeakZoneHigh", 1.0f);
    multiplier = addParam<float>("multiplier", 1.0f);
    offset = addParam<float>("offset", 0.0f);
    maxDeltaLow = addParam<float>("maxDeltaLow", 1.0f);
    maxDeltaHigh = addParam<float>("maxDeltaHigh", 1.0f);
}

void Algorithm_Sharpen::setup()
{
    // The amount starts at 0, so the stage stays off until a frame asks for sharpening. A negative
    // amount is treated the same way.
    if (amount->get() <= 0.0f) {
        setEnabled(false);
    }
}

void Algorithm_Sharpen::processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output)
{
    // The blurred value and its Laplacian: one channel of the input's bits and kind.
    Format single = input->getFormat();
    // One channel is enough because just the value channel is sharpened; keeping the data type
    // means the temporaries have the input's precision.
    single.setChannels(1);
    std::shared_ptr<Image> blurred = context->createImage(single, nullptr, 0);
    std::shared_ptr<Image> laplacian = context->createImage(single, nullptr, 0);

    std::shared_ptr<KernelImpl> kernel = collection.getKernel("sharpenBlur");
    kernel->setImageArg(0, input, 2);
    kernel->setImageArg(1, blurred, 2);
    kernel->setArg<float>(2, radius->get());
    setTileWorkGroup(*kernel, blurred->getWidth(), blurred->getHeight());
    kernel->run(context, blurred->getWidth(), blurred->getHeight(), 1, true);

    // Reads the image written by the blur, so it cannot move ahead of that run. It uses the same
    // radius.
    kernel = collection.getKernel("sharpenLaplacian");
    kernel->setImageArg(0, blurred, 2);
    kernel->setImageArg(1, laplacian, 2);
    kernel->setArg<float>(2, radius->get());
    setTileWorkGroup(*kernel, laplacian->getWidth(), laplacian->getHeight());
    kernel->run(context, laplacian->getWidth(), laplacian->getHeight(), 1, true);

    kernel = collection.getKernel("sharpen");
    // The original input is needed again here, since the blurred image carries neither hue nor
    // saturation.
    kernel->setImageArg(0, input, 2);
    kernel->setImageArg(1, blurred, 2);
    kernel->setImageArg(2, laplacian, 2);
    kernel->setImageArg(3, output, 2);
    // The order is part of the kernel's interface: entry i becomes argument 4 + i, after the four
    // images. The amount thus lands in argument 4 and maxDeltaHigh in argument 12. Adding a value
    // means changing this list, the loop bound and the kernel's parameters together.
    const float values[] = {amount->get(),          laplacianWeakZoneLow->get(), laplacianWeakZoneHigh->get(),
                            lumaWeakZoneLow->get(), lumaWeakZoneHigh->get(),     multiplier->get(),
                            offset->get(),          maxDeltaLow->get(),          maxDeltaHigh->get()};
    for (uint32_t i = 0; i < 9; ++i) {
        kernel->setArg<float>(4 + i, values[i]);
    }
    setTileWorkGroup(*kernel, output->getWidth(), output->getHeight());
    kernel->run(context, output->getWidth(), output->getHeight(), 1, true);
}

} // namespace IxaIsp
