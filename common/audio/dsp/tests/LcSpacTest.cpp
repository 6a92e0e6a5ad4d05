/*
 * Runs the low-complexity binaural chain on generated noise and checks both the values left in its
 * structures and the sound that comes out. The band configuration comes first, because the
 * analysis filterbank, the mixing stage and the synthesis filterbank are created from it and are
 * handed it again with each block. The analysis keeps a ring of slots between calls, so blocks
 * must be fed in order, and a result appears some blocks after its input. The helper functions
 * serve tests of one stage, while SpacPath joins the stages for tests that need matrices or
 * output.
 */
#include "core/DirectionTable.h"
#include "lowcomplexity/LcAnalysisFilterbank.h"
#include "lowcomplexity/LcBandConfig.h"
#include "lowcomplexity/LcDirections.h"
#include "lowcomplexity/LcSpacSynth.h"
#include "lowcomplexity/LcSynthesisFilterbank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kPi = 3.1415927f;

// The free function is part of the type, so the deleter holds no state. unique_ptr calls it only
// for a non-null pointer, so an object whose creation was refused needs no extra check.
template <typename T, void (*Free)(T*)>
struct Deleter
{
    void operator()(T* p) const { Free(p); }
};
using ConfigPtr = std::unique_ptr<lc_band_config, Deleter<lc_band_config, lc_band_config_free>>;
using AnalysisPtr =
    std::unique_ptr<lc_analysis_filterbank, Deleter<lc_analysis_filterbank, lc_analysis_filterbank_free>>;
using DirectionsPtr = std::unique_ptr<lc_directions, Deleter<lc_directions, lc_directions_free>>;
using SynthPtr = std::unique_ptr<lc_spac_synth, Deleter<lc_spac_synth, lc_spac_synth_free>>;
using SynthesisPtr =
    std::unique_ptr<lc_synthesis_filterbank, Deleter<lc_synthesis_filterbank, lc_synthesis_filterbank_free>>;

// 32 upper band edges of a SPAC analysis at 48 kHz.
std::vector<float> upperEdges()
{
    std::vector<float> edges;
    for (int b = 0; b < 32; ++b) {
        // Geometric spacing from 100 Hz at b = 0 to 24000 Hz at b = 31, each edge about 19 percent
        // above the one before. The last edge is half the sampling rate, so the topmost bin still
        // falls into a band.
        edges.push_back(100.0f * std::pow(240.0f, static_cast<float>(b) / 31.0f));
    }
    return edges;
}

ConfigPtr makeConfig(int inputs, int blockSize)
{
    const std::vector<float> edges = upperEdges();
    // Starts as null so that a refused creation yields an empty ConfigPtr, which is what the block
    // size test looks for.
    lc_band_config* c = nullptr;
    lc_band_config_create(&c, inputs, blockSize, 32, edges.data(), 48000.0f);
    return ConfigPtr(c);
}

AnalysisPtr makeAnalysis(const lc_band_config* config)
{
    lc_analysis_filterbank* a = nullptr;
    lc_analysis_filterbank_create(&a, config, 1);
    return AnalysisPtr(a);
}

// Gives all bands the same direction on the horizon and the same directness, so a test can read
// back any band and know what to expect.
DirectionTablePtr parameters(int bands, float azimuth, float ratio)
{
    direction_table* t = nullptr;
    direction_table_create(&t, bands);
    for (int b = 0; b < bands; ++b) {
        t->azimuth[static_cast<size_t>(b)] = azimuth;
        t->elevation[static_cast<size_t>(b)] = 0.0f;
        t->directness[static_cast<size_t>(b)] = ratio;
    }
    return DirectionTablePtr(t);
}

// The state is passed by reference and runs on, so channels and successive blocks differ, while a
// fixed start value makes a test repeatable.
std::vector<std::vector<float>> noiseBlock(int channels, int samples, uint32_t& state, float scale = 1.0f)
{
    std::vector<std::vector<float>> x(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(samples)));
    for (auto& channel : x) {
        for (float& v : channel) {
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits of the state fit a float exactly. They give 0 to just under 2
            // after the division, so samples lie from -scale up to just below +scale.
            v = scale * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        }
    }
    return x;
}

