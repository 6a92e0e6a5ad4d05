// The loudspeaker analysis (against numpy's FFT convolution with the built-in responses), its response
// table, the gain estimator and the VBAP renderer state.

#include "AudioReference.h"
#include "AudioTestSignals.h"

#include "layout/GainEstimator.h"
#include "layout/LsAnalysis.h"
#include "layout/VbapRenderer.h"
#include "tables/DspTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = kLsAnalysisBlock;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Takes degrees and passes radians on. The channel count comes from the azimuths, so both lists
// must have the same length. A refused block size shows as an empty pointer.
LsAnalysisPtr makeAnalysis(const std::vector<float>& azimuthsDeg, const std::vector<float>& elevationsDeg,
                           int block = kBlock)
{
    std::vector<float> az, el;
    for (float a : azimuthsDeg) {
        az.push_back(a * kDegrees);
    }
    for (float e : elevationsDeg) {
        el.push_back(e * kDegrees);
    }
    ls_analysis* a = nullptr;
    ls_analysis_create(&a, static_cast<int>(az.size()), az.data(), el.data(), block);
    return LsAnalysisPtr(a);
}

// The table holds part 0 for all angles, then part 1 for all angles, with kLsResponseBins values
// per angle. Parts 0 and 1 are the real and the imaginary part of the response.
const float* response(int angle, int part)
{
    return dsp_table_ls_responses() +
           (static_cast<size_t>(part) * kLsResponseAngles + static_cast<size_t>(angle)) * kLsResponseBins;
}

} // namespace

TEST(LsAnalysis, AngleIndicesToTheCubeCorners)
{
    LsAnalysisPtr a = makeAnalysis({45.0f, 0.0f}, {35.26f, 0.0f});
    ASSERT_TRUE(a);
    // angleIndex holds eight entries per loudspeaker, one for each cube corner, as whole degrees.
    // The first loudspeaker points at corner 4, since 35.26 degrees is the elevation of a cube
    // corner, and corner 2 is diagonally opposite.
    EXPECT_EQ(a->angleIndex[4], 0);
    EXPECT_EQ(a->angleIndex[2], 180);
    // Straight ahead is 54.7 degrees from the four front corners and 125.3 from the back ones.
    for (int m : {0, 3, 4, 7}) {
        // The offset 8 selects the second loudspeaker. 54.7 is rounded to 55, and 125.3 below to
        // 125.
        EXPECT_EQ(a->angleIndex[static_cast<size_t>(8 + m)], 55) << m;
    }
    for (int m : {1, 2, 5, 6}) {
        EXPECT_EQ(a->angleIndex[static_cast<size_t>(8 + m)], 125) << m;
    }
    // Block sizes above and below kLsAnalysisBlock are refused.
    EXPECT_FALSE(makeAnalysis({0.0f}, {0.0f}, 1024));
    EXPECT_FALSE(makeAnalysis({0.0f}, {0.0f}, 256));
}

TEST(LsAnalysis, ResponseTableKeepsItsFixedBins)
{
    for (int angle = 0; angle < kLsResponseAngles; ++angle) {
        // At 0 Hz the sphere casts no shadow, so the gain is the same for all angles.
        EXPECT_FLOAT_EQ(response(angle, 0)[0], 0.965275f) << angle;
        EXPECT_EQ(response(angle, 1)[0], 0.0f) << angle;
        // The first and the last bin of a real signal's spectrum have no imaginary part. A table
        // that broke this would not describe a real impulse response.
        EXPECT_EQ(response(angle, 1)[kLsResponseBins - 1], 0.0f) << angle;
    }
    // A capsule on a sphere hears its own side louder than the far side at high frequencies.
    const float onAxis = std::hypot(response(0, 0)[256], response(0, 1)[256]);
    const float behind = std::hypot(response(135, 0)[256], response(135, 1)[256]);
    EXPECT_GT(onAxis, 1.5f * behind);
}

TEST(LsAnalysis, EqualsNumpyConvolutionWithTheResponses)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    const std::vector<float> az{30.0f, -110.0f, 0.0f}, el{0.0f, 10.0f, 60.0f};
    LsAnalysisPtr a = makeAnalysis(az, el);
    // Two blocks of noise are followed by a silent one, so the third output block holds nothing
    // but the tail of the convolution and shows whether it is carried over between calls.
    const int blocks = 3, loud = 2, total = blocks * kBlock;
    std::vector<std::vector<float>> in(3, std::vector<float>(total, 0.0f));
    for (size_t c = 0; c < 3; ++c) {
        // A different seed per channel keeps the inputs independent, so mixed-up channels cannot
        // go unnoticed.
        const std::vector<float> x = noise(loud * kBlock, 80 + static_cast<unsigned>(c));
        std::copy(x.begin(), x.end(), in[c].begin());
    }
    std::vector<std::vector<float>> out(8, std::vector<float>(total, 0.0f));
    for (int b = 0; b < blocks; ++b) {
        std::vector<const float*> inputs;
        std::vector<float*> outputs;
        for (auto& c : in) {
            // The pointers move on by one block per pass, and the calls must follow in time order
            // because the analysis keeps the past input's share.
            inputs.push_back(c.data() + b * kBlock);
        }
        for (auto& m : out) {
            outputs.push_back(m.data() + b * kBlock);
        }
        ls_analysis_process(a.get(), inputs.data(), outputs.data());
    }
    for (int m : {0, 2, 5}) {
        // Layout of the request: number of sources and length, then for each source its samples,
        // the number of bins, the real parts and the imaginary parts.
        std::vector<double> request{3.0, static_cast<double>(total)};
        for (int c = 0; c < 3; ++c) {
            request.insert(request.end(), in[static_cast<size_t>(c)].begin(), in[static_cast<size_t>(c)].end());
            request.push_back(kLsResponseBins);
            // Uses the angles the analysis has chosen itself, so this test covers the filtering
            // and not the choice of angle.
            const int angle = a->angleIndex[static_cast<size_t>(c * 8 + m)];
            for (int part = 0; part < 2; ++part) {
                request.insert(request.end(), response(angle, part), response(angle, part) + kLsResponseBins);
            }
        }
        const AudioReferenceResult reference = runAudioReference("filter_sum", request);
        // A failed reference run may have no values, so the test must stop before they are
        // indexed.
        ASSERT_TRUE(reference.ok) << reference.error;
        for (int k = 0; k < total; ++k) {
            ASSERT_NEAR(out[static_cast<size_t>(m)][static_cast<size_t>(k)], reference.values[static_cast<size_t>(k)],
                        1e-5)
                << "microphone " << m << " sample " << k;
        }
    }
}

