#include "Algorithm_Scaler.h"

#include "Context.h"
#include "Handle.h"
#include "Image.h"
#include "TileWorkGroup.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace IxaIsp {

namespace {

const char* const ComputeContext = "OpenCl";
// The filter itself always reaches three input pixels; the kernel size only widens the taps.
const float LanczosA = 3.0f;

} // namespace

Algorithm_Scaler::Algorithm_Scaler()
    : SingleFrameAlgorithm(0)
{
}

Algorithm_Scaler::~Algorithm_Scaler() = default;

void Algorithm_Scaler::initialize()
{
    SingleFrameAlgorithm::initialize();
    context = getHandle()->getContext(ComputeContext);
    collection.setName("scaler");
    collection.addSourceFile(context->getTypeName(), "algorithm_scaler.cl");
    collection.compile(context);
    bilinearKernel = collection.addKernel("scaleBilinear");
    lanczosKernel = collection.addKernel("scaleLanczos");
    lookupKernel = collection.addKernel("scalerCalculateLanczosKernel");
    lookupKernel->setDimensions(1);
    outputWidth = addParam<int>("outputWidth", 0);
    outputHeight = addParam<int>("outputHeight", 0);
    useLanczos = addParam<bool>("useLanczos", false);
}

int Algorithm_Scaler::kernelSizeFor(uint32_t inputWidth, uint32_t outputWidth)
{
    const float ratio = std::min(float(outputWidth) / float(std::max(inputWidth, 1u)), 1.0f);
    return int(LanczosA / ratio + 0.5f);
}

void Algorithm_Scaler::setup()
{
    const uint32_t width = outputWidth->get() >= 1 ? uint32_t(outputWidth->get()) : inputFormat.width();
    const uint32_t height = outputHeight->get() >= 1 ? uint32_t(outputHeight->get()) : inputFormat.height();
    outputFormat = Format::packed2d(width, height, inputFormat.dataType());
    if (width == inputFormat.width() && height == inputFormat.height()) {
        setEnabled(false);
    }
}

void Algorithm_Scaler::processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output)
{
    const uint32_t width = output->getWidth();
    const uint32_t height = output->getHeight();
    if (!useLanczos->get()) {
        bilinearKernel->setImageArg(0, input, 0);
        bilinearKernel->setImageArg(1, output, 0);
        bilinearKernel->run(context, width, height, 1, true);
        return;
    }
    const int kernelSize = kernelSizeFor(input->getWidth(), width);
    // The largest work-group whose input footprint fits the kernel's tile of 1536 pixels: the
    // footprint spans the group's rows and columns in input pixels plus the taps and a margin.
    const auto footprint = [&](uint32_t items, uint32_t in, uint32_t out) {
        const double step = double(in > 1 ? in - 1 : 1) / double(out > 1 ? out - 1 : 1);
        return std::ceil(double(items - 1) * step) + 2.0 * kernelSize + 4.0;
    };
    uint32_t groupWidth = 16;
    uint32_t groupHeight = 1;
    for (const auto& shape : {std::make_pair(64u, 4u), std::make_pair(32u, 2u)}) {
        if (footprint(shape.first, input->getWidth(), width) * footprint(shape.second, input->getHeight(), height) <=
            1536.0) {
            groupWidth = shape.first;
            groupHeight = shape.second;
            break;
        }
    }
    if (!lookup || kernelSize != lookupKernelSize) {
        if (!lookup) {
            lookup = context->createImage(Format::packed1d(LookupSize, DataType::R32_FLOAT), nullptr, 0);
        }
        lookupKernel->setImageArg(0, lookup, 0);
        lookupKernel->setArg<float>(1, LanczosA);
        lookupKernel->setArg<int>(2, kernelSize);
        lookupKernel->run(context, LookupSize, 1, 1, true);
        lookupKernelSize = kernelSize;
        ++lookupBuilds;
    }
    lanczosKernel->setImageArg(0, input, 0);
    lanczosKernel->setImageArg(1, output, 0);
    lanczosKernel->setImageArg(2, lookup, 0);
    lanczosKernel->setArg<int>(3, int(LookupSize));
    lanczosKernel->setArg<int>(4, kernelSize);
    setTileWorkGroup(*lanczosKernel, width, height, groupWidth, groupHeight);
    lanczosKernel->run(context, width, height, 1, true);
}

} // namespace IxaIsp