// The block is not const because the filterbank may write to it: infinite and NaN samples are
// replaced in place.
void analyse(lc_analysis_filterbank* a, const lc_band_config* c, std::vector<std::vector<float>>& block,
             const direction_table* p, const int* pair)
{
    std::vector<float*> inputs;
    for (auto& channel : block) {
        inputs.push_back(channel.data());
    }
    lc_analysis_filterbank_process(a, c, inputs.data(), p, pair);
}

TEST(LcBandConfig, RefusesBlockSizesThatAreNotMultiplesOf128)
{
    EXPECT_FALSE(makeConfig(2, 500));
    EXPECT_FALSE(makeConfig(2, 0));
    ConfigPtr c = makeConfig(2, 512);
    ASSERT_TRUE(c);
    // 512 samples are four hops of 128. The bin centres below follow two spacings: bins 1 to 8 are
    // 93.75 Hz apart, and from bin 9 on the step is 187.5 Hz, so bin 132 lies at 937.5 + 123 *
    // 187.5 = 24000 Hz.
    EXPECT_EQ(c->subBlocks, 4);
    EXPECT_NEAR(c->binCentre[1], 140.625f, 1e-3f);
    EXPECT_NEAR(c->binCentre[8], 796.875f, 1e-3f);
    EXPECT_NEAR(c->binCentre[9], 937.5f, 1e-3f);
    EXPECT_NEAR(c->binCentre[132], 24000.0f, 1e-2f);
    // Band ends are inclusive, and the bands must cover bins 0 to 132 without gap or overlap. The
    // rule in the loop also holds for an empty band, whose end is one below its start.
    EXPECT_EQ(c->start[0], 0);
    EXPECT_EQ(c->end[31], 132);
    for (int b = 1; b < 32; ++b) {
        EXPECT_EQ(c->start[static_cast<size_t>(b)], c->end[static_cast<size_t>(b - 1)] + 1);
    }
}

TEST(LcBandConfig, TwoEdgesBetweenTheSameBinCentresMakeAnEmptyBand)
{
    std::vector<float> edges = upperEdges();
    edges[0] = 150.0f; // bin 1 (140.6 Hz) is the last below both
    edges[1] = 160.0f;
    lc_band_config* raw = nullptr;
    lc_band_config_create(&raw, 2, 512, 32, edges.data(), 48000.0f);
    ConfigPtr c(raw);
    EXPECT_EQ(c->end[0], 1);
    // The next bin centre, 234.375 Hz, is above both edges, so no bin is left for band 1 and its
    // inclusive end falls below its start.
    EXPECT_LT(c->end[1], c->start[1]);
}

struct RingCase
{
    int blockSize;
    int slots;
    int lead;
    int lag;
};

class LcAnalysisRing : public ::testing::TestWithParam<RingCase>
{
};

TEST_P(LcAnalysisRing, ParametersLeadAndOutputLagsByHalfTheWindow)
{
    const RingCase rc = GetParam();
    ConfigPtr c = makeConfig(2, rc.blockSize);
    AnalysisPtr a = makeAnalysis(c.get());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->slotCount, rc.slots);
    EXPECT_EQ(a->lead, rc.lead);
    uint32_t state = 1;
    const int pair[2] = {0, 1};
    for (int block = 0; block < 3 * rc.slots; ++block) {
        auto x = noiseBlock(2, rc.blockSize, state);
        // Read before the call, since processing moves writeSlot on to the next slot.
        const int written = a->writeSlot;
        // The azimuth carries the block number, so a table found in a slot tells which block it
        // came with. This table is freed at the end of the pass, but its value is looked for lead
        // blocks later.
        auto p = parameters(32, 0.01f * static_cast<float>(block), 0.5f);
        analyse(a.get(), c.get(), x, p.get(), pair);
        // The newest slot was written just now, the output slot is lag blocks older.
        EXPECT_EQ((written - a->outputSlot + rc.slots) % rc.slots, rc.lag);
        // The first lead blocks have no parameters from an earlier call to compare with. With a
        // lead of 2, block 5 must find the azimuth 0.03 of block 3.
        if (block >= rc.lead) {
            // The parameters in the slot of this block's spectra arrived lead blocks earlier.
            EXPECT_FLOAT_EQ(a->slots[static_cast<size_t>(written)].tables[0]->azimuth[5],
                            0.01f * static_cast<float>(block - rc.lead));
        }
    }
}

