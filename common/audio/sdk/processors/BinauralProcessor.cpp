/*
 * Runs a block-based chain in the frequency domain: source spectra are attenuated, levelled and
 * panned to virtual loudspeakers and diffuse channels, then turned back into signals and folded
 * down to two ears. allocate builds the stages and fills their tables, and processBlock passes the
 * shared work buffers from one stage to the next, so the order of its calls is the signal path.
 * The source table is the other shared state: the controls feed it through the observer, and each
 * block rotates it by the listener's angles first. A failed or repeated allocate goes through
 * releaseState, so stages of two configurations never mix.
 */
#include "BinauralProcessor.h"

#include "DirectionTraces.h"
#include "RendererControlValues.h"
#include "SpacProcessor.h"
#include "StereoInterleave.h"
#include "framework/ProcessorTables.h"

#include "binaural/DistanceGains.h"
#include "gain/AgcTraces.h"
#include "tables/DspTables.h"
#include "trace/TraceRegistry.h"

#include <algorithm>

namespace {

constexpr int kFftSize = 1024;
// A real transform of 1024 points has 1024 / 2 + 1 = 513 distinct bins, both ends included.
constexpr int kBins = kFftSize / 2 + 1;
// Compared with the mode that dspAgcMode returns, not with the control's own value.
constexpr int kAgcOff = 3;
constexpr int kNormalisationBands = 15;

// The ".meta" traces of the source table: the input count the record keeps, raw, once per block,
// then the four direction traces.
int openSourceTraces(TraceRecord* record)
{
    // The results are joined with a bitwise or, so the direction traces are opened even when this
    // one fails, and a nonzero result from either is kept.
    const int r = trace_open_raw(record, 'b', ".inputchannels.wav", &record->value, 1, sizeof record->value, 1);
    return r | openDirectionTraces(record);
}

} // namespace

BinauralProcessor::BinauralProcessor() = default;

// Inside a destructor the virtual call resolves to this class's deinit, which does nothing if the
// processor was never initialized or is already torn down.
BinauralProcessor::~BinauralProcessor()
{
    deinit();
}

void BinauralProcessor::deinit()
{
    if (!isInitialized()) {
        return;
    }
    // The state goes first, while the controls that observe was given still exist.
    releaseState();
    releaseControls();
    setInitialized(false);
}

// Also serves a partly built state, as resetting an empty pointer does nothing. forget precedes
// sources.reset() because the observer was handed the sources and must not reach them once they
// are freed.
void BinauralProcessor::releaseState()
{
    forget();
    sources.reset();
    analysisStft.reset();
    panner.reset();
    diffusePanner.reset();
    synthesisStft.reset();
    convolver.reset();
    binauralizer.reset();
    airAbsorption.reset();
    agc.reset();
}

int BinauralProcessor::validateConfig(const ProcessingConfig& config)
{
    const bool accepted = config.blockSize == kBlock && config.sampleRate == 48000 && config.deviceName.empty() &&
                          config.inputs > 0 && config.outputs == 2 && config.sampleFormat == 1 &&
                          config.interleaved == 0;
    return accepted ? 0 : 1;
}

void BinauralProcessor::setInput(float** channelBuffers)
{
    if (!isInitialized() || !channelBuffers) {
        return;
    }
    // Only the pointers are copied, not the samples: the buffers must stay valid until the block
    // is processed, and channelBuffers must hold one entry per input.
    std::copy(channelBuffers, channelBuffers + analysisStft->inputs.size(), analysisStft->inputs.begin());
}

// Returns 1 when a stage cannot be made and rethrows exceptions, in both cases with everything
// released.
int BinauralProcessor::allocate(const ProcessingConfig& config)
{
    releaseState();
    try {
        outputScale = 0.5f;
        renderChannels = kVirtualSpeakerCount;
        diffuseChannels = kDiffuseChannels;
        const int inputs = config.inputs;

        // Each raw pointer goes to its owner straight after the create call, so an exception or
        // failure further down frees the stages made so far. The null checks wait until all of
        // them have been tried.
        StftAnalysis* a = nullptr;
        stft_analysis_create(&a, kFftSize, kBlock, inputs);
        analysisStft.reset(a);
        StftSynthesis* s = nullptr;
        stft_synthesis_create(&s, kFftSize, kBlock, renderChannels, diffuseChannels);
        synthesisStft.reset(s);
        const bool sourcesMade = sources.create(inputs, renderChannels, diffuseChannels);
        VlsPanner* p = nullptr;
        vls_panner_create(&p, renderChannels, kFftSize, kBands, kNormalisationBands, kVlsDirectionCount);
        panner.reset(p);
        DiffusePanner* dp = nullptr;
        diffuse_panner_create(&dp, kFftSize, diffuseChannels);
        diffusePanner.reset(dp);
        FirConvolver* fir = nullptr;
        fir_convolver_create(&fir, kBlock, 4096, diffuseChannels, true);
        convolver.reset(fir);
        Binauralizer* bin = nullptr;
        binauralizer_create(&bin, renderChannels, kFftSize, kBlock);
        binauralizer.reset(bin);
        AirAbsorption* air = nullptr;
        air_absorption_create(&air, kFftSize, config.sampleRate);
        airAbsorption.reset(air);
        if (!a || !s || !sourcesMade || !p || !dp || !fir || !bin || !air) {
            releaseState();
            return 1;
        }
        // Made after the check above because it reads the panner's band edges, which need a panner
        // that exists.
        Agc* c = nullptr;
        agc_create(&c, kFftSize, kBlock, config.sampleRate, inputs, config.outputs, kBands, panner->bandEdges.data(),
                   1);
        agc.reset(c);
        if (!c) {
            releaseState();
            return 1;
        }

        float azimuths[kVirtualSpeakerCount], elevations[kVirtualSpeakerCount];
        loadHrtfTable(binauralizer->hrtfLeft.data(), binauralizer->hrtfRight.data(), kBins, kVirtualSpeakerCount,
                      azimuths, elevations);
        // The loader wants plain row pointers; they stay valid because the gain table is not
        // resized while it is filled.
        std::vector<float*> rows;
        for (std::vector<float>& row : panner->gainTable) {
            rows.push_back(row.data());
        }
        loadPanningGains(rows.data(), static_cast<int>(rows.size()), kVlsDirectionCount);
        loadDiffuseFilters(convolver->filters.data(), kDiffuseFilterBins, diffuseChannels);
        // Needs the azimuths and elevations that loadHrtfTable has just written, so the diffuse
        // channels are assigned to the same loudspeaker directions the ear spectra belong to.
        diffuse_panner_set_directions(diffusePanner.get(), convolver->targetA.data(), diffuseChannels, azimuths,
                                      elevations);

        // Last, so that control changes only reach a source table whose stages are complete.
        observe(sources, *controls.input, *controls.inputSpatial);
        return 0;
    } catch (...) {
        releaseState();
        throw;
    }
}

