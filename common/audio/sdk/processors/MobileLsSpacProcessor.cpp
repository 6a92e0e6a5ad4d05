/*
 * Chains an analysis and a synthesis processor so that microphone input comes out as loudspeaker
 * signals in one process call. allocate creates and initialises the analysis first, because its
 * metadata configuration is what the synthesis builds its state from. In each block the analysis
 * writes interleaved stereo transport, which is split into two planar rows, its metadata frame is
 * handed over, and the synthesis renders straight into the caller's output buffers.
 */
#include "MobileLsSpacProcessor.h"

#include "encoder/SpacEncoder.h"
#include "framework/AudioSdk.h"
#include "layout/SpeakerLayoutRules.h"

namespace {
constexpr int kAnalysisType = 14;
constexpr int kSynthesisType = 13;
} // namespace

MobileLsSpacProcessor::MobileLsSpacProcessor() = default;

MobileLsSpacProcessor::~MobileLsSpacProcessor()
{
    deinit();
}

void MobileLsSpacProcessor::deinit()
{
    // There is no check for being initialised, because allocate also uses deinit to clear up after
    // a failure halfway through.
    releaseState();
    releaseControls();
    setInitialized(false);
}

void MobileLsSpacProcessor::releaseState()
{
    // The controls belong to the two inner processors and are dropped before them; the buffers go
    // last, since the processors were given pointers into them.
    analysisMetadata = nullptr;
    synthesisMetadata = nullptr;
    synthesisOutput = nullptr;
    synthesisAgc = nullptr;
    synthesis.reset();
    analysis.reset();
    interleavedTransport.clear();
    interleavedRows.clear();
    planarTransport.clear();
    planarRows.clear();
}

int MobileLsSpacProcessor::validateConfig(const ProcessingConfig& config)
{
    if (config.blockSize != kBlock || config.sampleRate != 48000 ||
        mic_array_check(config.deviceName.c_str(), config.inputs) != 0) {
        return 1;
    }
    const int layout = validateSpeakerLayout(config, 1);
    if (layout != 0) {
        return layout;
    }
    return config.sampleFormat == 1 && config.interleaved == 0 ? 0 : 1;
}

int MobileLsSpacProcessor::latencySamples()
{
    // Before allocate has made both processors there is nothing to add up, so the latency reads 0.
    if (!analysis || !synthesis) {
        return 0;
    }
    return analysis->latency() + synthesis->latency();
}

int MobileLsSpacProcessor::allocate(const ProcessingConfig& config)
{
    releaseState();
    const int block = config.blockSize;
    // Two channels of 1024 samples make 2048 floats. The row pointers below lead into these
    // buffers, which must keep their size while the inner processors use them.
    interleavedTransport.assign(static_cast<size_t>(2 * block), 0.0f);
    interleavedRows = {interleavedTransport.data()};
    planarTransport.assign(2, std::vector<float>(static_cast<size_t>(block), 0.0f));
    planarRows = {planarTransport[0].data(), planarTransport[1].data()};
    auto fail = [this](int code) {
        deinit();
        return code;
    };

    analysis.reset(audioSdkCreateProcessor(nullptr, kAnalysisType));
    auto* analysisBase = dynamic_cast<BaseProcessor*>(analysis.get());
    // The cast of a null pointer is null too, so this covers both a failed creation and a
    // processor of another kind.
    if (!analysisBase) {
        return fail(1);
    }
    ProcessingConfig analysisConfig;
    analysisConfig.inputs = config.inputs;
    analysisConfig.outputs = 2;
    analysisConfig.sampleFormat = config.sampleFormat;
    analysisConfig.interleaved = 0;
    analysisConfig.blockSize = block;
    analysisConfig.sampleRate = config.sampleRate;
    analysisConfig.deviceName = config.deviceName;
    if (const int code = analysis->init(analysisConfig)) {
        return fail(code);
    }
    analysis->setOutput(interleavedRows.data());
    analysisMetadata = analysisBase->analysisMetadataControl();
    if (!analysisMetadata || !analysisMetadata->metadataConfig()) {
        return fail(1);
    }

    synthesis.reset(audioSdkCreateProcessor(nullptr, kSynthesisType));
    auto* synthesisBase = dynamic_cast<BaseProcessor*>(synthesis.get());
    if (!synthesisBase) {
        return fail(1);
    }
    // The copy keeps the caller's outputs, layout and block size; only the input side changes,
    // from microphones to the two transport channels.
    ProcessingConfig synthesisConfig = config;
    synthesisConfig.inputs = 2;
    synthesisConfig.sampleFormat = 1;
    synthesisConfig.deviceName.clear();
    if (const int code = synthesis->init(synthesisConfig)) {
        return fail(code);
    }
    synthesisMetadata = synthesisBase->synthesisMetadataControl();
    synthesisOutput = synthesisBase->outputControl();
    synthesisAgc = synthesisBase->agcControl();
    if (!synthesisMetadata || !synthesisOutput || !synthesisAgc) {
        return fail(1);
    }
    // Must follow the synthesis init, and the synthesis builds its state inside this call, which
    // is why the result can be checked right after it.
    synthesisMetadata->setMetadataConfig(*analysisMetadata->metadataConfig());
    // The layout may have been refused by the synthesis while it built its state.
    if (!synthesisBase->isInitialized()) {
        return fail(1);
    }
    synthesis->setInput(planarRows.data());
    // Output buffers given before allocate reached only the base class, so they are passed on
    // here; later ones go through setOutput.
    if (outputs) {
        synthesis->setOutput(outputs);
    }
    return 0;
}

void MobileLsSpacProcessor::setInput(float** channelBuffers)
{
    if (analysis) {
        analysis->setInput(channelBuffers);
    }
}

void MobileLsSpacProcessor::setOutput(float** buffers)
{
    BaseProcessor::setOutput(buffers);
    if (synthesis) {
        synthesis->setOutput(buffers);
    }
}

int MobileLsSpacProcessor::processBlock()
{
    double gain = 1.0;
    bool mute = false;
    int mode = 0;
    controls.output->gain(&gain);
    controls.output->mute(&mute);
    controls.agc->mode(&mode);
    // This processor's settings go to the synthesis alone. The analysis keeps its own gain and
    // mute, so the gain is not applied twice.
    synthesisOutput->setGain(gain);
    synthesisOutput->setMute(mute);
    synthesisAgc->setMode(mode);

    // A non-zero status, such as a missing input, ends the block before the synthesis runs, and
    // the output buffers are not written.
    if (const int status = analysis->process()) {
        return status;
    }
    const int block = config()->blockSize;
    for (int n = 0; n < block; ++n) {
        // The analysis writes interleaved samples and the synthesis reads planar ones: sample 5
        // comes from entries 10 and 11.
        planarTransport[0][static_cast<size_t>(n)] = interleavedTransport[static_cast<size_t>(2 * n)];
        planarTransport[1][static_cast<size_t>(n)] = interleavedTransport[static_cast<size_t>(2 * n + 1)];
    }
    // Handed over before the synthesis runs, so the directions match the transport samples of the
    // same block.
    if (const MetadataFrame* frame = analysisMetadata->metadata()) {
        synthesisMetadata->setMetadata(*frame);
    }
    return synthesis->process();
}
