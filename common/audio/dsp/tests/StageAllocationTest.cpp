// Every DSP record's create function, with each of its allocations failing in turn: the caller gets
// no record (null, or std::bad_alloc for the stages that throw) and no block is left behind, seen
// through this program's own operator new and, in a sanitizer build, by LeakSanitizer at exit.

#include "CountedAllocations.h"

#include "ambisonics/ShBinauralDecoder.h"
#include "ambisonics/ShEncoder.h"
#include "ambisonics/ShRotator.h"
#include "binaural/AirAbsorption.h"
#include "binaural/BinauralBuffers.h"
#include "binaural/Binauralizer.h"
#include "binaural/DiffusePanner.h"
#include "binaural/VlsPanner.h"
#include "core/ChannelGains.h"
#include "core/DirectionTable.h"
#include "core/FftPlan.h"
#include "core/FirConvolver.h"
#include "core/MixedRadixFft.h"
#include "core/StftAnalysis.h"
#include "core/StftSynthesis.h"
#include "encoder/SpacDecoder.h"
#include "encoder/SpacEncoder.h"
#include "gain/Agc.h"
#include "gain/GainStage.h"
#include "layout/DirectionPanner.h"
#include "layout/GainEstimator.h"
#include "layout/LsAnalysis.h"
#include "layout/VbapRenderer.h"
#include "layout/VbapTable.h"
#include "lowcomplexity/LcAnalysisFilterbank.h"
#include "lowcomplexity/LcBandConfig.h"
#include "lowcomplexity/LcBandConstants.h"
#include "lowcomplexity/LcBinaural.h"
#include "lowcomplexity/LcDirections.h"
#include "lowcomplexity/LcFilterBank.h"
#include "lowcomplexity/LcHrtfModel.h"
#include "lowcomplexity/LcReverb.h"
#include "lowcomplexity/LcSpacSynth.h"
#include "lowcomplexity/LcSynthesisFilterbank.h"
#include "spac/DiffuseFilterSelector.h"
#include "spac/Downmix.h"
#include "spac/MicEq.h"
#include "spac/SpacAnalyser.h"
#include "spac/SpacBuffers.h"
#include "spac/SpacConfig.h"
#include "spac/SpacParamSmoother.h"
#include "spac/SpacSynth.h"
#include "spac/SpacTransportAnalysis.h"
#include "tables/DspTables.h"
#include "tables/VirtualSpeakerDirections.h"
#include "trace/TraceRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using CountedAllocations::sweepFailures;

