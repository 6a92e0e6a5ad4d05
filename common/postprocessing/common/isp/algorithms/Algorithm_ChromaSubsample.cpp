/*
 * Halves a two-channel chroma image in both directions with a single OpenCL kernel, which
 * initialize() compiles and processImage() runs once per frame on the output size that setup()
 * derived.
 */
#include "Algorithm_ChromaSubsample.h"

#include "Context.h"
#include "Context_OpenCl.h"
#include "Handle.h"
#include "Image.h"
#include "KernelImpl.h"

namespace IxaIsp {

Algorithm_ChromaSubsample::Algorithm_ChromaSubsample()
    : SingleFrameAlgorithm(0)
    , kernel(std::make_shared<KernelImpl>())
{
    kernel->setName("chromaSubsample");
    setInputPinName("UV");
    setOutputPinName("UV");
}

Algorithm_ChromaSubsample::~Algorithm_ChromaSubsample() = default;

void Algorithm_ChromaSubsample::initialize()
{
    SingleFrameAlgorithm::initialize();
    context = getHandle()->getContext(Context_OpenCl::typeName());
    kernel->addSourceFile(context->getTypeName(), "algorithm_chromasubsample.cl");
    // Needs the name set in the constructor and the source added just above.
    kernel->compile(context);
}

void Algorithm_ChromaSubsample::setup()
{
    // Integer samples are refused too: OpenCL leaves read_imagef on them undefined.
    const uint32_t kind = inputFormat.dataKind();
    // Even sides make the halving exact: 1920 x 1080 becomes 960 x 540, while a width of 1921 is
    // refused. The check applies whether or not the instance is enabled.
    if (inputFormat.width() % 2 != 0 || inputFormat.height() % 2 != 0 || inputFormat.channels() != 2 ||
        kind == DataKind::UNSIGNED || kind == DataKind::SIGNED) {
        throw Exceptions::NotSupported("Not supported");
    }
    outputFormat.setWidth(inputFormat.width() / 2);
    outputFormat.setHeight(inputFormat.height() / 2);
}

void Algorithm_ChromaSubsample::processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output)
{
    kernel->setImageArg(0, input, 2);
    kernel->setImageArg(1, output, 2);
    // Sized by the output, a quarter of the input's pixel count.
    kernel->run(context, output->getWidth(), output->getHeight(), 1, true);
}

} // namespace IxaIsp
