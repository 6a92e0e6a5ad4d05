#include "KernelAlgorithm.h"

#include "Context.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContainer.h"
#include "PlanarBufferParamImpl.h"

namespace IxaIsp {

KernelAlgorithm::KernelAlgorithm()
    : FrameAlgorithm(0)
    , kernel(std::make_shared<KernelImpl>())
{
}

KernelAlgorithm::~KernelAlgorithm() = default;

void KernelAlgorithm::initialize()
{
    declareFunctions(builder);
    bool defaultEnabled = true;
    std::shared_ptr<ParamImpl<bool>> enabledParam;
    if (canBeDisabled(defaultEnabled)) {
        enabledParam = addParam<bool>("enabled", defaultEnabled);
    }
    if (builder.hasPlanarInput()) {
        inputBitDepth = addParam<int>("inputBitDepth", 0);
    }
    bindArguments();
    if (enabledParam) {
        for (const auto& function : builder.getFunctions()) {
            function->setEnabledParam(enabledParam);
        }
    }
    kernel = builder.buildKernel(getInstanceName());
    std::vector<std::string> types;
    kernel->getImplementationTypes(types);
    for (const std::string& type : types) {
        kernel->compile(getHandle()->getContext(type));
    }
}

bool KernelAlgorithm::canBeDisabled(bool& enabledByDefault) const
{
    enabledByDefault = true;
    return false;
}

void KernelAlgorithm::presentPlanarInput(FormatContainer& container)
{
    if (!builder.hasPlanarInput()) {
        return;
    }
    applySettings(container.getImageSettings());
    for (const auto& arg : kernel->getArgs()) {
        if (arg.second->getType() != ParamType::Planar16) {
            continue;
        }
        const std::string& pin = arg.second->getName(false);
        const auto found = container.getInputFormats().find(pin);
        if (found == container.getInputFormats().end()) {
            continue;
        }
        const Format& planar = found->second;
        const Format image = Format::packed2d(planar.width(), planar.height(), DataType::RGBA16_FLOAT);
        container.setInputFormat(pin, image);
        if (container.findOutputFormat(pin) != nullptr) {
            container.setOutputFormat(pin, image);
        }
    }
}

void KernelAlgorithm::configure(FormatContainer& container)
{
    presentPlanarInput(container);
    const bool configured = container.isConfigured();
    if (configured) {
        FrameAlgorithm::configure(container);
        formats = container;
    }
    bindArguments();
    if (configured) {
        container = formats;
        formats = FormatContainer();
    }
}

void KernelAlgorithm::processImages(ImageContainer& inputs, ImageContainer& outputs)
{
    bindImages(kernel, inputs, outputs);
    const std::string type = getContextTypeName(inputs);
    kernel->run(getHandle()->getContext(type), true);
}

std::string KernelAlgorithm::getContextTypeName(ImageContainer& inputs)
{
    if (getInputPinCount() > 0) {
        const std::string type = inputs.getImage(getInputPinName(0))->getCurrentContextType();
        if (kernel->hasImplementation(type)) {
            return type;
        }
    }
    std::vector<std::string> types;
    kernel->getImplementationTypes(types);
    if (types.empty()) {
        throw Exceptions::NotFound("Implementation not found");
    }
    return types.front();
}

KernelBuilder& KernelAlgorithm::getKernelBuilder()
{
    return builder;
}

void KernelAlgorithm::bindImages(const std::shared_ptr<KernelImpl>& target, ImageContainer& inputs,
                                 ImageContainer& outputs)
{
    auto bind = [this, &target](const std::string& pin, int32_t kind, const std::shared_ptr<Image>& image) {
        for (const auto& arg : target->getArgs()) {
            if (arg.second->getKind() == kind && arg.second->getName(false) == pin) {
                if (auto planar = std::dynamic_pointer_cast<PlanarBufferParamImpl>(arg.second)) {
                    planar->setBitDepth(inputBitDepth ? inputBitDepth->get() : 0);
                }
                arg.second->setImage(image);
                return;
            }
        }
        throw Exceptions::NotFound();
    };
    for (uint32_t i = 0; i < getInputPinCount(); ++i) {
        const std::string pin = getInputPinName(i);
        bind(pin, ParamKind::InputPin, inputs.getImage(pin));
    }
    for (uint32_t i = 0; i < getOutputPinCount(); ++i) {
        const std::string pin = getOutputPinName(i);
        bind(pin, ParamKind::OutputPin, outputs.getImage(pin));
    }
    if (getOutputPinCount() > 0) {
        std::shared_ptr<Image> first = outputs.getImage(getOutputPinName(0));
        const uint32_t n = target->getPixelsPerItem();
        target->setGlobalSize((first->getWidth() + n - 1) / n, first->getHeight(), 1);
    }
}

bool KernelAlgorithm::isUnconfigured() const
{
    return !formats.isConfigured();
}

} // namespace IxaIsp
