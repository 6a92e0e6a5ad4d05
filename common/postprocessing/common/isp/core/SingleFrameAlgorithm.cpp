/*
 * Drives an algorithm that has one input and one output image. initialize registers the pins,
 * configure collects formats and settings around a call to setup, and the process calls hand the
 * pins' images to overridable hooks. Pin names must be settled before initialize, since the later
 * steps look up formats and images by the same names.
 */
#include "SingleFrameAlgorithm.h"

#include "FormatContainer.h"
#include "Handle.h"
#include "ImageContainer.h"
#include "ImageSettings.h"

namespace IxaIsp {

SingleFrameAlgorithm::SingleFrameAlgorithm(int32_t inPlace)
    : FrameAlgorithm(inPlace)
{
}

SingleFrameAlgorithm::~SingleFrameAlgorithm() = default;

void SingleFrameAlgorithm::initialize()
{
    addInputPin(inputName);
    addOutputPin(outputName);
}

void SingleFrameAlgorithm::configure(FormatContainer& formats)
{
    FrameAlgorithm::configure(formats);
    inputFormat = formats.getInputFormat(inputName);
    // The input format is the default; setup may replace it before it is published below.
    outputFormat = inputFormat;
    std::shared_ptr<ImageSettings> settings = formats.getImageSettings();
    if (settings && settings->hasAlgorithmSettings(getInstanceName())) {
        instanceSettings = settings->getAlgorithmSettings(getInstanceName());
    } else {
        // An empty pool spares setup a null check here, though globalSettings can still be null.
        instanceSettings = getHandle()->createSettingsPool();
    }
    globalSettings = settings ? settings->getGlobal() : nullptr;
    try {
        setup();
    } catch (...) {
        dropPools();
        throw;
    }
    formats.setOutputFormat(outputName, outputFormat);
    dropPools();
}

void SingleFrameAlgorithm::processImages(ImageContainer& inputs, ImageContainer& outputs)
{
    processImage(inputs.getImage(inputName), outputs.getImage(outputName));
    dropPools();
}

void SingleFrameAlgorithm::processInPlace(ImageContainer& images)
{
    processImageInPlace(images.getImage(inputName));
    dropPools();
}

void SingleFrameAlgorithm::setup() {}

// The two hooks below throw by default, so a subclass overrides the one for the mode it runs in.
void SingleFrameAlgorithm::processImage(const std::shared_ptr<Image>&, const std::shared_ptr<Image>&)
{
    throw Exceptions::NotImplemented();
}

void SingleFrameAlgorithm::processImageInPlace(const std::shared_ptr<Image>&)
{
    throw Exceptions::NotImplemented();
}

void SingleFrameAlgorithm::dropPools()
{
    globalSettings.reset();
    instanceSettings.reset();
}

} // namespace IxaIsp