namespace {

struct EstimatorDeleter
{
    void operator()(gain_estimator* e) const { gain_estimator_free(e); }
};
using EstimatorPtr = std::unique_ptr<gain_estimator, EstimatorDeleter>;

EstimatorPtr makeEstimator(int channels, int perChannel)
{
    gain_estimator* e = nullptr;
    // The function returns the pointer it stores. EXPECT_EQ takes its arguments by reference, so e
    // is compared after the call has set it.
    EXPECT_EQ(gain_estimator_create(&e, 256, channels, perChannel), e);
    return EstimatorPtr(e);
}

} // namespace

TEST(GainEstimator, SilenceGivesTheMaximumAndAPeakCapsItForGood)
{
    EstimatorPtr e = makeEstimator(2, 1);
    std::vector<float> a(256, 0.0f), b(256, 0.0f);
    // The estimator reads the samples through these pointers, so later changes to a and b are seen
    // by the next estimate, and both vectors must outlive the calls.
    e->channelPointers = {a.data(), b.data()};
    EXPECT_FLOAT_EQ(gain_estimator_estimate(e.get()), 10.0f);
    b[17] = -0.5f;
    // A peak of 0.5 permits a gain of at most 1 / 0.5 = 2 without going beyond full scale. The
    // sign of the sample does not matter.
    EXPECT_LE(gain_estimator_estimate(e.get()), 2.0f);
    b[17] = 0.0f;
    for (int i = 0; i < 50; ++i) {
        EXPECT_LE(gain_estimator_estimate(e.get()), 2.0f);
    }
    // After the peak has gone, the gain comes to rest at the remembered limit of 2 and does not
    // return to 10.
    EXPECT_FLOAT_EQ(gain_estimator_estimate(e.get()), 2.0f);
}

// With perChannel set, the louder channel counts. Without it, the channels are added by energy, so
// two levels of 0.1 act as sqrt(0.01 + 0.01) = 0.1414.
struct LevelCase
{
    int perChannel;
    float a, b; // constant levels of the two channels
    float expected;
};

class GainEstimatorLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(GainEstimatorLevel, LoudestBlockKeepsThreeDecibelsOfHeadroom)
{
    const LevelCase c = GetParam();
    EstimatorPtr e = makeEstimator(2, c.perChannel);
    std::vector<float> a(256, c.a), b(256, c.b);
    e->channelPointers = {a.data(), b.data()};
    EXPECT_NEAR(gain_estimator_estimate(e.get()), c.expected, 1e-3 * c.expected);
}

// One block: peak max(a, b); rms per channel a and b; smoothed 0.1 level.
INSTANTIATE_TEST_SUITE_P(Cases, GainEstimatorLevel,
                         ::testing::Values(LevelCase{1, 0.1f, 0.05f, 1.0f / (1.41254f * 0.1f)},
                                           LevelCase{0, 0.1f, 0.1f, 1.0f / (1.41254f * 0.141421f)},
                                           LevelCase{1, 0.01f, 0.0f, 10.0f},
                                           LevelCase{0, 0.9f, 0.0f, 1.0f / 1.27129f}));

TEST(GainEstimator, FlagSwitchesTheLevelAndBadSizesAreRefused)
{
    EstimatorPtr e = makeEstimator(2, 1);
    gain_estimator_set_flag(e.get(), 0);
    EXPECT_FALSE(e->perChannel);
    gain_estimator* none = nullptr;
    EXPECT_EQ(gain_estimator_create(&none, 0, 2, 1), nullptr);
    // Zero samples and zero channels are refused with null. Freeing null, as in the next line, has
    // to be accepted.
    EXPECT_EQ(gain_estimator_create(&none, 256, 0, 1), nullptr);
    gain_estimator_free(nullptr);
}

TEST(VbapRenderer, StateIsSizedAndZeroed)
{
    vbap_renderer* raw = nullptr;
    vbap_renderer_create(&raw, 3, 5, 5, 512);
    VbapRendererPtr r(raw);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->inputBlocks.size(), 3u);
    // Index 4 is the last of five outputs, so this also checks the number of output blocks.
    EXPECT_EQ(r->outputBlocks[4].size(), 512u);
    EXPECT_EQ(r->currentGains[2].size(), 5u);
    EXPECT_EQ(r->smoothing, 0.0f);
    EXPECT_EQ(r->distanceSwitch[1], 0);
    // raw still holds the first renderer, which r owns, so it may be overwritten. The refused call
    // must set it to null and not leave the old address in it.
    vbap_renderer_create(&raw, 0, 5, 5, 512);
    EXPECT_EQ(raw, nullptr);
    vbap_renderer_free(nullptr);
}
