/*
 * Runs its own compiled kernels on one image at a time instead of adding a function to a fused
 * kernel. initialize compiles the source and creates the kernels and parameters, setup derives the
 * output format from those parameters and the input format, and processImage picks one of two
 * kernels for the frame. The later steps use what initialize created, so it has to come first.
 */
#include "Algorithm_Dewarp.h"

#include "Context.h"
#include "Handle.h"
#include "Image.h"

namespace IxaIsp {

namespace {

const char* const ComputeContext = "OpenCl";

} // namespace

Algorithm_Dewarp::Algorithm_Dewarp()
    : SingleFrameAlgorithm(0)
{
}

Algorithm_Dewarp::~Algorithm_Dewarp() = default;

void Algorithm_Dewarp::initialize()
{
    SingleFrameAlgorithm::initialize();
    context = getHandle()->getContext(ComputeContext);
    collection.setName("dewarp");
    collection.addSourceFile(context->getTypeName(), "algorithm_dewarp.cl");
    collection.compile(context);
    bilinearKernel = collection.addKernel("dewarpBilinear");
    lanczosKernel = collection.addKernel("dewarpLanczos");
    lookupKernel = collection.addKernel("calculateLanczosKernel");
    lookupKernel->setDimensions(1);
    centerX = addParam<float>("centerX", 0.5f);
    centerY = addParam<float>("centerY", 0.5f);
    roll = addParam<float>("roll", 0.0f);
    // 195 degrees, the lens's own field of view, which the projection keeps whatever this says.
    fov = addParam<float>("fov", 3.4033921f);
    outputWidth = addParam<int>("outputWidth", 0);
    outputHeight = addParam<int>("outputHeight", 0);
    useLanczos = addParam<bool>("useLanczos", true);
}

bool Algorithm_Dewarp::canBeDisabled(bool& enabledByDefault) const
{
    enabledByDefault = false;
    return true;
}

void Algorithm_Dewarp::setup()
{
    // A size below 1, such as the default 0, keeps the input's side: 1920 with a height of 0 gives
    // 1920 by the input's height.
    const uint32_t width = outputWidth->get() >= 1 ? uint32_t(outputWidth->get()) : inputFormat.width();
    const uint32_t height = outputHeight->get() >= 1 ? uint32_t(outputHeight->get()) : inputFormat.height();
    outputFormat = Format::packed2d(width, height, inputFormat.dataType());
}

void Algorithm_Dewarp::processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output)
{
    const bool lanczos = useLanczos->get();
    // Built on first need and then kept, because no parameter goes into the table; bilinear frames
    // never allocate it.
    if (lanczos && !lookup) {
        lookup = context->createImage(Format::packed1d(LookupSize, DataType::R32_FLOAT), nullptr, 0);
        lookupKernel->setImageArg(0, lookup, 0);
        lookupKernel->run(context, LookupSize, 1, 1, true);
        ++lookupBuilds;
    }
    const std::shared_ptr<KernelImpl>& kernel = lanczos ? lanczosKernel : bilinearKernel;
    kernel->setImageArg(0, input, 0);
    kernel->setImageArg(1, output, 0);
    kernel->setArg<float>(2, centerX->get());
    kernel->setArg<float>(3, centerY->get());
    kernel->setArg<float>(4, roll->get());
    kernel->setArg<float>(5, fov->get());
    // Only the Lanczos kernel gets the table and its length; arguments 0 to 5 are common to both
    // kernels.
    if (lanczos) {
        kernel->setImageArg(6, lookup, 0);
        kernel->setArg<int>(7, int(LookupSize));
    }
    // The range follows the output's size, which may differ from the input's.
    kernel->run(context, output->getWidth(), output->getHeight(), 1, true);
}

} // namespace IxaIsp