// Both rows describe the same spans in samples: a ring of 10 * 512 = 5 * 1024 = 5120, a lead of
// 1024 and a lag of 2048.
INSTANTIATE_TEST_SUITE_P(BlockSizes, LcAnalysisRing,
                         ::testing::Values(RingCase{512, 10, 2, 4}, RingCase{1024, 5, 1, 2}));

TEST(LcAnalysis, PairChangeSweepsUpwardsOver528HopsAndALaterRequestWaits)
{
    ConfigPtr c = makeConfig(3, 512);
    AnalysisPtr a = makeAnalysis(c.get());
    auto p = parameters(32, 0.0f, 1.0f);
    uint32_t state = 2;
    const int toNew[2] = {2, 1};
    const int other[2] = {1, 0};
    int blocks = 0;
    // fadeBin is 0 before the first request as well as after the fade, so the first pass is let in
    // separately. The limit of 200 turns a fade that does not end into a failed count instead of
    // an endless loop.
    for (; blocks < 200 && (blocks == 0 || a->fadeBin != 0); ++blocks) {
        auto x = noiseBlock(3, 512, state);
        std::fill(x[2].begin(), x[2].end(), 0.0f); // the new left channel is silent
        analyse(a.get(), c.get(), x, p.get(), blocks < 66 ? toNew : other);
        // writeSlot already points to the next slot here. Adding 9 modulo 10 steps back to the one
        // just filled, for example from 0 to 9.
        if (blocks == 66) {
            // Half way: the low bins come from the silent channel, the high ones still from channel 0.
            const lc_analysis_slot& slot = a->slots[static_cast<size_t>((a->writeSlot + 9) % 10)];
            const float* re = slot.transport.data();
            EXPECT_EQ(re[3], 0.0f);
            EXPECT_NE(re[120], 0.0f);
            EXPECT_EQ(a->toLeft, 2); // the request for (1, 0) waits
        }
    }
    // The fade moves one bin per block of four hops, so it takes 132 blocks.
    EXPECT_EQ(blocks * 4, 528);
    EXPECT_EQ(a->fromLeft, 2);
    EXPECT_EQ(a->fromRight, 1);
    // The second pair has been requested since block 66 but is taken up only by the first call
    // after the fade has ended.
    auto x = noiseBlock(3, 512, state);
    analyse(a.get(), c.get(), x, p.get(), other);
    EXPECT_EQ(a->toLeft, 1);
    EXPECT_EQ(a->fadeBin, 2); // started and already one bin on after four hops
}

TEST(LcAnalysis, InfiniteAndNanSamplesBecomeZeroInTheCallersBuffer)
{
    ConfigPtr c = makeConfig(2, 512);
    AnalysisPtr a = makeAnalysis(c.get());
    auto p = parameters(32, NAN, 0.5f);
    uint32_t state = 3;
    auto x = noiseBlock(2, 512, state);
    x[0][17] = INFINITY;
    x[1][400] = NAN;
    const int pair[2] = {0, 1};
    analyse(a.get(), c.get(), x, p.get(), pair);
    EXPECT_EQ(x[0][17], 0.0f);
    EXPECT_EQ(x[1][400], 0.0f);
    // All slots are searched, because parameters and spectra of one call land in different slots
    // of the ring.
    for (const lc_analysis_slot& slot : a->slots) {
        for (float e : slot.total) {
            ASSERT_TRUE(std::isfinite(e));
        }
        ASSERT_FALSE(std::isnan(slot.tables[0]->azimuth[0]));
    }
}

