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

constexpr int kBlock = 512;
constexpr float kDegrees = 3.14159265f / 180.0f;
const float kFiveAzimuths[5] = {30.0f, -30.0f, 0.0f, 110.0f, -110.0f};
const float kFiveElevations[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
const int kAgcBandEdges[32] = {1,  2,  3,  4,  5,  7,   9,   11,  13,  16,  19,  22,  26,  31,  36,  42,
                               49, 56, 65, 75, 87, 100, 115, 133, 152, 175, 201, 231, 264, 303, 347, 512};

// True when a record was made; frees it.
template <typename T, typename Free>
bool madeAndFreed(T* record, Free release)
{
    if (!record) {
        return false;
    }
    release(record);
    return true;
}

// The band layouts the sub-band stages are made from, built before any allocation fails.
struct BandConfigs
{
    BandConfigs()
    {
        std::vector<float> edges;
        for (int b = 0; b < 32; ++b) {
            edges.push_back(100.0f * std::pow(240.0f, static_cast<float>(b) / 31.0f));
        }
        lc_band_config* raw = nullptr;
        lc_band_config_create(&raw, 2, kBlock, 32, edges.data(), 48000.0f);
        twoInputs.reset(raw);
        spac_config* spac = nullptr;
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
    std::unique_ptr<lc_band_config, BandDeleter> twoInputs;
    std::unique_ptr<spac_config, SpacDeleter> eightMics;
};

const BandConfigs& bandConfigs()
{
    static const BandConfigs configs;
    return configs;
}

std::vector<float> hrtfFrequencies()
{
    std::vector<float> f(129);
    for (size_t i = 0; i < f.size(); ++i) {
        f[i] = static_cast<float>(i) * 48000.0f / 256.0f;
    }
    return f;
}

struct StageCase
{
    const char* name;
    std::function<bool()> make;
    long step = 1; // every allocation fails in turn, or every step-th of a stage that makes thousands
};

const std::vector<StageCase>& stages()
{
    static const std::vector<StageCase> cases = {
        {"fft",
         [] {
             fft_plan* p = nullptr;
             fft_create(&p, 1024, 1);
             return madeAndFreed(p, fft_free);
         }},
        {"mixed_radix_fft",
         [] { return madeAndFreed(mixed_radix_fft_create(2 * 3 * 5 * 7, 1), mixed_radix_fft_free); }},
        {"stft_analysis",
         [] {
             StftAnalysis* p = nullptr;
             stft_analysis_create(&p, 1024, kBlock, 8);
             return madeAndFreed(p, stft_analysis_free);
         }},
        {"stft_synthesis",
         [] {
             StftSynthesis* p = nullptr;
             stft_synthesis_create(&p, 1024, kBlock, kVirtualSpeakerCount, 8);
             return madeAndFreed(p, stft_synthesis_free);
         }},
        {"fir_convolver",
         [] {
             FirConvolver* p = nullptr;
             fir_convolver_create(&p, kBlock, 1024, 2, false);
             return madeAndFreed(p, fir_convolver_free);
         }},
        {"direction_table",
         [] {
             direction_table* p = nullptr;
             direction_table_create(&p, 32);
             return madeAndFreed(p, direction_table_free);
         }},
        {"channel_gains",
         [] {
             ChannelGains* p = nullptr;
             channel_gains_create(&p, 4);
             return madeAndFreed(p, channel_gains_free);
         }},
        {"binaural_buffers",
         [] {
             BinauralBuffers* p = nullptr;
             binaural_buffers_create(&p, 4, kVirtualSpeakerCount, 1024, kBlock, 12);
             return madeAndFreed(p, binaural_buffers_free);
         }},
        {"air_absorption",
         [] {
             AirAbsorption* p = nullptr;
             air_absorption_create(&p, 1024, 48000);
             return madeAndFreed(p, air_absorption_free);
         }},
        {"diffuse_panner",
         [] {
             DiffusePanner* p = nullptr;
             diffuse_panner_create(&p, 1024, 12);
             return madeAndFreed(p, diffuse_panner_free);
         }},
        {"binauralizer",
         [] {
             Binauralizer* p = nullptr;
             binauralizer_create(&p, kVirtualSpeakerCount, 1024, kBlock);
             return madeAndFreed(p, binauralizer_free);
         }},
        {"vls_panner",
         [] {
             VlsPanner* p = nullptr;
             vls_panner_create(&p, kVirtualSpeakerCount, 1024, 32, 15, kVlsDirectionCount);
             return madeAndFreed(p, vls_panner_free);
         }},
        {"trace_registry",
         [] {
             TraceRegistry* p = nullptr;
             trace_registry_create(&p);
             return madeAndFreed(p, trace_registry_free);
         }},
        {"alignment_tables",
         [] {
             spac_alignment_tables* p = nullptr;
             alignment_tables_create(&p, 1.0f, kSpacEncoderHop);
             return madeAndFreed(p, alignment_tables_free);
         }},
        {"spac_encoder",
         [] {
             spac_encoder* p = nullptr;
             spac_encoder_create(&p, 1);
             return madeAndFreed(p, spac_encoder_free);
         }},
        {"lc_hrtf_model",
         [] {
             const std::vector<float> f = hrtfFrequencies();
             lc_hrtf_model* p = nullptr;
             lc_hrtf_model_create(&p, static_cast<int>(f.size()), f.data());
             return madeAndFreed(p, lc_hrtf_model_free);
         }},
        {"lc_band_config",
         [] {
             const float edges[4] = {500.0f, 2000.0f, 8000.0f, 24000.0f};
             lc_band_config* p = nullptr;
             lc_band_config_create(&p, 2, kBlock, 4, edges, 48000.0f);
             return madeAndFreed(p, lc_band_config_free);
         }},
        {"lc_filterbank",
         [] {
             lc_filterbank* p = nullptr;
             lc_filterbank_create(&p, 128, 2, 2, 0, 1);
             return madeAndFreed(p, lc_filterbank_free);
         }},
        {"lc_analysis_filterbank",
         [] {
             lc_analysis_filterbank* p = nullptr;
             lc_analysis_filterbank_create(&p, bandConfigs().twoInputs.get(), 1);
             return madeAndFreed(p, lc_analysis_filterbank_free);
         }},
        {"lc_synthesis_filterbank",
         [] {
             lc_synthesis_filterbank* p = nullptr;
             lc_synthesis_filterbank_create(&p, bandConfigs().twoInputs.get());
             return madeAndFreed(p, lc_synthesis_filterbank_free);
         }},
        {"lc_spac_synth",
         [] {
             lc_spac_synth* p = nullptr;
             lc_spac_synth_create(&p, bandConfigs().twoInputs.get(), nullptr);
             return madeAndFreed(p, lc_spac_synth_free);
         }},
        {"lc_directions",
         [] {
             const float az[4] = {0.0f, 90.0f * kDegrees, 180.0f * kDegrees, -90.0f * kDegrees};
             const float el[4] = {0.0f, 0.0f, 0.0f, 0.0f};
             lc_directions* p = nullptr;
             lc_directions_create(&p, 4, az, el, 0);
             return madeAndFreed(p, lc_directions_free);
         }},
        {"lc_reverb",
         [] {
             lc_reverb* p = nullptr;
             lc_reverb_create(&p, 48000, kLcCriticalBands, kLcCriticalBandHz, kLcReverbTimesFull, kLcDiffuseEq, 1, 2,
                              kBlock, kLcBinauralPreDelayMs, 1);
             return madeAndFreed(p, lc_reverb_free);
         }},
        {"lc_binaural",
         [] {
             LcBinaural* p = nullptr;
             lc_binaural_create(&p, 48000, kBlock, 2);
             return madeAndFreed(p, lc_binaural_free);
         },
         7},
        {"spac_config",
         [] {
             spac_config* p = nullptr;
             spac_config_create(&p, 32, 8, kVirtualSpeakerCount, 20, 1024, 0, 48000);
             return madeAndFreed(p, spac_config_free);
         }},
        {"spac_buffers",
         [] {
             spac_buffers* p = nullptr;
             spac_buffers_create(&p, 8, kVirtualSpeakerCount, 1024, kBlock, 8, 32);
             return madeAndFreed(p, spac_buffers_free);
         }},
        {"downmix",
         [] {
             downmix* p = nullptr;
             downmix_create(&p, bandConfigs().eightMics.get(), 32, 8, 0, 6);
             return madeAndFreed(p, downmix_free);
         }},
        {"spac_analyser",
         [] {
             spac_analyser* p = nullptr;
             spac_analyser_create(&p, 8, 32, 513, 13, 28, 0, 4);
             return madeAndFreed(p, spac_analyser_free);
         }},
        {"spac_transport_analysis",
         [] {
             spac_analyser* p = nullptr;
             spac_transport_analysis_create(&p, 8, 32, 513, 13, 28);
             return madeAndFreed(p, spac_transport_analysis_free);
         }},
        {"diffuse_filter_selector",
         [] {
             diffuse_filter_selector* p = nullptr;
             diffuse_filter_selector_create(&p, 4, 9, 0);
             return madeAndFreed(p, diffuse_filter_selector_free);
         }},
        {"mic_eq",
         [] {
             mic_eq* p = nullptr;
             mic_eq_create(&p, 8, kBlock);
             return madeAndFreed(p, mic_eq_free);
         }},
        {"spac_synth",
         [] {
             spac_synth* p = nullptr;
             spac_synth_create(&p, kVirtualSpeakerCount, 8, 8, 32, 15, 513, 1, 1, 0);
             return madeAndFreed(p, spac_synth_free);
         }},
        {"spac_param_smoother",
         [] {
             spac_param_smoother* p = nullptr;
             spac_param_smoother_create(&p, 32, 0);
             return madeAndFreed(p, spac_param_smoother_free);
         }},
        {"ls_analysis",
         [] {
             float az[5];
             float el[5];
             for (int i = 0; i < 5; ++i) {
                 az[i] = kFiveAzimuths[i] * kDegrees;
                 el[i] = kFiveElevations[i] * kDegrees;
             }
             ls_analysis* p = nullptr;
             ls_analysis_create(&p, 5, az, el, kBlock);
             return madeAndFreed(p, ls_analysis_free);
         }},
        {"direction_panner",
         [] {
             const float az[8] = {0, 90, 180, -90, 0, 90, 180, -90};
             const float el[8] = {-35.26f, -35.26f, -35.26f, -35.26f, 35.26f, 35.26f, 35.26f, 35.26f};
             direction_panner* p = nullptr;
             direction_panner_create(&p, az, el, 8);
             return madeAndFreed(p, direction_panner_free);
         }},
        {"vbap_renderer",
         [] {
             vbap_renderer* p = nullptr;
             vbap_renderer_create(&p, 3, 5, 5, kBlock);
             return madeAndFreed(p, vbap_renderer_free);
         }},
        {"vbap_table",
         [] {
             vbap_table* p = nullptr;
             vbap_table_create(&p, kFiveAzimuths, kFiveElevations, 5, 1);
             return madeAndFreed(p, vbap_table_free);
         }},
        {"gain_estimator",
         [] {
             gain_estimator* p = nullptr;
             gain_estimator_create(&p, 256, 2, 1);
             return madeAndFreed(p, gain_estimator_free);
         }},
        {"agc",
         [] {
             Agc* p = nullptr;
             agc_create(&p, 1024, kBlock, 48000, 4, 2, 32, kAgcBandEdges, 1);
             return madeAndFreed(p, agc_free);
         }},
        {"gain_stage",
         [] {
             GainStage* p = nullptr;
             gain_stage_create(&p, 48000, 2);
             return madeAndFreed(p, gain_stage_free);
         }},
        {"sh_encoder",
         [] {
             const float az[2] = {0.0f, 90.0f * kDegrees};
             const float el[2] = {0.0f, 0.0f};
             sh_encoder* p = nullptr;
             sh_encoder_create(&p, 2, 1, kBlock, az, el);
             return madeAndFreed(p, sh_encoder_free);
         }},
        {"sh_rotator",
         [] {
             sh_rotator* p = nullptr;
             sh_rotator_create(&p, 1, kBlock);
             return madeAndFreed(p, sh_rotator_free);
         }},
        {"sh_binaural_decoder",
         [] {
             sh_binaural_decoder* p = nullptr;
             sh_binaural_decoder_create(&p, 1, kBlock);
             return madeAndFreed(p, sh_binaural_decoder_free);
         }},
    };
    return cases;
}

class StageAllocation : public testing::TestWithParam<size_t>
{
};

TEST_P(StageAllocation, AFailedAllocationAnywhereInCreateLeavesNoRecordAndNothingBehind)
{
    const StageCase& stage = stages()[GetParam()];
    bandConfigs();
    // A first record fills whatever the stage keeps for the whole process, which a later one reuses.
    ASSERT_TRUE(stage.make()) << stage.name;
    const long made = sweepFailures(stage.make, stage.name, true, stage.step);
    EXPECT_GT(made, 0) << stage.name << " allocated nothing to fail";
}

INSTANTIATE_TEST_SUITE_P(Stages, StageAllocation, testing::Range<size_t>(0, stages().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(stages()[info.param].name);
                         });

} // namespace
