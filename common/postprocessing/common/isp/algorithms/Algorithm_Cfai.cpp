/*
 * Turns a one-channel colour mosaic into a four-channel image through a chain of seven OpenCL
 * kernels. initialize() compiles the kernels and adds the parameters, setup() checks the input and
 * fixes the output's channel count, and processImage() relies on both. Two gamma tables and one
 * filter table live in members and carry over between frames, while the intermediate images are
 * created anew for each frame. The stages hand images to one another, so a kernel must not move
 * ahead of the one that fills its inputs.
 */
#include "Algorithm_Cfai.h"

#include "Context.h"
#include "Context_OpenCl.h"
#include "Exception.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "TileWorkGroup.h"

namespace IxaIsp {

Algorithm_Cfai::Algorithm_Cfai()
    : SingleFrameAlgorithm(0)
{
    setOutputPinName("RGB");
    collection.setName("cfai");
}

Algorithm_Cfai::~Algorithm_Cfai() = default;

void Algorithm_Cfai::initialize()
{
    SingleFrameAlgorithm::initialize();
    // The context has to be fetched first: its type name goes with the source file, and compile()
    // takes the context itself. processImage() creates its images and runs its kernels on this
    // same context.
    context = getHandle()->getContext(Context_OpenCl::typeName());
    collection.addSourceFile(context->getTypeName(), "algorithm_cfai.cl");
    collection.compile(context);
    chromaLowPassFilterStrength = addParam<float>("chromaLowPassFilterStrength", 0.5f);
    lumaLowPassFilterStrength = addParam<float>("lumaLowPassFilterStrength", 0.8f);
    preGamma = addParam<float>("preGamma", 2.2f);
    applyInverseGamma = addParam<bool>("applyInverseGamma", true);
}

void Algorithm_Cfai::setup()
{
    // The kernels read and write normalised or float samples; on integer samples OpenCL leaves
    // read_imagef undefined. A disabled instance hands any input on.
    const uint32_t kind = inputFormat.dataKind();
    if (isEnabled() && (inputFormat.channels() != 1 || kind == DataKind::UNSIGNED || kind == DataKind::SIGNED)) {
        throw Exceptions::NotSupported("Cfai needs a one-channel mosaic of normalised or float samples, not %s",
                                       dataTypeName(inputFormat.dataType()).c_str());
    }
    // Only the channel count is set here; the other fields of outputFormat stay as they were
    // before the call.
    outputFormat.setChannels(4);
}

void Algorithm_Cfai::processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output)
{
    // Read once, so the comparison, the kernel argument and lastGamma all see the same value even
    // if the parameter changes during the frame.
    const float gamma = preGamma->get();
    // Written so that a NaN on either side counts as a change.
    if (!gammaLut || !inverseGammaLut || !(lastGamma == gamma)) {
        // The images are created once and refilled in place: going from 2.2 to 1.8 runs the kernel
        // again on the same two 1024-entry tables. The null checks above also force the first
        // build when gamma is 0, which equals the initial lastGamma.
        if (!gammaLut) {
            gammaLut = context->createImage(Format::packed1d(GammaLutSize, DataType::R32_FLOAT), nullptr,
                                            ImageContext_OpenCl::BufferFlag);
        }
        if (!inverseGammaLut) {
            inverseGammaLut = context->createImage(Format::packed1d(GammaLutSize, DataType::R32_FLOAT), nullptr,
                                                   ImageContext_OpenCl::BufferFlag);
        }
        std::shared_ptr<KernelImpl> kernel = collection.getKernel("cfaiCalculateGammaLut");
        kernel->setImageArg(0, gammaLut, 1);
        kernel->setImageArg(1, inverseGammaLut, 1);
        kernel->setArg<int>(2, int(gammaLut->getWidth()));
        kernel->setArg<float>(3, gamma);
        // One run is given both tables, so the forward and the inverse one stem from the same
        // gamma.
        kernel->run(context, GammaLutSize, 1, 1, true);
        // Stored only after the run: if an exception leaves the block earlier, the changed gamma
        // still differs from lastGamma and the next frame tries again.
        lastGamma = gamma;
        ++gammaLutBuilds;
    }
    const float strength = lumaLowPassFilterStrength->get();
    // Same scheme as for the gamma tables, but with its own remembered value, so a new strength
    // rebuilds these 25 coefficients and leaves the gamma tables alone. A NaN strength rebuilds
    // them on every frame.
    if (!lumaLowPassFilter || !(lastStrength == strength)) {
        if (!lumaLowPassFilter) {
            lumaLowPassFilter = context->createImage(Format::packed1d(LumaFilterTaps, DataType::R32_FLOAT), nullptr,
                                                     ImageContext_OpenCl::BufferFlag);
        }
        std::shared_ptr<KernelImpl> kernel = collection.getKernel("cfaiCalculateLumaLowPassFilter");
        kernel->setImageArg(0, lumaLowPassFilter, 1);
        kernel->setArg<float>(1, strength);
        kernel->run(context, LumaFilterTaps, 1, 1, true);
        lastStrength = strength;
        ++lumaLowPassFilterBuilds;
    }

    // Chroma is negative where a colour lies below the luminance, so the intermediates are float
    // whatever the mosaic's samples are. They are buffers of 32-bit floats, one plane per channel,
    // which the kernels load far faster than they read images on CPU devices; a half-float mosaic
    // keeps full precision in between, as the kernels take one sample type.
    const auto intermediate = [&input](uint32_t channels) {
        const uint32_t type = findDataType(channels, 32, DataKind::FLOAT);
        return channels == 1 ? Format::packed2d(input->getWidth(), input->getHeight(), type)
                             : Format::planar2d(input->getWidth(), input->getHeight(), type);
    };
    // Six one-channel, one two-channel and one four-channel image follow, all of the input's size.
    // At 4 bytes a sample that is 24 + 8 + 16 = 48 bytes per pixel, so a 1000 x 1000 mosaic takes
    // about 48 MB on each frame, before any row padding.
    const Format f1 = intermediate(1);
    const Format f2 = intermediate(2);
    const Format f4 = intermediate(4);
    std::shared_ptr<Image> pre = context->createImage(f1, nullptr, ImageContext_OpenCl::BufferFlag);
    std::shared_ptr<Image> luma = context->createImage(f1, nullptr, ImageContext_OpenCl::BufferFlag);
    std::shared_ptr<Image> adaptedLuma = context->createImage(f1, nullptr, ImageContext_OpenCl::BufferFlag);
    std::shared_ptr<Image> lowPassedLuma = context->createImage(f1, nullptr, ImageContext_OpenCl::BufferFlag);
    std::shared_ptr<Image> chroma = context->createImage(f1, nullptr, ImageContext_OpenCl::BufferFlag);
    std::shared_ptr<Image> smoothedChroma = context->createImage(f1, nullptr, ImageContext_OpenCl::BufferFlag);
    std::shared_ptr<Image> weights = context->createImage(f4, nullptr, ImageContext_OpenCl::BufferFlag);
    std::shared_ptr<Image> colour = context->createImage(f2, nullptr, ImageContext_OpenCl::BufferFlag);
    const uint32_t width = f1.width();
    const uint32_t height = f1.height();

    std::shared_ptr<KernelImpl> kernel = collection.getKernel("cfaiPreGamma");
    kernel->setImageArg(0, input, 2);
    kernel->setImageArg(1, pre, 2);
    kernel->setImageArg(2, gammaLut, 1);
    kernel->setArg<int>(3, int(gammaLut->getWidth()));
    // Row groups (up to 64 x 4): a CPU device runs each row of work items as vectors, faster than
    // in the groups it picks itself.
    setTileWorkGroup(*kernel, width, height);
    kernel->run(context, width, height, 1, true);

    // Fills two images in one pass: luma and weights are both kept for cfaiInterpAdaptLuma.
    kernel = collection.getKernel("cfaiLumaWeights");
    kernel->setImageArg(0, pre, 2);
    kernel->setImageArg(1, luma, 2);
    kernel->setImageArg(2, weights, 2);
    setTileWorkGroup(*kernel, width, height);
    kernel->run(context, width, height, 1, true);

    // Depends on pre alone, so it could run before or after cfaiLumaWeights, but its two-channel
    // result must be ready for the next stage.
    kernel = collection.getKernel("cfaiInterpBilinearRB");
    kernel->setImageArg(0, pre, 2);
    kernel->setImageArg(1, colour, 2);
    setTileWorkGroup(*kernel, colour->getWidth(), colour->getHeight());
    kernel->run(context, colour->getWidth(), colour->getHeight(), 1, true);

    // The two branches meet here: luma and weights from one, colour from the other.
    kernel = collection.getKernel("cfaiInterpAdaptLuma");
    kernel->setImageArg(0, luma, 2);
    kernel->setImageArg(1, adaptedLuma, 2);
    kernel->setImageArg(2, colour, 2);
    kernel->setImageArg(3, weights, 2);
    setTileWorkGroup(*kernel, width, height);
    kernel->run(context, width, height, 1, true);

    // Takes pre again beside adaptedLuma, so pre has to stay unchanged up to this point. The
    // results part ways: chroma goes through one more filter, lowPassedLuma straight to the last
    // stage.
    kernel = collection.getKernel("cfaiLumaLP");
    kernel->setImageArg(0, pre, 2);
    kernel->setImageArg(1, adaptedLuma, 2);
    kernel->setImageArg(2, lumaLowPassFilter, 1);
    kernel->setImageArg(3, lowPassedLuma, 2);
    kernel->setImageArg(4, chroma, 2);
    setTileWorkGroup(*kernel, width, height);
    kernel->run(context, width, height, 1, true);

    kernel = collection.getKernel("cfaiChromaLowPass");
    kernel->setImageArg(0, chroma, 2);
    kernel->setImageArg(1, smoothedChroma, 2);
    // This strength goes to the kernel directly on each frame, so unlike the luma strength it
    // needs no kept table and no change check.
    kernel->setArg<float>(2, chromaLowPassFilterStrength->get());
    setTileWorkGroup(*kernel, width, height);
    kernel->run(context, width, height, 1, true);

    kernel = collection.getKernel("cfaiChromaLuma2Rgb");
    kernel->setImageArg(0, smoothedChroma, 2);
    kernel->setImageArg(1, lowPassedLuma, 2);
    kernel->setImageArg(2, output, 2);
    kernel->setImageArg(3, inverseGammaLut, 1);
    kernel->setArg<int>(4, int(inverseGammaLut->getWidth()));
    // Passed as an int because OpenCL does not allow bool as a kernel argument type. The inverse
    // table is bound either way.
    kernel->setArg<int>(5, applyInverseGamma->get() ? 1 : 0);
    setTileWorkGroup(*kernel, output->getWidth(), output->getHeight());
    kernel->run(context, output->getWidth(), output->getHeight(), 1, true);
}

} // namespace IxaIsp
