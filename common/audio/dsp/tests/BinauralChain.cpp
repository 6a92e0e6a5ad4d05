/*
 * Builds a chain of binaural rendering stages once, then pushes sound through it one block at a
 * time. The constructor makes each stage with its create function, passes it to an owning pointer
 * and loads the tables it needs. In process the sources become spectra, are shaped in place,
 * spread over virtual speaker and diffuse spectra, returned to the time domain and folded down to
 * two ears. Stages exchange data through the shared buffers and the direction table, so each call
 * depends on the ones before it.
 */
#include "BinauralChain.h"

#include "binaural/DistanceGains.h"
#include "tables/DspTables.h"

#include <algorithm>

BinauralChain::BinauralChain(int sources, int mode)
    : sourceCount(sources)
    , agcMode(mode)
{
    // The create functions hand back their object through a raw pointer, which the owning member
    // takes over at once with reset; the same pattern repeats for every stage below.
    direction_table* table = nullptr;
    direction_table_create(&table, sources);
    directionTable.reset(table);
    BinauralBuffers* buffers = nullptr;
    // The 1024, kBlock, kVirtualSpeakerCount and 12 given here return in the stages below, which
    // read and write these buffers, so a change to one has to be made in all of them.
    binaural_buffers_create(&buffers, sources, kVirtualSpeakerCount, 1024, kBlock, 12);
    work.reset(buffers);
    ChannelGains* channel = nullptr;
    channel_gains_create(&channel, sources);
    gains.reset(channel);
    StftAnalysis* a = nullptr;
    stft_analysis_create(&a, 1024, kBlock, sources);
    analysis.reset(a);
    StftSynthesis* s = nullptr;
    stft_synthesis_create(&s, 1024, kBlock, kVirtualSpeakerCount, 12);
    synthesis.reset(s);
    AirAbsorption* absorption = nullptr;
    air_absorption_create(&absorption, 1024, 48000);
    air.reset(absorption);
    Agc* control = nullptr;
    agc_create(&control, 1024, kBlock, 48000, sources, 2, 32, vls_panner_band_edges(), 1);
    agc.reset(control);
    // Mode 3 leaves the gain control as created, and process then skips the output analysis too.
    if (mode != 3) {
        agc_set_mode(agc.get(), vls_panner_band_edges(), 1, mode);
    }
    VlsPanner* panner = nullptr;
    vls_panner_create(&panner, kVirtualSpeakerCount, 1024, 32, 15, kVlsDirectionCount);
    vlsPanner.reset(panner);
    dsp_tables_load_panning_gains(vlsPanner.get());
    FirConvolver* fir = nullptr;
    fir_convolver_create(&fir, kBlock, 4096, 12, true);
    convolver.reset(fir);
    dsp_tables_load_diffuse_filters(convolver.get());
    DiffusePanner* diffuse = nullptr;
    diffuse_panner_create(&diffuse, 1024, 12);
    diffusePanner.reset(diffuse);
    float azimuths[kVirtualSpeakerCount], elevations[kVirtualSpeakerCount];
    dsp_tables_virtual_speaker_radians(azimuths, elevations);
    // Reads targetA out of the convolver, so the convolver has to be created and its diffuse
    // filters loaded before this point.
    diffuse_panner_set_directions(diffusePanner.get(), convolver->targetA.data(), 12, azimuths, elevations);
    Binauralizer* b = nullptr;
    binauralizer_create(&b, kVirtualSpeakerCount, 1024, kBlock);
    binauralizer.reset(b);
    dsp_tables_load_hrtf(binauralizer.get());
}

void BinauralChain::process(const float* const* inputs, double yaw, double pitch, double roll, float outputGain,
                            float* left, float* right)
{
    BinauralBuffers* w = work.get();
    direction_table* d = directionTable.get();
    direction_table_rotate(d, yaw, pitch, roll, sourceCount, &w->listenerYaw);
    for (int i = 0; i < sourceCount; ++i) {
        // Only the pointer is stored, so each input must stay valid until the analysis below has
        // read it.
        analysis->inputs[static_cast<size_t>(i)] = inputs[i];
    }
    // The same per-channel gains go to the analysis and to the distance gains.
    const float* effective = channel_gains_data(gains.get());
    stft_analysis_process(analysis.get(), w->sourceSpectra.data(), sourceCount, false, effective);
    distance_gains(d->directness.data(), d->distance.data(), w->distanceModel.data(), w->directGains.data(),
                   w->diffuseGains.data(), w->diffuseCount, sourceCount, effective);
    air_absorption_process(air.get(), w->sourceSpectra.data(), d->distance.data(), w->distanceModel.data(),
                           sourceCount);
    // Runs in every mode, because both panners below read the bandGain it leaves in the gain
    // control.
    agc_process(agc.get(), w->sourceSpectra.data(), vls_panner_band_edges(), outputGain, 0.5f, w->directGains.data(),
                w->diffuseGains.data(), d->rotatedAzimuth.data());
    vls_panner_process(vlsPanner.get(), w->sourceSpectra.data(), sourceCount, w->speakerSpectra.data(),
                       d->rotatedAzimuth.data(), d->rotatedElevation.data(), w->directGains.data(),
                       agc->bandGain.data());
    diffuse_panner_process(diffusePanner.get(), w->sourceSpectra.data(), sourceCount, w->diffuseSpectra.data(),
                           d->x.data(), d->y.data(), d->z.data(), w->diffuseGains.data(), agc->bandGain.data(),
                           vls_panner_band_edges(), 32);
    stft_synthesis_process(synthesis.get(), w->speakerSpectra.data(), w->speakerSignalPointers.data(), w->speakerCount,
                           w->diffuseSpectra.data(), w->diffuseSignalPointers.data(), w->diffuseCount);
    // The binauraliser takes only the speaker signals, so the diffuse signals must pass through
    // the convolver first to be heard.
    fir_convolver_process(convolver.get(), w->speakerSignalPointers.data(), w->diffuseSignalPointers.data());
    binauralizer_process(binauralizer.get(), w->speakerSignalPointers.data(), w->left.data(), w->right.data());
    if (agcMode != 3) {
        // Comes after this block's gains were applied, so what it measures can affect later blocks
        // only.
        agc_analyse_output(agc.get(), w->left.data(), w->right.data(), kBlock);
    }
    std::copy(w->left.begin(), w->left.end(), left);
    std::copy(w->right.begin(), w->right.end(), right);
}
