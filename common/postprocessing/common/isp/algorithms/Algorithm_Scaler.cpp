/*
 * Resizes a frame with either one bilinear kernel or a Lanczos chain. initialize compiles the
 * collection and creates kernels and parameters, setup fixes the output size, and processImage
 * runs the chosen path. The Lanczos path goes from a cached filter table to weights for each axis,
 * then through a row pass into an intermediate image and a column pass into the output. The table
 * outlives the frame; the weights and the intermediate image are created anew for each Lanczos
 * frame.
 */
#include "Algorithm_Scaler.h"

#include "Context.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "TileWorkGroup.h"

#include <algorithm>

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
    // The one-pass Lanczos kernel stays in the program with its arguments; frames run the two
    // passes below, which give the same bits.
    lanczosKernel = collection.addKernel("scaleLanczos");
    lookupKernel = collection.addKernel("scalerCalculateLanczosKernel");
    lookupKernel->setDimensions(1);
    weightsKernel = collection.addKernel("scalerLanczosWeights");
    weightsKernel->setDimensions(1);
    rowsKernel = collection.addKernel("scaleLanczosRows");
    columnsKernel = collection.addKernel("scaleLanczosColumns");
    outputWidth = addParam<int>("outputWidth", 0);
    outputHeight = addParam<int>("outputHeight", 0);
    useLanczos = addParam<bool>("useLanczos", false);
}

int Algorithm_Scaler::kernelSizeFor(uint32_t inputWidth, uint32_t outputWidth)
{
    // Capping the ratio at 1 keeps an enlargement at three taps per side, and the 0.5 rounds to
    // the nearest whole number. From 4000 to 1000 the ratio is 0.25, giving 12 taps; from 1000 to
    // 2000 it is capped, giving 3. outputWidth must be at least 1, since the ratio is a divisor.
    const float ratio = std::min(float(outputWidth) / float(std::max(inputWidth, 1u)), 1.0f);
    return int(LanczosA / ratio + 0.5f);
}

void Algorithm_Scaler::setup()
{
    // Each side falls back to the input on its own, without keeping the aspect ratio: a 1920 x
    // 1080 input with outputWidth 960 and outputHeight 0 becomes 960 x 1080.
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
    // The reach is taken from the widths and then serves both axes.
    const int kernelSize = kernelSizeFor(input->getWidth(), width);
    // The table depends on the kernel size alone, so frames with the same size reuse it. A new
    // size refills the existing image, whose length is fixed at LookupSize. This must happen
    // before tapWeights, which reads the table.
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
    // Two passes with the sums of the one-pass kernel: every input row is filtered once at the
    // output's columns, then the filtered rows are weighed per output pixel; image reads dominate
    // on CPU devices, and the one-pass kernel read each input row once per output row it reached.
    const std::shared_ptr<Image> columnWeights = tapWeights(width, input->getWidth(), kernelSize);
    const std::shared_ptr<Image> rowWeights = tapWeights(height, input->getHeight(), kernelSize);
    // Already at the output's width but still at the input's height: scaling 4000 x 3000 to 1000 x
    // 750 makes this 1000 x 3000. Float samples keep the filtered sums from being rounded between
    // the passes.
    const std::shared_ptr<Image> rows = context->createImage(
        Format::packed2d(width, input->getHeight(), DataType::RGBA32_FLOAT), nullptr, ImageContext_OpenCl::BufferFlag);
    rowsKernel->setImageArg(0, input, 0);
    rowsKernel->setImageArg(1, rows, 2);
    rowsKernel->setImageArg(2, columnWeights, 1);
    rowsKernel->setArg<int>(3, int(width));
    rowsKernel->setArg<int>(4, kernelSize);
    setTileWorkGroup(*rowsKernel, width, input->getHeight());
    rowsKernel->run(context, width, input->getHeight(), 1, true);
    columnsKernel->setImageArg(0, rows, 2);
    columnsKernel->setImageArg(1, output, 0);
    columnsKernel->setImageArg(2, columnWeights, 1);
    columnsKernel->setImageArg(3, rowWeights, 1);
    columnsKernel->setArg<int>(4, int(input->getHeight()));
    columnsKernel->setArg<int>(5, kernelSize);
    columnsKernel->run(context, width, height, 1, true);
}

std::shared_ptr<Image> Algorithm_Scaler::tapWeights(uint32_t outputSize, uint32_t inputSize, int kernelSize)
{
    // Each output position has kernelSize taps on both sides, so 1000 columns with 12 taps per
    // side need 1000 * 24 = 24000 weights.
    const uint32_t entries = outputSize * uint32_t(2 * kernelSize);
    std::shared_ptr<Image> weights =
        context->createImage(Format::packed1d(entries, DataType::R32_FLOAT), nullptr, ImageContext_OpenCl::BufferFlag);
    weightsKernel->setImageArg(0, lookup, 0);
    weightsKernel->setImageArg(1, weights, 1);
    weightsKernel->setArg<int>(2, int(outputSize));
    weightsKernel->setArg<int>(3, int(inputSize));
    weightsKernel->setArg<int>(4, int(LookupSize));
    weightsKernel->setArg<int>(5, kernelSize);
    weightsKernel->run(context, entries, 1, 1, true);
    return weights;
}

} // namespace IxaIsp
