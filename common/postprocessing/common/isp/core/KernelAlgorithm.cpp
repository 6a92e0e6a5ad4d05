/*
 * Runs an image processing step as a generated kernel, with a second planar form of it where one
 * is wanted. initialize declares the functions, binds their arguments, then builds and compiles
 * the kernels. configure settles the formats and binds the arguments again. For each frame
 * processImages picks the kernel form, attaches the images and runs it in a suitable context.
 */
#include "KernelAlgorithm.h"

#include "Context.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContainer.h"
#include "PlanarBufferParamImpl.h"

namespace IxaIsp {

namespace {

// The storage a planar input kernel reads; the buffer itself is checked when it is bound.
bool isPlanarFrame(const Format& format)
{
    return format.dataLayout() == DataLayout::Planar && format.dataType() == DataType::RGB16_UNSIGNED;
}

// Compiles ahead for each context type the kernel has code for, so a failure shows up in
// initialize and not at the first frame.
void compileFor(Handle& handle, KernelImpl& kernel)
{
    std::vector<std::string> types;
    kernel.getImplementationTypes(types);
    for (const std::string& type : types) {
        kernel.compile(handle.getContext(type));
    }
}

} // namespace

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
    // The twin needs the bit depth too, although the builder is not in planar mode yet.
    if (builder.hasPlanarInput() || planarTwin) {
        inputBitDepth = addParam<int>("inputBitDepth", 0);
    }
    bindArguments();
    if (enabledParam) {
        // Must follow the declarations and precede buildKernel: only functions already in the
        // builder receive the switch.
        for (const auto& function : builder.getFunctions()) {
            function->setEnabledParam(enabledParam);
        }
    }
    kernel = builder.buildKernel(getInstanceName());
    compileFor(*getHandle(), *kernel);
    if (planarTwin && !builder.hasPlanarInput()) {
        // The same builder produces the twin, so planar mode is on just for this build and is then
        // switched back; the suffix keeps the two kernel names apart.
        builder.setPlanarInput(true);
        planarKernel = builder.buildKernel(getInstanceName() + planarSuffix());
        builder.setPlanarInput(false);
        compileFor(*getHandle(), *planarKernel);
    }
}

// This default declines, so initialize adds no "enabled" parameter.
bool KernelAlgorithm::canBeDisabled(bool& enabledByDefault) const
{
    enabledByDefault = true;
    return false;
}

void KernelAlgorithm::presentPlanarInput(FormatContainer& container)
{
    const std::shared_ptr<KernelImpl>& planarForm = planarKernel ? planarKernel : kernel;
    if (!builder.hasPlanarInput() && !planarKernel) {
        return;
    }
    applySettings(container.getImageSettings());
    for (const auto& arg : planarForm->getArgs()) {
        if (arg.second->getType() != ParamType::Planar16) {
            continue;
        }
        const std::string& pin = arg.second->getName(false);
        const auto found = container.getInputFormats().find(pin);
        // A twin's image kernel takes any other input as it is.
        if (found == container.getInputFormats().end() || (planarKernel && !isPlanarFrame(found->second))) {
            continue;
        }
        const Format& planar = found->second;
        // Later configuration sees an image of the same size in place of the buffer: a 1920 x 1080
        // planar frame is presented as 1920 x 1080 RGBA16_FLOAT.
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
        // formats lends the container's state to bindArguments; whatever it changes there is
        // copied back below, and formats is then reset so no stale formats remain between calls.
        formats = container;
    }
    bindArguments();
    if (configured) {
        container = formats;
        formats = FormatContainer();
    }
}

// Only the first input pin decides. The twin is chosen per frame, so planar and image frames may
// alternate without a new configure.
const std::shared_ptr<KernelImpl>& KernelAlgorithm::kernelFor(ImageContainer& inputs) const
{
    if (planarKernel && getInputPinCount() > 0) {
        const std::shared_ptr<Image> first = inputs.getImage(getInputPinName(0));
        if (first && isPlanarFrame(first->getFormat())) {
            return planarKernel;
        }
    }
    return kernel;
}

void KernelAlgorithm::processImages(ImageContainer& inputs, ImageContainer& outputs)
{
    const std::shared_ptr<KernelImpl>& chosen = kernelFor(inputs);
    bindImages(chosen, inputs, outputs);
    const std::string type = getContextTypeName(inputs);
    chosen->run(getHandle()->getContext(type), true);
}

std::string KernelAlgorithm::getContextTypeName(ImageContainer& inputs)
{
    if (getInputPinCount() > 0) {
        const std::string type = inputs.getImage(getInputPinName(0))->getCurrentContextType();
        if (kernel->hasImplementation(type)) {
            return type;
        }
    }
    // Reached when there is no input pin or the first image sits in a context type the kernel has
    // no code for; the first implemented type is used instead.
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
            // The kind is compared as well as the name, because an input and an output pin may
            // share a name.
            if (arg.second->getKind() == kind && arg.second->getName(false) == pin) {
                if (auto planar = std::dynamic_pointer_cast<PlanarBufferParamImpl>(arg.second)) {
                    // Set before the image so the depth is in place when the buffer is bound; 0
                    // stands in when initialize added no such parameter.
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
        // Rounds up so a partial last group still gets a work item: width 1921 with n = 4 gives
        // 1924 / 4 = 481, while 1920 gives 480. n must not be 0.
        target->setGlobalSize((first->getWidth() + n - 1) / n, first->getHeight(), 1);
    }
}

// Lets bindArguments tell a call with real formats from one made without them, as in initialize.
bool KernelAlgorithm::isUnconfigured() const
{
    return !formats.isConfigured();
}

} // namespace IxaIsp
