/*
 * Rewrites an image's samples in place with an OpenCL kernel chosen by sample width. initialize
 * fetches the context and compiles the source, and processImageInPlace uses both, so it can only
 * run afterwards.
 */
#include "Algorithm_EndiannessConversion.h"

#include "Context.h"
#include "Context_OpenCl.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "KernelCollectionImpl.h"

#include <string>

namespace IxaIsp {

Algorithm_EndiannessConversion::Algorithm_EndiannessConversion()
    : SingleFrameAlgorithm(1)
    , kernels(std::make_shared<KernelCollectionImpl>())
{
    kernels->setName("EndiannessConversion");
}

Algorithm_EndiannessConversion::~Algorithm_EndiannessConversion() = default;

void Algorithm_EndiannessConversion::initialize()
{
    SingleFrameAlgorithm::initialize();
    context = getHandle()->getContext(Context_OpenCl::typeName());
    kernels->addSourceFile(context->getTypeName(), "algorithm_endiannessconversion.cl");
    kernels->compile(context);
}

// Off by default, since swapping samples that are already in the right order would corrupt them.
bool Algorithm_EndiannessConversion::canBeDisabled(bool& enabledByDefault) const
{
    enabledByDefault = false;
    return true;
}

void Algorithm_EndiannessConversion::processImageInPlace(const std::shared_ptr<Image>& image)
{
    // A host image has no OpenCL storage yet and would be uploaded as an image object.
    if (image->getCurrentContextType() != Context_OpenCl::typeName() ||
        (image->getFlags() & ImageContext_OpenCl::BufferFlag) == 0) {
        throw Exceptions::NotSupported("Only buffers are supported for endianness conversion");
    }
    const Format& format = image->getFormat();
    // The name is put together per image: 16 bits per channel gives "convertEndianness_16".
    std::shared_ptr<KernelImpl> kernel =
        kernels->getKernel("convertEndianness_" + std::to_string(format.bitsPerChannel()));
    kernel->setImageArg(0, image, 2);
    // The range counts samples, not pixels: 640 x 480 with four channels runs as 2560 x 480.
    kernel->run(context, format.width() * format.channels(), format.height(), 1, true);
}

} // namespace IxaIsp
