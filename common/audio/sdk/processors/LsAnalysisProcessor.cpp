/*
 * Turns loudspeaker signals into virtual microphone signals, runs an inner analysis processor on
 * them and copies its metadata into this processor's own control. allocate builds the whole chain
 * and connects the two by shared buffers. Each block then forwards gain and mute, fills the
 * microphone buffers, runs the inner processor and publishes its result, in that order.
 */
#include "LsAnalysisProcessor.h"

#include "framework/AudioSdk.h"

#include <algorithm>

namespace {
constexpr float kPi = 3.1415927f;
constexpr int kAnalysisType = 10;
} // namespace

LsAnalysisProcessor::LsAnalysisProcessor() = default;

LsAnalysisProcessor::~LsAnalysisProcessor()
{
    deinit();
}

void LsAnalysisProcessor::deinit()
{
    if (!isInitialized()) {
        return;
    }
    releaseState();
    releaseControls();
    setInitialized(false);
}

void LsAnalysisProcessor::releaseState()
{
    // Both controls are borrowed from the inner processor, so the pointers are cleared before it
    // is destroyed.
    innerMetadata = nullptr;
    innerOutput = nullptr;
    inner.reset();
    lsAnalysis.reset();
    inputPointers.clear();
    virtualMicrophones.clear();
    // allocate appends to this list, so entries left here would put stale pointers in front of the
    // new ones.
    virtualPointers.clear();
}

int LsAnalysisProcessor::validateConfig(const ProcessingConfig& config)
{
    // A layout is optional, with 0 meaning none, but one that is given must have exactly as many
    // channels as there are inputs.
    const int layout = config.layoutChannels();
    const bool accepted = config.sampleRate == 48000 && config.blockSize == kBlock && config.inputs > 0 &&
                          config.outputs == 2 && config.deviceName.empty() &&
                          (layout == 0 || layout == config.inputs) && config.sampleFormat == 1 &&
                          config.interleaved == 0;
    return accepted ? 0 : 1;
}

int LsAnalysisProcessor::allocate(const ProcessingConfig& config)
{
    releaseState();
    try {
        inputPointers.assign(static_cast<size_t>(config.inputs), nullptr);
        virtualMicrophones.assign(kLsAnalysisMics, std::vector<float>(static_cast<size_t>(config.blockSize), 0.0f));
        // The addresses are taken only after all the buffers exist, and the buffers are not
        // resized afterwards.
        for (std::vector<float>& microphone : virtualMicrophones) {
            virtualPointers.push_back(microphone.data());
        }

        const SpeakerLayout layout = config.layoutChannels() > 0 ? *config.layout : SpeakerLayout(config.inputs);
        std::vector<float> azimuths, elevations;
        for (int i = 0; i < config.inputs; ++i) {
            double azimuth = 0.0, elevation = 0.0;
            layout.channelDirection(i, &azimuth, &elevation);
            // The layout gives degrees and the analysis takes radians, so 90 becomes about 1.5708.
            azimuths.push_back(static_cast<float>(azimuth) * kPi / 180.0f);
            elevations.push_back(static_cast<float>(elevation) * kPi / 180.0f);
        }
        ls_analysis* analysis = nullptr;
        ls_analysis_create(&analysis, config.inputs, azimuths.data(), elevations.data(), config.blockSize);
        lsAnalysis.reset(analysis);
        if (!analysis) {
            releaseState();
            return 1;
        }

        inner.reset(audioSdkCreateProcessor(nullptr, kAnalysisType));
        if (!inner) {
            releaseState();
            return 1;
        }
        // The inner processor sees the virtual microphones as its inputs, while block size, sample
        // rate and format carry over from the outer configuration.
        ProcessingConfig innerConfig = config;
        innerConfig.inputs = kLsAnalysisMics;
        innerConfig.outputs = 2;
        innerConfig.deviceName = "mk1AnalysisMicEq";
        // The two controls used below are fetched through BaseProcessor, so an inner processor
        // that does not derive from it is refused.
        auto* innerBase = dynamic_cast<BaseProcessor*>(inner.get());
        if (!innerBase || inner->init(innerConfig) != 0) {
            releaseState();
            return 1;
        }
        // One call is enough, because analyse writes into these same buffers for every block.
        inner->setInput(virtualPointers.data());

        innerMetadata = innerBase->analysisMetadataControl();
        const MetadataConfig* source = innerMetadata ? innerMetadata->metadataConfig() : nullptr;
        // Any other shape is refused, because this processor's own metadata is configured to the
        // same fixed numbers and processBlock republishes only row 0 of each array.
        if (!source || source->bandCount != 32 || source->directionCount != 1 || source->channelCount != 2) {
            releaseState();
            return 1;
        }
        controls.analysisMetadata->configure(32, 1, 2);
        MetadataConfig* own = controls.analysisMetadata->metadataConfig();
        // These values are copied once, here. Only azimuths, elevations and ratios are sent on
        // with each block.
        own->frequencies = source->frequencies;
        own->curve1 = source->curve1;
        own->curve2 = source->curve2;
        own->channelAzimuths = source->channelAzimuths;
        own->channelElevations = source->channelElevations;
        own->channelRadii = source->channelRadii;

        innerOutput = innerBase->outputControl();
        if (!innerOutput) {
            releaseState();
            return 1;
        }
        return 0;
    } catch (...) {
        // An exception part-way through frees whatever was already made before it goes on to the
        // caller.
        releaseState();
        throw;
    }
}

void LsAnalysisProcessor::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    std::copy(channelBuffers, channelBuffers + inputPointers.size(), inputPointers.begin());
}

void LsAnalysisProcessor::setOutput(float** buffers)
{
    BaseProcessor::setOutput(buffers);
    // The inner processor exists only once allocate has made it, so until then there is nothing to
    // forward to.
    if (inner) {
        inner->setOutput(buffers);
    }
}

void LsAnalysisProcessor::analyse(const float* const* inputs, float* const* microphones)
{
    ls_analysis_process(lsAnalysis.get(), inputs, microphones);
}

int LsAnalysisProcessor::processBlock()
{
    if (std::find(inputPointers.begin(), inputPointers.end(), nullptr) != inputPointers.end()) {
        return 1; // no input given yet
    }
    double gain = 1.0;
    bool mute = false;
    controls.output->gain(&gain);
    controls.output->mute(&mute);
    // Forwarded before the inner processor runs, so that a change made since the last block counts
    // in this one.
    innerOutput->setGain(gain);
    innerOutput->setMute(mute);
    analyse(inputPointers.data(), virtualPointers.data());
    // A failure is returned unchanged, and the metadata published for the previous block stays in
    // place.
    const int status = inner->process();
    if (status != 0) {
        return status;
    }
    const MetadataFrame* frame = innerMetadata->metadata();
    controls.analysisMetadata->metadata()->setParameters(frame->azimuths[0].data(), frame->elevations[0].data(),
                                                         frame->ratios[0].data());
    return 0;
}