TEST(LcDirections, KeepsThePairUnlessAnotherChannelIsMoreThanAQuarterFurtherLeft)
{
    // Four channels round the horizon; the right channel is the one facing away from the left one.
    const float az[4] = {0.0f, kPi / 2, kPi, -kPi / 2};
    const float el[4] = {0, 0, 0, 0};
    lc_directions* raw = nullptr;
    lc_directions_create(&raw, 4, az, el, 0);
    DirectionsPtr d(raw);
    // The calls to update build on each other: the pair chosen here is the one the later calls
    // keep or give up.
    lc_directions_update(d.get(), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(d->left, 1);
    EXPECT_EQ(d->right, 3);
    // Turning the head left by yaw moves channel 2 (behind) towards the left: rotated y of channel 1 is
    // cos(yaw), of channel 2 sin(yaw). Just below and just above a difference of 0.25:
    auto yawFor = [](float difference) {
        // Bisection on sin - cos, which rises from -1 to 1 over 0 to 90 degrees. lo stays on the
        // side below the wanted difference. The results are about 55.14 degrees for 0.249 and
        // 55.22 for 0.251.
        float lo = 0.0f, hi = 90.0f;
        for (int i = 0; i < 60; ++i) {
            const float mid = 0.5f * (lo + hi);
            const float r = mid * kPi / 180.0f;
            (std::sin(r) - std::cos(r) < difference ? lo : hi) = mid;
        }
        return lo;
    };
    // Channel 2 is already further left than channel 1 here, but by less than 0.25, so the old
    // pair stays.
    lc_directions_update(d.get(), yawFor(0.249f), 0.0f, 0.0f);
    EXPECT_EQ(d->left, 1);
    lc_directions_update(d.get(), yawFor(0.251f), 0.0f, 0.0f);
    EXPECT_EQ(d->left, 2);
    EXPECT_EQ(d->right, 0);
}

// The whole path: analysis, mixing matrices and synthesis for blocks of 512.
struct SpacPath
{
    explicit SpacPath(int inputs)
        : config(makeConfig(inputs, 512))
        , analysis(makeAnalysis(config.get()))
    {
        lc_spac_synth* s = nullptr;
        lc_spac_synth_create(&s, config.get(), nullptr);
        synth.reset(s);
        lc_synthesis_filterbank* f = nullptr;
        lc_synthesis_filterbank_create(&f, config.get());
        synthesis.reset(f);
    }
    // Returns left and right of one block.
    std::vector<std::vector<float>> run(std::vector<std::vector<float>>& block, const direction_table* p)
    {
        // With this fixed pair, transport index 0 is input channel 0 and index 1 is input channel
        // 1.
        const int pair[2] = {0, 1};
        analyse(analysis.get(), config.get(), block, p, pair);
        // Has to run between analysis and synthesis: it reads the state the analysis has just
        // updated and fills the matrices that are applied to the analysis output below.
        lc_spac_synth_process(synth.get(), config.get(), analysis.get(), 0.0f, 0.0f, 0.0f);
        std::vector<std::vector<float>> out(2, std::vector<float>(512));
        float* outputs[2] = {out[0].data(), out[1].data()};
        lc_synthesis_filterbank_process(synthesis.get(), config.get(), synth->mixRe.data(), synth->mixIm.data(),
                                        lc_analysis_filterbank_output(analysis.get()), outputs);
        return out;
    }
    // Members are initialised in the order of their declaration, so config must stay ahead of
    // analysis, which is built from it.
    ConfigPtr config;
    AnalysisPtr analysis;
    SynthPtr synth;
    SynthesisPtr synthesis;
};

TEST(LcSpacSynth, SilenceGivesFiniteMatricesAndSilentOutput)
{
    SpacPath path(2);
    auto p = parameters(32, 0.3f, 0.7f);
    // Twelve blocks go once round the ring of ten slots, so the later results no longer depend on
    // its initial content.
    for (int b = 0; b < 12; ++b) {
        std::vector<std::vector<float>> x(2, std::vector<float>(512, 0.0f));
        const auto out = path.run(x, p.get());
        for (const auto& ear : out) {
            for (float v : ear) {
                ASSERT_EQ(v, 0.0f);
            }
        }
    }
    // With band energies of zero, an unguarded quotient would leave NaN or infinity in the
    // matrices even though the output is silent.
    for (size_t i = 0; i < path.synth->mixRe.size(); ++i) {
        ASSERT_TRUE(std::isfinite(path.synth->mixRe[i]) && std::isfinite(path.synth->mixIm[i]));
    }
}

TEST(LcSpacSynth, RightOnlyTransportBecomesTheReference)
{
    SpacPath path(2);
    auto p = parameters(32, 0.0f, 0.5f);
    uint32_t state = 4;
    for (int b = 0; b < 12; ++b) {
        auto x = noiseBlock(2, 512, state);
        std::fill(x[0].begin(), x[0].end(), 0.0f);
        const auto out = path.run(x, p.get());
        if (b == 11) {
            double left = 0.0;
            for (float v : out[0]) {
                left += static_cast<double>(v) * v;
            }
            EXPECT_GT(left, 0.0); // built from the right channel
        }
    }
    int checked = 0;
    for (int band = 1; band < 32; ++band) {
        // Narrow low bands can hold no bin, and their reference says nothing about the input.
        if (path.config->end[static_cast<size_t>(band)] >= path.config->start[static_cast<size_t>(band)]) {
            EXPECT_EQ(path.synth->reference[static_cast<size_t>(band)], 1) << band;
            ++checked;
        }
    }
    // Makes sure that the loop did not pass by skipping nearly everything.
    EXPECT_GT(checked, 20);
}

TEST(LcSpacSynth, DiffuseCoherenceVanishesAbove2700HzAndAt550Hz)
{
    ConfigPtr c = makeConfig(2, 512);
    lc_spac_synth* raw = nullptr;
    lc_spac_synth_create(&raw, c.get(), nullptr);
    SynthPtr s(raw);
    EXPECT_EQ(s->coherence[0], 1.0f);
    for (int b = 1; b < 32; ++b) {
        if (c->centre[static_cast<size_t>(b)] > 2700.0f) {
            EXPECT_EQ(s->coherence[static_cast<size_t>(b)], 0.0f) << b;
        }
    }
    // A band centred on 550 Hz sits on the sinc's first zero.
    std::vector<float> edges = upperEdges();
    // Band b runs from edges[b - 1] to edges[b], so these two edges bound band 10 and put its
    // centre at (500 + 600) / 2 = 550 Hz.
    edges[9] = 500.0f;
    edges[10] = 600.0f;
    lc_band_config* rawConfig = nullptr;
    lc_band_config_create(&rawConfig, 2, 512, 32, edges.data(), 48000.0f);
    ConfigPtr c550(rawConfig);
    lc_spac_synth* raw550 = nullptr;
    lc_spac_synth_create(&raw550, c550.get(), nullptr);
    SynthPtr s550(raw550);
    EXPECT_NEAR(c550->centre[10], 550.0f, 1e-3f);
    EXPECT_NEAR(s550->coherence[10], 0.0f, 1e-6f);
}

TEST(LcSpacSynth, EntriesStayWithinFiftyWhenTheTransportIsFarBelowTheTarget)
{
    // The transport pair is nearly silent while a third channel carries the band energy: the target
    // asks for far more than the pair can give.
    SpacPath path(3);
    auto p = parameters(32, 0.5f, 0.5f);
    uint32_t state = 5;
    for (int b = 0; b < 12; ++b) {
        auto x = noiseBlock(3, 512, state);
        for (int ch = 0; ch < 2; ++ch) {
            for (float& v : x[static_cast<size_t>(ch)]) {
                v *= 1e-6f;
            }
        }
        path.run(x, p.get());
    }
    // The bound alone would also hold for small matrices, so at least one entry must sit exactly
    // on it to show that the limit was at work.
    bool clamped = false;
    for (size_t i = 0; i < path.synth->mixRe.size(); ++i) {
        ASSERT_LE(std::fabs(path.synth->mixRe[i]), 50.0f);
        ASSERT_LE(std::fabs(path.synth->mixIm[i]), 50.0f);
        clamped = clamped || std::fabs(path.synth->mixRe[i]) == 50.0f || std::fabs(path.synth->mixIm[i]) == 50.0f;
    }
    EXPECT_TRUE(clamped);
}

TEST(LcSpacSynth, LevelCorrectionOfTheWeakerOutputIsCappedAtFour)
{
    // The right channel is the left one at half level: all of it is coherent with the reference, so the
    // diffuse target (ratio 0, no coherence above 2700 Hz) cannot be met from it and the correction of
    // output W would be unbounded. Capped, M[W][W] = 4 f with f = eq sqrt(1 + 0.25) here.
    SpacPath path(2);
    auto p = parameters(32, 0.0f, 0.0f);
    uint32_t state = 8;
    for (int b = 0; b < 12; ++b) {
        auto x = noiseBlock(2, 512, state);
        for (int i = 0; i < 512; ++i) {
            x[1][static_cast<size_t>(i)] = 0.5f * x[0][static_cast<size_t>(i)];
        }
        path.run(x, p.get());
    }
    int checked = 0;
    for (int band = 0; band < 32; ++band) {
        const size_t k = static_cast<size_t>(band);
        // Leaves out empty bands and stays clear of the 2700 Hz limit, so the diffuse coherence is
        // zero in the bands that remain.
        if (path.config->centre[k] <= 3000.0f || path.config->end[k] < path.config->start[k]) {
            continue;
        }
        ASSERT_EQ(path.synth->reference[k], 0);
        const float f = path.synth->eq[k] * std::sqrt(1.25f);
        // Each band has a 2 x 2 matrix stored as (band * 2 + output) * 2 + input, so the weaker
        // output of band 20 uses entries 82 and 83.
        EXPECT_NEAR(path.synth->mixRe[(k * 2 + 1) * 2 + 1], 4.0f * f, 0.01f * f) << band;
        // The coherent part, half of the reference, is subtracted with the same factor. For this
        // input the row amounts to 4 f (x1 - 0.5 x0), which is zero.
        EXPECT_NEAR(path.synth->mixRe[(k * 2 + 1) * 2 + 0], -0.5f * 4.0f * f, 0.01f * f) << band;
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

TEST(LcSpacSynth, SourceAtPlusNinetyComesOutLouderOnTheLeft)
{
    SpacPath path(2);
    auto p = parameters(32, kPi / 2, 1.0f);
    uint32_t state = 6;
    double left = 0.0, right = 0.0;
    for (int b = 0; b < 16; ++b) {
        auto x = noiseBlock(2, 512, state);
        // Two nearly coincident capsules: the same sound, a little independent noise.
        auto extra = noiseBlock(1, 512, state, 0.1f);
        for (int i = 0; i < 512; ++i) {
            x[1][static_cast<size_t>(i)] = x[0][static_cast<size_t>(i)] + extra[0][static_cast<size_t>(i)];
        }
        const auto out = path.run(x, p.get());
        // The output lags the input by four blocks at this size, so the first eight blocks are
        // left out of the energies.
        if (b >= 8) {
            for (int i = 0; i < 512; ++i) {
                left += static_cast<double>(out[0][static_cast<size_t>(i)]) * out[0][static_cast<size_t>(i)];
                right += static_cast<double>(out[1][static_cast<size_t>(i)]) * out[1][static_cast<size_t>(i)];
            }
        }
    }
    // These are energies, so the factor 1.5 asks for a difference of about 1.8 dB.
    EXPECT_GT(left, 1.5 * right);
}

} // namespace
