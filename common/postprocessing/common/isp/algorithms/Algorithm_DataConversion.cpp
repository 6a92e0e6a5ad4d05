/*
 * Decides for each frame whether its storage form has to change, and if so copies it into a new
 * image with a kernel chosen by name. process applies the ticket's settings to the parameters,
 * asks plan for the target form and scales, and gives the result to convert. planFor follows the
 * same steps without touching an image, so a caller can learn beforehand what process would do.
 * Because both apply settings to the shared parameters, the order matters: settings first, then
 * the enabled test, then plan.
 */
#include "Algorithm_DataConversion.h"

#include "Algorithm_ImageDataConversion.h"
#include "Context.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "InputContainer.h"
#include "OutputContainer.h"
#include "Ticket.h"

#include <optional>

namespace IxaIsp {

namespace {

const char* const InputPin = "input";
const char* const OutputPin = "output";

// The one copy a planar input kernel makes itself as it reads: three 16-bit planes of a buffer into
// a packed half-float image.
bool isPlanarHalfFloatCopy(const Image& input, const Format& out, uint32_t outFlags)
{
    // All conditions must hold, since any other target still needs a copy kernel.
    return Algorithm_DataConversion::isPlanar16BitBuffer(input) && (outFlags & ImageContext_OpenCl::BufferFlag) == 0 &&
           out.dataLayout() == DataLayout::Packed && out.dataType() == DataType::RGBA16_FLOAT;
}

uint32_t positive(int value)
{
    // Zero and negative bit depths both become 0, which plan reads as "not given".
    return value > 0 ? static_cast<uint32_t>(value) : 0u;
}

} // namespace

Algorithm_DataConversion::Algorithm_DataConversion() = default;

Algorithm_DataConversion::~Algorithm_DataConversion() = default;

void Algorithm_DataConversion::initialize()
{
    context = getHandle()->getContext("OpenCl");
    kernels.setName("DataConversion");
    kernels.addSourceFile(context->getTypeName(), "algorithm_dataconversion.cl");
    kernels.compile(context);
    addInputPin(InputPin);
    addOutputPin(OutputPin);
    outputFormat = addParam<int>("outputFormat", 0);
    outputFlags = addParam<int>("outputFlags", 0);
    outputLayout = addParam<int>("outputLayout", 0);
    inputBitDepth = addParam<int>("inputBitDepth", 0);
    outputBitDepth = addParam<int>("outputBitDepth", 0);
    handOnPlanar = addParam<bool>("handOnPlanar", false);
}

std::string Algorithm_DataConversion::formName(const Format& format, uint32_t flags)
{
    // Image storage has one name whatever its data type, while buffers need a kernel per type and
    // layout.
    if ((flags & ImageContext_OpenCl::BufferFlag) == 0) {
        return "image";
    }
    const std::string name = dataTypeName(format.dataType());
    return format.dataLayout() == DataLayout::Planar ? name + "_planar" : name;
}

bool Algorithm_DataConversion::isPlanar16BitBuffer(const Image& image)
{
    const Format& format = image.getFormat();
    return (image.getFlags() & ImageContext_OpenCl::BufferFlag) != 0 && format.dataLayout() == DataLayout::Planar &&
           format.dataType() == DataType::RGB16_UNSIGNED;
}

// Works from the current parameters and changes nothing. A parameter of 0 means "as the input" for
// the data type, the layout and the bit depths; outputFlags has no such default and is taken as it
// stands.
Algorithm_DataConversion::Plan Algorithm_DataConversion::plan(const Format& in, uint32_t inFlags) const
{
    Plan result;
    result.flags = static_cast<uint32_t>(outputFlags->get());
    const int layout = outputLayout->get();
    if (layout != 0 && layout != int(DataLayout::Planar) && layout != int(DataLayout::Packed)) {
        throw Exceptions::InvalidArg("Unsupported data layout: %d", layout);
    }
    Format& out = result.format;
    out = in;
    out.setDataLayout(DataLayout::Packed);
    out.setDataType(outputFormat->get() != 0 ? static_cast<uint32_t>(outputFormat->get()) : in.dataType());
    out.setDataLayout(layout != 0 ? static_cast<uint32_t>(layout) : in.dataLayoutField());
    // Device images have no three-channel form.
    if ((result.flags & ImageContext_OpenCl::BufferFlag) == 0 && out.channels() == 3) {
        // Bits per channel and kind of sample are kept, so three unsigned 16-bit channels become
        // four. This has to come before the comparison and the kernel name below, which both use
        // the final format.
        out.setDataType(findDataType(4, out.bitsPerChannel(), out.dataKind()));
    }
    // Only format and flags count here; the bit depths take no part in the decision.
    result.handsOn = out == in && result.flags == inFlags;

    // Float samples are already normalised; integer ranges are taken in 64 bits, where 2^32 - 1
    // fits.
    const uint32_t inputBits = positive(inputBitDepth->get());
    const uint32_t outputBits = positive(outputBitDepth->get());
    // An explicit input bit depth overrides this, and float samples are then scaled like integers
    // of that depth.
    const bool floatInput = in.dataKind() == DataKind::FLOAT && inputBits == 0;
    const uint64_t inputMax = Algorithm_ImageDataConversion::maxValue(inputBits != 0 ? inputBits : in.bitsPerChannel());
    const uint64_t outputMax =
        Algorithm_ImageDataConversion::maxValue(outputBits != 0 ? outputBits : out.bitsPerChannel());
    // With inputBitDepth 10 the factor is 1/1023, so a full-scale sample of 1023 becomes 1.0. The
    // division is done in double and rounded to float once.
    result.maxValueInInv = floatInput ? 1.0f : static_cast<float>(1.0 / static_cast<double>(inputMax));
    result.maxValueOut = static_cast<float>(outputMax);
    // The name must match a kernel in the source file, for instance "copy_image_to_image" when
    // both sides are images. A new pair of forms therefore needs a kernel of that name.
    result.kernelName = "copy_" + formName(in, inFlags) + "_to_" + formName(out, result.flags);
    return result;
}

std::optional<Algorithm_DataConversion::Plan>
Algorithm_DataConversion::planFor(const Format& in, uint32_t inFlags, const std::shared_ptr<ImageSettings>& settings)
{
    applySettings(settings);
    if (!isEnabled()) {
        return std::nullopt;
    }
    return plan(in, inFlags);
}

void Algorithm_DataConversion::process(InputContainer& inputs, OutputContainer& outputs)
{
    std::shared_ptr<Ticket> ticket = inputs.get(InputPin);
    if (!ticket) {
        throw Exceptions::InvalidArg("Empty ticket on pin %s", InputPin);
    }
    applySettings(ticket->getSettings());
    // A disabled conversion passes the ticket on before its image is looked at, so a ticket
    // without an image is an error only when the conversion is enabled.
    if (!isEnabled()) {
        outputs.add(OutputPin, ticket);
        return;
    }
    std::shared_ptr<Image> input = ticket->getImage();
    if (!input) {
        throw Exceptions::InvalidArg("Ticket without image on pin %s", InputPin);
    }
    const Plan conversion = plan(input->getFormat(), input->getFlags());
    if (conversion.handsOn ||
        (handOnPlanar->get() && isPlanarHalfFloatCopy(*input, conversion.format, conversion.flags))) {
        outputs.add(OutputPin, ticket);
        return;
    }
    // The new image goes onto a copy of the ticket, so the incoming ticket keeps its original
    // image for whoever still holds it.
    std::shared_ptr<Ticket> converted = ticket->copy(true, false);
    converted->setImage(convert(input, conversion));
    outputs.add(OutputPin, converted);
}

std::shared_ptr<Image> Algorithm_DataConversion::convert(const std::shared_ptr<Image>& input, const Plan& conversion)
{
    std::shared_ptr<Image> output = context->createImage(conversion.format, nullptr, conversion.flags);
    std::shared_ptr<KernelImpl> kernel = kernels.getKernel(conversion.kernelName);
    kernel->setImageArg(0, input, static_cast<int32_t>(input->getFormat().dimensions()));
    kernel->setImageArg(1, output, static_cast<int32_t>(conversion.format.dimensions()));
    kernel->setArg<float>(2, conversion.maxValueInInv);
    kernel->setArg<float>(3, conversion.maxValueOut);
    // The work size is that of the output, one work item per pixel; plan takes width and height
    // over from the input.
    kernel->run(context, conversion.format.width(), conversion.format.height(), 1, true);
    return output;
}

} // namespace IxaIsp