// Returns 1 without touching the output while an input pointer is missing, otherwise 0 after one
// block of 512 frames.
int BinauralProcessor::processBlock()
{
    BinauralBuffers* w = sources.buffers.get();
    direction_table* d = sources.table.get();
    if (std::find(analysisStft->inputs.begin(), analysisStft->inputs.end(), nullptr) != analysisStft->inputs.end()) {
        return 1; // no input given yet
    }
    // Read once, so the whole block uses one set of gain, mute, mode and listener angles.
    const RendererControlValues values =
        RendererControlValues::read(*controls.output, *controls.listener, *controls.agc);
    const int mode = SpacProcessor::dspAgcMode(values.agcMode);
    const int32_t* bandEdges = panner->bandEdges.data();
    // The mode is set only when it differs from the one in force, not on every block.
    if (mode != agc->mode) {
        agc_set_mode(agc.get(), bandEdges, 1, mode);
    }
    const int inputs = config()->inputs;
    const float* effective = channel_gains_data(sources.channelGains.get());

    // Comes first because the gain control and the loudspeaker panner below read the rotated
    // angles.
    direction_table_rotate(d, values.yaw, values.pitch, values.roll, inputs, &w->listenerYaw);
    stft_analysis_process(analysisStft.get(), w->sourceSpectra.data(), inputs, values.mute, effective);
    // Fills the direct and diffuse gains per source that the gain control and both panners take.
    distance_gains(d->directness.data(), d->distance.data(), w->distanceModel.data(), w->directGains.data(),
                   w->diffuseGains.data(), diffuseChannels, inputs, effective);
    air_absorption_process(airAbsorption.get(), w->sourceSpectra.data(), d->distance.data(), w->distanceModel.data(),
                           inputs);
    // Has to run before both panners, as they apply agc->bandGain to the spectra.
    agc_process(agc.get(), w->sourceSpectra.data(), bandEdges, static_cast<float>(values.gain), outputScale,
                w->directGains.data(), w->diffuseGains.data(), d->rotatedAzimuth.data());
    vls_panner_process(panner.get(), w->sourceSpectra.data(), inputs, w->speakerSpectra.data(),
                       d->rotatedAzimuth.data(), d->rotatedElevation.data(), w->directGains.data(),
                       agc->bandGain.data());
    diffuse_panner_process(diffusePanner.get(), w->sourceSpectra.data(), inputs, w->diffuseSpectra.data(), d->x.data(),
                           d->y.data(), d->z.data(), w->diffuseGains.data(), agc->bandGain.data(), bandEdges, kBands);
    stft_synthesis_process(synthesisStft.get(), w->speakerSpectra.data(), w->speakerSignalPointers.data(),
                           renderChannels, w->diffuseSpectra.data(), w->diffuseSignalPointers.data(), diffuseChannels);
    // The binauralizer takes only the loudspeaker signals, so the diffuse signals reach the ears
    // through this call and it cannot move below the next one.
    fir_convolver_process(convolver.get(), w->speakerSignalPointers.data(), w->diffuseSignalPointers.data());
    binauralizer_process(binauralizer.get(), w->speakerSignalPointers.data(), w->left.data(), w->right.data());
    // Measures the finished ear signals, so what it learns can act from the next block on at the
    // earliest.
    if (mode != kAgcOff) {
        agc_analyse_output(agc.get(), w->left.data(), w->right.data(), kBlock);
    }
    // Both ears share outputs[0], which therefore needs room for 2 * 512 = 1024 samples.
    interleaveStereo(w->left.data(), w->right.data(), kBlock, outputs[0]);
    return 0;
}

void BinauralProcessor::registerTraces(TraceRegistry* registry)
{
    // The gain control and the source table traced below exist only after a successful allocate.
    if (!isInitialized() || !registry) {
        return;
    }
    agc_register_traces(agc.get(), registry);
    trace_register(registry, ".meta", 'M', openSourceTraces, {sources.table.get()}, config()->inputs);
}
