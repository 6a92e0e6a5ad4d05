/*
 * Runs one frame through an algorithm: collects a ticket, image and format per input pin, lets
 * configure adjust the formats, then takes one of three ways out. A disabled algorithm hands its
 * input tickets on, an in-place one works on the input images, and the others get new output
 * images. Subclasses supply the pixel work by overriding processInPlace or processImages,
 * whichever matches the flag given to the constructor. Outputs are added only after that work has
 * returned, so an exception from it adds no ticket.
 */
#include "FrameAlgorithm.h"

#include "Context.h"
#include "FormatContainer.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContainer.h"
#include "InputContainer.h"
#include "OutputContainer.h"
#include "Ticket.h"

#include <vector>

namespace IxaIsp {

FrameAlgorithm::FrameAlgorithm(int32_t inPlace)
    : inPlace(inPlace)
{
}

FrameAlgorithm::~FrameAlgorithm() = default;

void FrameAlgorithm::process(InputContainer& inputs, OutputContainer& outputs)
{
    const uint32_t inputCount = getInputPinCount();
    const uint32_t outputCount = getOutputPinCount();
    // tickets.front() below needs at least one input.
    if (inputCount == 0 || outputCount == 0) {
        throw Exceptions::InternalError("No input or output pins defined");
    }
    FormatContainer formats;
    ImageContainer inputImages;
    std::vector<std::shared_ptr<Ticket>> tickets;
    tickets.reserve(inputCount);
    for (uint32_t i = 0; i < inputCount; ++i) {
        const std::string pin = getInputPinName(i);
        std::shared_ptr<Ticket> ticket = inputs.get(pin);
        if (!ticket) {
            throw Exceptions::InvalidArg("Empty ticket on pin %s", pin.c_str());
        }
        std::shared_ptr<Image> image = ticket->getImage();
        if (!image) {
            throw Exceptions::InvalidArg("Ticket without image on pin %s", pin.c_str());
        }
        formats.setInputFormat(pin, image->getFormat());
        // The default output format is stored under the input pin's name. With input A and outputs
        // A and B, A inherits its format, but configure must set one for B or creating the new
        // output images throws.
        formats.setOutputFormat(pin, image->getFormat());
        inputImages.setImage(pin, image);
        tickets.push_back(ticket);
    }
    // The first input pin supplies the settings for the whole frame and is the model for new
    // output tickets.
    const std::shared_ptr<Ticket>& reference = tickets.front();
    formats.setImageSettings(reference->getSettings());
    inputImages.setImageSettings(reference->getSettings());

    configure(formats);

    // Asked after configure, which by default applies this frame's settings first.
    if (!isEnabled()) {
        if (inputCount != outputCount) {
            throw Exceptions::InternalError("Cannot disable algorithms that do not have matching pin counts");
        }
        for (uint32_t i = 0; i < outputCount; ++i) {
            outputs.add(getOutputPinName(i), tickets[i]);
        }
        return;
    }

    if (isInPlace()) {
        if (inputCount != outputCount) {
            throw Exceptions::InternalError("Number of pins dont match for in place processing");
        }
        processInPlace(inputImages);
        for (uint32_t i = 0; i < outputCount; ++i) {
            std::shared_ptr<Ticket> ticket = reference->copy(true, false);
            // Read back from the container after the work, so an image that processInPlace
            // replaced there is the one passed on.
            ticket->setImage(inputImages.getImage(getInputPinName(i)));
            outputs.add(getOutputPinName(i), ticket);
        }
        return;
    }

    ImageContainer outputImages;
    for (uint32_t i = 0; i < outputCount; ++i) {
        const std::string pin = getOutputPinName(i);
        const Format* format = formats.findOutputFormat(pin);
        if (format == nullptr) {
            throw Exceptions::NotFound("Output format not found");
        }
        std::shared_ptr<Context> context = getHandle()->getContext(getContextTypeName(inputImages));
        outputImages.setImage(pin, context->createImage(*format, nullptr, 0));
    }
    outputImages.setImageSettings(reference->getSettings());
    processImages(inputImages, outputImages);
    for (uint32_t i = 0; i < outputCount; ++i) {
        const std::string pin = getOutputPinName(i);
        std::shared_ptr<Ticket> ticket = reference->copy(true, false);
        ticket->setImage(outputImages.getImage(pin));
        outputs.add(pin, ticket);
    }
}

void FrameAlgorithm::configure(FormatContainer& formats)
{
    applySettings(formats.getImageSettings());
}

void FrameAlgorithm::processImages(ImageContainer&, ImageContainer&)
{
    throw Exceptions::NotImplemented();
}

void FrameAlgorithm::processInPlace(ImageContainer&)
{
    throw Exceptions::NotImplemented();
}

std::string FrameAlgorithm::getContextTypeName(ImageContainer& inputs)
{
    const auto& images = inputs.getImages();
    if (images.empty()) {
        throw Exceptions::NotFound("Image not found");
    }
    // The map is sorted by pin name, so with pins b and a the answer comes from a, even if b is
    // pin 0.
    return images.begin()->second->getCurrentContextType();
}

} // namespace IxaIsp
