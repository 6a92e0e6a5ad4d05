#include "Algorithm_SeparateComponents.h"

#include "Algorithm_DataConversion.h"
#include "Context.h"
#include "Context_OpenCl.h"
#include "FormatContainer.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContainer.h"
#include "KernelImpl.h"

namespace IxaIsp {

namespace {

// Even output rows take the cell's second row (G, B), odd rows its first (R, G).
constexpr int OffsetX = 0;
constexpr int OffsetY = 1;

} // namespace

Algorithm_SeparateComponents::Algorithm_SeparateComponents()
    : SingleFrameAlgorithm(0)
    , kernel(std::make_shared<KernelImpl>())
    , toWords(std::make_shared<KernelImpl>())
{
    kernel->setName("separateComponents");
    toWords->setName("separateComponents_to_R16_UNSIGNED");
}

Algorithm_SeparateComponents::~Algorithm_SeparateComponents() = default;

void Algorithm_SeparateComponents::initialize()
{
    SingleFrameAlgorithm::initialize();
    context = getHandle()->getContext(Context_OpenCl::typeName());
    kernel->addSourceFile(context->getTypeName(), "algorithm_separatecomponents.cl");
    kernel->compile(context);
    // The file registered above holds both kernels: the second one is run by its name alone.
}

void Algorithm_SeparateComponents::setFollowingConversion(const std::shared_ptr<Algorithm_DataConversion>& conversion)
{
    following = conversion;
}

void Algorithm_SeparateComponents::configure(FormatContainer& formats)
{
    SingleFrameAlgorithm::configure(formats);
    writesWords = false;
    const std::shared_ptr<Algorithm_DataConversion> conversion = following.lock();
    if (!isEnabled() || !conversion) {
        return;
    }
    // The mosaic is an image: the conversion's plan for it says whether its copy is the one
    // written here.
    const std::optional<Algorithm_DataConversion::Plan> plan =
        conversion->planFor(outputFormat, 0, formats.getImageSettings());
    if (plan && !plan->handsOn && plan->kernelName == "copy_image_to_R16_UNSIGNED") {
        writesWords = true;
        wordsFormat = plan->format;
        wordsFlags = plan->flags;
        wordsMaxValue = plan->maxValueOut;
    }
}

void Algorithm_SeparateComponents::processImages(ImageContainer& inputs, ImageContainer& outputs)
{
    if (!writesWords) {
        SingleFrameAlgorithm::processImages(inputs, outputs);
        return;
    }
    const std::shared_ptr<Image> input = inputs.getImage(inputName);
    const std::shared_ptr<Image> words = context->createImage(wordsFormat, nullptr, wordsFlags);
    outputs.setImage(outputName, words);
    toWords->setImageArg(0, input, 2);
    toWords->setImageArg(1, words, 2);
    toWords->setArg<int>(2, OffsetX);
    toWords->setArg<int>(3, OffsetY);
    toWords->setArg<float>(4, wordsMaxValue);
    toWords->run(context, input->getWidth(), input->getHeight(), 1, true);
}

void Algorithm_SeparateComponents::setup()
{
    // The kernel reads and writes normalised or float samples; on integer samples OpenCL leaves
    // read_imagef undefined. A disabled instance hands any input on.
    const uint32_t kind = inputFormat.dataKind();
    if (isEnabled() && (inputFormat.channels() != 4 || kind == DataKind::UNSIGNED || kind == DataKind::SIGNED)) {
        throw Exceptions::NotSupported("SeparateComponents needs four normalised or float channels, not %s",
                                       dataTypeName(inputFormat.dataType()).c_str());
    }
    outputFormat.setWidth(inputFormat.width() * 2);
    outputFormat.setHeight(inputFormat.height() * 2);
    outputFormat.setChannels(1);
}

void Algorithm_SeparateComponents::processImage(const std::shared_ptr<Image>& input,
                                                const std::shared_ptr<Image>& output)
{
    kernel->setImageArg(0, input, 2);
    kernel->setImageArg(1, output, 2);
    kernel->setArg<int>(2, OffsetX);
    kernel->setArg<int>(3, OffsetY);
    kernel->run(context, input->getWidth(), input->getHeight(), 1, true);
}

} // namespace IxaIsp