// The hop length, half of the 1024-point transform that the STFT cases are created with.
constexpr int kBlock = 512;
// Turns degrees into radians: 90 * kDegrees is about 1.5708. Some create functions below are given
// radians and others plain degrees, so check which one a case uses before copying its angles.
constexpr float kDegrees = 3.14159265f / 180.0f;
// Five speaker azimuths in degrees, passed as they are to vbap_table_create and scaled to radians
// first for ls_analysis_create.
const float kFiveAzimuths[5] = {30.0f, -30.0f, 0.0f, 110.0f, -110.0f};
const float kFiveElevations[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
// The edges rise strictly, in steps of 1 at the bottom and a step of 165 at the top (347 to 512).
// The last one is half of the transform size 1024 that agc_create receives beside them.
const int kAgcBandEdges[32] = {1,  2,  3,  4,  5,  7,   9,   11,  13,  16,  19,  22,  26,  31,  36,  42,
                               49, 56, 65, 75, 87, 100, 115, 133, 152, 175, 201, 231, 264, 303, 347, 512};

// True when a record was made; frees it.
template <typename T, typename Free>
bool madeAndFreed(T* record, Free release)
{
    // Null is how a failed creation shows itself, so there is nothing to release and the answer is
    // false.
    if (!record) {
        return false;
    }
    // The record is released within the same call, so a successful run of a case ends with as many
    // blocks as it began with.
    release(record);
    return true;
}

// Makes a record with create(&record, args...), whatever create answers besides; true when it made
// one, which is freed.
template <typename T, typename Result, typename... Params, typename Free, typename... Args>
bool createdAndFreed(Result (*create)(T**, Params...), Free release, Args... args)
{
    // Starts as null, so a create function that gives up without touching its out pointer still
    // reads as having made no record.
    T* record = nullptr;
    // The answer of create is dropped and the pointer alone decides, which lets functions with
    // different result types share this helper. Params and Args are deduced separately, so a call
    // may pass an int literal where the function takes another arithmetic type. If create throws,
    // the exception passes straight through and nothing is released here.
    create(&record, args...);
    return madeAndFreed(record, release);
}

// The band layouts the sub-band stages are made from, built before any allocation fails.
struct BandConfigs
{
    // Each raw pointer goes to its unique_ptr as soon as create has filled it, so both configs
    // have an owner that frees them through the matching C function.
    BandConfigs()
    {
        std::vector<float> edges;
        for (int b = 0; b < 32; ++b) {
            // Spaces the 32 edges evenly on a logarithmic scale, each about 1.19 times the one
            // before: b = 0 gives 100 Hz and b = 31 gives 100 * 240 = 24000 Hz, half the 48000 Hz
            // sample rate.
            edges.push_back(100.0f * std::pow(240.0f, static_cast<float>(b) / 31.0f));
        }
        lc_band_config* raw = nullptr;
        lc_band_config_create(&raw, 2, kBlock, 32, edges.data(), 48000.0f);
        twoInputs.reset(raw);
        spac_config* spac = nullptr;
        // These are the same arguments as in the spac_config case below, where the creation itself
        // is put under test.
        spac_config_create(&spac, 32, 8, kVirtualSpeakerCount, 20, 1024, 0, 48000);
        eightMics.reset(spac);
    }
    struct BandDeleter
    {
        void operator()(lc_band_config* c) const { lc_band_config_free(c); }
    };
    struct SpacDeleter
    {
        void operator()(spac_config* c) const { spac_config_free(c); }
    };
    // Borrowed by the lc_analysis_filterbank, lc_synthesis_filterbank and lc_spac_synth cases.
    std::unique_ptr<lc_band_config, BandDeleter> twoInputs;
    // Borrowed by the downmix case.
    std::unique_ptr<spac_config, SpacDeleter> eightMics;
};

const BandConfigs& bandConfigs()
{
    // Built on the first call and kept until the process exits. That first call has to come while
    // allocations still succeed, since the configs' own blocks are taken then.
    static const BandConfigs configs;
    return configs;
}

std::vector<float> hrtfFrequencies()
{
    // Holds the bin frequencies of a 256-point transform at 48 kHz: 187.5 Hz apart, from 0 at i =
    // 0 to 24000 Hz at i = 128. The vector is filled inside the lc_hrtf_model case, so its block
    // counts among that case's allocations.
    std::vector<float> f(129);
    for (size_t i = 0; i < f.size(); ++i) {
        f[i] = static_cast<float>(i) * 48000.0f / 256.0f;
    }
    return f;
}

// One create function with fixed arguments. A case must be repeatable, because the sweep runs it
// again and again, so each one makes and frees its own record and shares just constants and the
// configs of bandConfigs().
struct StageCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    // Makes one record and frees it; true when a record was made, false when create left null.
    std::function<bool()> make;
    long step = 1; // every allocation fails in turn, or every step-th of a stage that makes thousands
};

