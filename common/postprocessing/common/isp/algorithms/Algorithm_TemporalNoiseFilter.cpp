#include "Algorithm_TemporalNoiseFilter.h"

#include "Algorithm_DataConversion.h"

#include "Context.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "ImageSettings.h"
#include "ImageWrapper.h"
#include "InputContainer.h"
#include "OutputContainer.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <algorithm>

namespace IxaIsp {

namespace {

const char* const ComputeContext = "OpenCl";
const char* const InputPin = "input";
const char* const OutputPin = "output";
constexpr uint32_t ImageArguments = Algorithm_TemporalNoiseFilter::MaxFrameCount;
constexpr uint32_t PixelsPerItem = 8;

} // namespace

Algorithm_TemporalNoiseFilter::Algorithm_TemporalNoiseFilter() = default;
Algorithm_TemporalNoiseFilter::~Algorithm_TemporalNoiseFilter() = default;

void Algorithm_TemporalNoiseFilter::initialize()
{
    context = getHandle()->getContext(ComputeContext);
    collection.setName("temporalNoiseFilter");
    collection.addSourceFile(context->getTypeName(), "algorithm_temporalnoisefilter.cl");
    collection.compile(context);
    collection.getKernel("temporalNoiseFilter_calculateWeightMap")->setDimensions(1);
    addInputPin(InputPin);
    addOutputPin(OutputPin);
    frameCount = addParam<int>("frameCount", 1);
    sigma = addParam<float>("sigma", 0.0f);
    singleShot = addParam<bool>("singleShot", false);
    inputBitDepth = addParam<int>("inputBitDepth", 0);
    // The input conversion's own plan and copy kernel, so that a planar frame stored here has the
    // bits the conversion would have given it.
    planarConversion = std::static_pointer_cast<Algorithm_DataConversion>(
        AlgorithmFactory_DataConversion("DataConversion").create(getHandle()));
    planarConversion->setInstanceName("TemporalNoiseFilterInput");
    planarConversion->initialize();
    planarConversion->outputFormat->set(int(DataType::RGBA16_FLOAT));
    planarConversion->outputLayout->set(int(DataLayout::Packed));
    placeholder = context->createImage(Format::packed2d(1, 1, DataType::R8_UNORM), nullptr, 0);
}

void Algorithm_TemporalNoiseFilter::updateWeightMap(float value)
{
    if (!weightMap) {
        // A buffer: the kernel filters it by hand, cheaper on CPU devices than a filtered image read.
        weightMap = context->createImage(Format::packed1d(WeightMapSize, DataType::R32_FLOAT), nullptr,
                                         ImageContext_OpenCl::BufferFlag);
    }
    std::shared_ptr<KernelImpl> kernel = collection.getKernel("temporalNoiseFilter_calculateWeightMap");
    kernel->setImageArg(0, weightMap, 1);
    kernel->setArg<float>(1, value);
    kernel->run(context, WeightMapSize, 1, 1, true);
    lastSigma = value;
    ++weightMapUpdates;
}

Format Algorithm_TemporalNoiseFilter::storedFormat(const Image& image) const
{
    if (!Algorithm_DataConversion::isPlanar16BitBuffer(image)) {
        return image.getFormat();
    }
    return planarConversion->plan(image.getFormat(), image.getFlags()).format;
}

std::shared_ptr<Image> Algorithm_TemporalNoiseFilter::storable(const std::shared_ptr<Image>& image)
{
    if (Algorithm_DataConversion::isPlanar16BitBuffer(*image)) {
        planarConversion->inputBitDepth->set(inputBitDepth->get());
        return planarConversion->convert(image, planarConversion->plan(image->getFormat(), image->getFlags()));
    }
    // An image over memory the caller owns (a frame of the application's pool) is reused for later
    // frames once the caller lets go of it; the history keeps a pooled copy instead.
    const bool pooled = dynamic_cast<ImageWrapper*>(image.get()) != nullptr;
    return pooled ? image : image->clone();
}

const Algorithm_TemporalNoiseFilter::SourceHistory* Algorithm_TemporalNoiseFilter::findHistory(int sourceId) const
{
    auto found = histories.find(sourceId);
    return found == histories.end() ? nullptr : &found->second;
}

void Algorithm_TemporalNoiseFilter::processFrames(InputContainer& inputs, OutputContainer& outputs)
{
    std::shared_ptr<Ticket> ticket = inputs.get(InputPin);
    if (!ticket) {
        throw Exceptions::InvalidArg("Empty ticket on pin %s", InputPin);
    }
    std::shared_ptr<ImageSettings> settings = ticket->getSettings();
    std::shared_ptr<SettingsPool> global = settings ? settings->getGlobal() : nullptr;
    const bool isHistoryFrame = global ? global->getBool("isHistoryFrame", false) : false;

    const bool active = filters(isEnabled(), frameCount->get(), sigma->get());
    if (!active) {
        if (!isHistoryFrame) {
            outputs.add(OutputPin, ticket);
        }
        return;
    }

    if (!global) {
        throw Exceptions::NotFound("Key not found: %s", "sourceId");
    }
    const int sourceId = global->getInt("sourceId");
    const int frameNumber = global->getInt("frameNumber");
    const std::string clipName = global->getString("clipName");
    std::shared_ptr<Image> image = ticket->getImage();
    if (!image) {
        throw Exceptions::InvalidArg("Ticket without image on pin %s", InputPin);
    }

    SourceHistory& history = histories[sourceId];
    // The averaging kernel reads every frame at the output's coordinates, so a frame of another
    // size or format starts the history afresh like a new clip does.
    const bool reshaped = !history.images.empty() && history.images.back()->getFormat() != storedFormat(*image);
    if (clipName != history.clipName || (frameNumber >= 0 && frameNumber != history.lastFrameNumber + 1) || reshaped) {
        history.images.clear();
        history.clipName = clipName;
    }
    if (singleShot->get() && !isHistoryFrame && history.images.empty()) {
        // Alone in a history that is forgotten after it, the frame would be stored only to pass
        // through unfiltered: it passes as it came, unconverted and uncopied.
        histories.erase(sourceId);
        outputs.add(OutputPin, ticket);
        return;
    }
    history.images.push_back(storable(image));
    history.lastFrameNumber = frameNumber;
    const size_t keep = size_t(std::min(MaxFrameCount, frameCount->get()));
    while (history.images.size() > keep) {
        history.images.pop_front();
    }

    if (isHistoryFrame) {
        return;
    }

    if (history.images.size() < 2) {
        outputs.add(OutputPin, ticket);
    } else {
        if (sigma->get() != lastSigma || !weightMap) {
            updateWeightMap(sigma->get());
        }
        std::shared_ptr<KernelImpl> kernel = collection.getKernel("temporalNoiseFilter");
        const size_t size = history.images.size();
        for (uint32_t k = 0; k < ImageArguments; ++k) {
            kernel->setImageArg(k, k < size ? history.images[size - 1 - k] : placeholder, 0);
        }
        std::shared_ptr<Image> output = context->createImage(history.images.back()->getFormat(), nullptr, 0);
        kernel->setImageArg(10, output, 0);
        kernel->setImageArg(11, weightMap, 1);
        kernel->setArg<int>(12, int(WeightMapSize));
        kernel->setArg<int>(13, int(size));
        // Eight pixels of a row a work item: the kernel filters them as one vector per channel.
        kernel->run(context, (output->getWidth() + PixelsPerItem - 1) / PixelsPerItem, output->getHeight(), 1, true);
        std::shared_ptr<Ticket> result = ticket->copy(true, false);
        result->setImage(output);
        outputs.add(OutputPin, result);
    }

    if (singleShot->get()) {
        histories.erase(sourceId);
    }
}

} // namespace IxaIsp