const std::vector<StageCase>& stages()
{
    // A function-local static exists as soon as the suite below asks for its size or names,
    // whatever the order of static initialization. mixed_radix_fft_create returns its record
    // directly and so goes through madeAndFreed; the other cases use the out-pointer helper.
    static const std::vector<StageCase> cases = {
        {"fft", [] { return createdAndFreed(fft_create, fft_free, 1024, 1); }},
        {"mixed_radix_fft",
         [] { return madeAndFreed(mixed_radix_fft_create(2 * 3 * 5 * 7, 1), mixed_radix_fft_free); }},
        {"stft_analysis", [] { return createdAndFreed(stft_analysis_create, stft_analysis_free, 1024, kBlock, 8); }},
        {"stft_synthesis",
         [] {
             // The last two arguments are the channel counts of the two output sets, here the
             // virtual speakers and 8 more.
             return createdAndFreed(stft_synthesis_create, stft_synthesis_free, 1024, kBlock, kVirtualSpeakerCount, 8);
         }},
        {"fir_convolver",
         [] { return createdAndFreed(fir_convolver_create, fir_convolver_free, kBlock, 1024, 2, false); }},
        {"direction_table", [] { return createdAndFreed(direction_table_create, direction_table_free, 32); }},
        {"channel_gains", [] { return createdAndFreed(channel_gains_create, channel_gains_free, 4); }},
        {"binaural_buffers",
         [] {
             return createdAndFreed(binaural_buffers_create, binaural_buffers_free, 4, kVirtualSpeakerCount, 1024,
                                    kBlock, 12);
         }},
        {"air_absorption", [] { return createdAndFreed(air_absorption_create, air_absorption_free, 1024, 48000); }},
        {"diffuse_panner", [] { return createdAndFreed(diffuse_panner_create, diffuse_panner_free, 1024, 12); }},
        {"binauralizer",
         [] { return createdAndFreed(binauralizer_create, binauralizer_free, kVirtualSpeakerCount, 1024, kBlock); }},
        {"vls_panner",
         [] {
             return createdAndFreed(vls_panner_create, vls_panner_free, kVirtualSpeakerCount, 1024, 32, 15,
                                    kVlsDirectionCount);
         }},
        {"trace_registry", [] { return createdAndFreed(trace_registry_create, trace_registry_free); }},
        {"alignment_tables",
         [] { return createdAndFreed(alignment_tables_create, alignment_tables_free, 1.0f, kSpacEncoderHop); }},
        {"spac_encoder", [] { return createdAndFreed(spac_encoder_create, spac_encoder_free, 1); }},
        {"lc_hrtf_model",
         [] {
             // The vector stays in scope until the model has been created and freed, so the
             // pointer handed over is valid throughout.
             const std::vector<float> f = hrtfFrequencies();
             return createdAndFreed(lc_hrtf_model_create, lc_hrtf_model_free, static_cast<int>(f.size()), f.data());
         }},
        {"lc_band_config",
         [] {
             const float edges[4] = {500.0f, 2000.0f, 8000.0f, 24000.0f};
             return createdAndFreed(lc_band_config_create, lc_band_config_free, 2, kBlock, 4, edges, 48000.0f);
         }},
        {"lc_filterbank", [] { return createdAndFreed(lc_filterbank_create, lc_filterbank_free, 128, 2, 2, 0, 1); }},
        {"lc_analysis_filterbank",
         [] {
             // The band config comes ready made, so the sweep fails the filterbank's own
             // allocations and not those of the config.
             return createdAndFreed(lc_analysis_filterbank_create, lc_analysis_filterbank_free,
                                    bandConfigs().twoInputs.get(), 1);
         }},
        {"lc_synthesis_filterbank",
         [] {
             return createdAndFreed(lc_synthesis_filterbank_create, lc_synthesis_filterbank_free,
                                    bandConfigs().twoInputs.get());
         }},
        {"lc_spac_synth",
         [] {
             return createdAndFreed(lc_spac_synth_create, lc_spac_synth_free, bandConfigs().twoInputs.get(), nullptr);
         }},
        {"lc_directions",
         [] {
             // Four horizontal directions 90 degrees apart, in radians.
             const float az[4] = {0.0f, 90.0f * kDegrees, 180.0f * kDegrees, -90.0f * kDegrees};
             const float el[4] = {0.0f, 0.0f, 0.0f, 0.0f};
             return createdAndFreed(lc_directions_create, lc_directions_free, 4, az, el, 0);
         }},
        {"lc_reverb",
         [] {
             return createdAndFreed(lc_reverb_create, lc_reverb_free, 48000, kLcCriticalBands, kLcCriticalBandHz,
                                    kLcReverbTimesFull, kLcDiffuseEq, 1, 2, kBlock, kLcBinauralPreDelayMs, 1);
         }},
        {"lc_binaural", [] { return createdAndFreed(lc_binaural_create, lc_binaural_free, 48000, kBlock, 2); }, 7},
        {"spac_config",
         [] {
             return createdAndFreed(spac_config_create, spac_config_free, 32, 8, kVirtualSpeakerCount, 20, 1024, 0,
                                    48000);
         }},
        {"spac_buffers",
         [] {
             return createdAndFreed(spac_buffers_create, spac_buffers_free, 8, kVirtualSpeakerCount, 1024, kBlock, 8,
                                    32);
         }},
        {"downmix",
         [] { return createdAndFreed(downmix_create, downmix_free, bandConfigs().eightMics.get(), 32, 8, 0, 6); }},
        {"spac_analyser",
         [] { return createdAndFreed(spac_analyser_create, spac_analyser_free, 8, 32, 513, 13, 28, 0, 4); }},
        {"spac_transport_analysis",
         [] {
             // 513 is the bin count of a 1024-point real transform, 1024 / 2 + 1.
             return createdAndFreed(spac_transport_analysis_create, spac_transport_analysis_free, 8, 32, 513, 13, 28);
         }},
        {"diffuse_filter_selector",
         [] { return createdAndFreed(diffuse_filter_selector_create, diffuse_filter_selector_free, 4, 9, 0); }},
        {"mic_eq", [] { return createdAndFreed(mic_eq_create, mic_eq_free, 8, kBlock); }},
        {"spac_synth",
         [] {
             return createdAndFreed(spac_synth_create, spac_synth_free, kVirtualSpeakerCount, 8, 8, 32, 15, 513, 1, 1,
                                    0);
         }},
        {"spac_param_smoother",
         [] { return createdAndFreed(spac_param_smoother_create, spac_param_smoother_free, 32, 0); }},
        {"ls_analysis",
         [] {
             // The radians are kept in stack arrays, so converting them adds no allocation to the
             // ones being failed.
             float az[5];
             float el[5];
             for (int i = 0; i < 5; ++i) {
                 az[i] = kFiveAzimuths[i] * kDegrees;
                 el[i] = kFiveElevations[i] * kDegrees;
             }
             return createdAndFreed(ls_analysis_create, ls_analysis_free, 5, az, el, kBlock);
         }},
        {"direction_panner",
         [] {
             // The eight corners of a cube, four below and four above the horizon, in plain
             // degrees: a corner's elevation is atan(1 / sqrt(2)), about 35.26.
             const float az[8] = {0, 90, 180, -90, 0, 90, 180, -90};
             const float el[8] = {-35.26f, -35.26f, -35.26f, -35.26f, 35.26f, 35.26f, 35.26f, 35.26f};
             return createdAndFreed(direction_panner_create, direction_panner_free, az, el, 8);
         }},
        {"vbap_renderer", [] { return createdAndFreed(vbap_renderer_create, vbap_renderer_free, 3, 5, 5, kBlock); }},
        {"vbap_table",
         [] { return createdAndFreed(vbap_table_create, vbap_table_free, kFiveAzimuths, kFiveElevations, 5, 1); }},
        {"gain_estimator", [] { return createdAndFreed(gain_estimator_create, gain_estimator_free, 256, 2, 1); }},
        {"agc", [] { return createdAndFreed(agc_create, agc_free, 1024, kBlock, 48000, 4, 2, 32, kAgcBandEdges, 1); }},
        {"gain_stage", [] { return createdAndFreed(gain_stage_create, gain_stage_free, 48000, 2); }},
        {"sh_encoder",
         [] {
             const float az[2] = {0.0f, 90.0f * kDegrees};
             const float el[2] = {0.0f, 0.0f};
             return createdAndFreed(sh_encoder_create, sh_encoder_free, 2, 1, kBlock, az, el);
         }},
        {"sh_rotator", [] { return createdAndFreed(sh_rotator_create, sh_rotator_free, 1, kBlock); }},
        {"sh_binaural_decoder",
         [] { return createdAndFreed(sh_binaural_decoder_create, sh_binaural_decoder_free, 1, kBlock); }},
    };
    return cases;
}

// The parameter is an index into stages(), which both the test body and the name generator look
// up.
class StageAllocation : public testing::TestWithParam<size_t>
{
};

TEST_P(StageAllocation, AFailedAllocationAnywhereInCreateLeavesNoRecordAndNothingBehind)
{
    const StageCase& stage = stages()[GetParam()];
    // Builds the shared configs up front. If a case first reached them during the sweep, their
    // allocations would be failed as if they were its own, and their blocks would still be held
    // after the record was freed.
    bandConfigs();
    // A first record fills whatever the stage keeps for the whole process, which a later one reuses.
    ASSERT_TRUE(stage.make()) << stage.name;
    // The case's step thins the sweep: with the default of 1 each allocation is failed in turn,
    // with the 7 of lc_binaural every seventh.
    const long made = sweepFailures(stage.make, stage.name, true, stage.step);
    // Guards against an empty pass: with no allocation to fail, the sweep would have shown nothing
    // about the create function.
    EXPECT_GT(made, 0) << stage.name << " allocated nothing to fail";
}

// Range excludes its end, so the indices run from 0 to size - 1, and a case added to stages() is
// picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Stages, StageAllocation, testing::Range<size_t>(0, stages().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(stages()[info.param].name);
                         });

} // namespace
