/*
 * Checks the stages that place sources in space in the frequency domain: panning to virtual
 * loudspeakers, diffuse panning, distance gains, air absorption and the final filtering to two
 * ears. Spectra are passed as records of separate real and imaginary pointers, for which
 * SpectrumSet provides the memory. Output buffers are often filled with a value that cannot be a
 * result, which shows whether a stage overwrites or adds. The expected values are worked out by
 * hand from the angles, distances and gains. Only the binauralizer test works on time signals, and
 * its three calls depend on each other.
 */
#include "binaural/AirAbsorption.h"
#include "binaural/Binauralizer.h"
#include "binaural/DiffusePanner.h"
#include "binaural/DistanceGains.h"
#include "binaural/VlsPanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <vector>

namespace {

constexpr int kN = 1024;
// A real signal of 1024 samples has 513 distinct bins, from 0 Hz up to and including half the
// sampling rate.
constexpr int kBins = kN / 2 + 1;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Owns the memory the records point into: kBins real parts, then kBins imaginary parts per
// channel. A copy of this struct would have records that still point into the source, so pass its
// records, not copies of it.
struct SpectrumSet
{
    SpectrumSet(int channels, float value)
        : data(static_cast<size_t>(channels), std::vector<float>(2 * kBins, value))
    {
        for (auto& d : data) {
            records.push_back({d.data(), d.data() + kBins});
        }
    }
    std::vector<std::vector<float>> data;
    std::vector<Spectrum> records;
};

struct IndexCase
{
    const char* what;
    float azimuth, elevation;
    int index;
};

// GoogleTest finds this function by the argument type and uses it to name the case in its
// messages.
void PrintTo(const IndexCase& c, std::ostream* os)
{
    *os << c.what;
}

class DirectionIndex : public ::testing::TestWithParam<IndexCase>
{
};

TEST_P(DirectionIndex, FallsIntoItsGridCell)
{
    const IndexCase& c = GetParam();
    // 6660 is 37 rows times 180 columns, the size of the grid.
    EXPECT_EQ(vls_panner_direction_index(c.azimuth, c.elevation, 6660), c.index);
}

// The index is row * 180 + column, with rows 5 degrees and columns 2 degrees apart and directions
// taken to the nearest one. -148 degrees wraps to 212 and gives column 106, and elevation 0 gives
// row (0 + 90) / 5 = 18. 93 degrees would be row 37, beyond the grid, and falls back to index 0
// like input that is not finite.
INSTANTIATE_TEST_SUITE_P(
    Grid, DirectionIndex,
    ::testing::Values(IndexCase{"-pi/2 is 3pi/2", -1.5707964f, 0.0f, 18 * 180 + 135},
                      IndexCase{"3pi/2", 4.712389f, 0.0f, 18 * 180 + 135},
                      IndexCase{"359.2 degrees is column 0", static_cast<float>(359.2 * kDegree), 0.0f, 18 * 180},
                      IndexCase{"1 degree is column 0", 0.0174533f, 0.0f, 18 * 180},
                      IndexCase{"1.02 degrees is column 1", static_cast<float>(1.02 * kDegree), 0.0f, 18 * 180 + 1},
                      IndexCase{"-87.5 degrees is row 0", 0.0f, static_cast<float>(-87.5 * kDegree), 0},
                      IndexCase{"-87.4 degrees is row 1", 0.0f, static_cast<float>(-87.4 * kDegree), 180},
                      IndexCase{"+90 degrees is row 36", 0.0f, static_cast<float>(90 * kDegree), 6480},
                      IndexCase{"93 degrees falls back to 0", 0.2f, static_cast<float>(93 * kDegree), 0},
                      IndexCase{"-148 degrees is column 106", static_cast<float>(-148 * kDegree), 0.0f, 18 * 180 + 106},
                      IndexCase{"two turns wrap", static_cast<float>(4 * 3.14159265358979 + 10 * kDegree), 0.0f,
                                18 * 180 + 5},
                      IndexCase{"NaN azimuth falls back to 0", NAN, 0.0f, 0},
                      IndexCase{"infinite elevation falls back to 0", 0.0f, INFINITY, 0}));

VlsPannerPtr makePanner()
{
    VlsPanner* raw = nullptr;
    vls_panner_create(&raw, 36, kN, 32, 15, 6660);
    return VlsPannerPtr(raw);
}

TEST(VlsPanner, DirectionAtASpeakerFeedsThatSpeakerAloneInEveryBand)
{
    VlsPannerPtr panner = makePanner();
    const int d = vls_panner_direction_index(static_cast<float>(-148 * kDegree), 0.0f, 6660);
    // The other entries of the gain table are zero after creation, so speaker 17 is the only one
    // with a gain in this direction.
    panner->gainTable[17][static_cast<size_t>(d)] = 1.0f;
    // The speakers start at 5, so a result of zero shows that the panner overwrites its output.
    SpectrumSet sources(2, 1.0f), speakers(36, 5.0f);
    std::vector<float> bandGains(32);
    for (int b = 0; b < 32; ++b) {
        bandGains[static_cast<size_t>(b)] = 0.5f + 0.01f * b;
    }
    const float az[2] = {static_cast<float>(-148 * kDegree), 0.0f}, el[2] = {0.0f, 0.0f};
    const float direct[2] = {0.8f, 0.0f}; // the second source has no direct part
    vls_panner_process(panner.get(), sources.records.data(), 2, speakers.records.data(), az, el, direct,
                       bandGains.data());
    const int32_t* edges = vls_panner_band_edges();
    // An edge is the last bin of its band, so the band moves on after the comparison. Band 0 must
    // give 0.8 * 0.5 = 0.4 and band 31 must give 0.8 * 0.81 = 0.648.
    int band = 0;
    for (int k = 0; k < kBins; ++k) {
        EXPECT_FLOAT_EQ(speakers.records[17].re[k], 0.8f * bandGains[static_cast<size_t>(band)]) << k;
        if (k == edges[band]) {
            ++band;
        }
    }
    for (int s = 0; s < 36; ++s) {
        if (s == 17) {
            continue;
        }
        for (int k = 0; k < kBins; ++k) {
            ASSERT_EQ(speakers.records[static_cast<size_t>(s)].re[k], 0.0f) << s;
        }
    }
}

TEST(VlsPanner, LowBandsKeepAmplitudeAndHighBandsEnergy)
{
    VlsPannerPtr panner = makePanner();
    const int d = 18 * 180;
    // The squares of 0.6 and 0.8 add up to 1, but the gains themselves to 1.4. Low bands are
    // therefore scaled by about 1 / 1.4, to 0.43 and 0.57, while high bands stay as they are.
    panner->gainTable[12][d] = 0.6f;
    panner->gainTable[13][d] = 0.8f;
    SpectrumSet sources(1, 1.0f), speakers(36, 0.0f);
    std::vector<float> bandGains(32, 1.0f);
    const float az = 0.0f, el = 0.0f, direct = 1.0f;
    vls_panner_process(panner.get(), sources.records.data(), 1, speakers.records.data(), &az, &el, &direct,
                       bandGains.data());
    // Band 0 (bins 0-1): p close to 1, so the gains sum to about one.
    EXPECT_NEAR(speakers.records[12].re[0] + speakers.records[13].re[0], 1.0f, 0.02f);
    // Band 20 is not normalised: the table gains as they are (energy one).
    EXPECT_FLOAT_EQ(speakers.records[12].re[80], 0.6f);
    EXPECT_FLOAT_EQ(speakers.records[13].re[80], 0.8f);
    VlsPannerPtr empty = makePanner();
    // The speaker spectra still hold the result from above. Even without sources the call must
    // clear them.
    vls_panner_process(empty.get(), sources.records.data(), 0, speakers.records.data(), &az, &el, &direct,
                       bandGains.data());
    EXPECT_EQ(speakers.records[12].re[80], 0.0f);
}

TEST(DiffusePanner, WeightsOneHalfAndZeroByAngle)
{
    DiffusePanner* raw = nullptr;
    diffuse_panner_create(&raw, kN, 3);
    DiffusePannerPtr panner(raw);
    const float speakerAz[3] = {0.0f, static_cast<float>(90 * kDegree), static_cast<float>(180 * kDegree)};
    const float speakerEl[3] = {0.0f, 0.0f, 0.0f};
    const int32_t index[3] = {0, 1, 2};
    diffuse_panner_set_directions(panner.get(), index, 3, speakerAz, speakerEl);
    SpectrumSet sources(1, 2.0f), diffuse(3, 9.0f);
    // The source points along x, which is azimuth 0 and so the direction of the first speaker.
    const float x = 1.0f, y = 0.0f, z = 0.0f, gain = 0.5f;
    std::vector<float> bandGains(32, 0.8f);
    diffuse_panner_process(panner.get(), sources.records.data(), 1, diffuse.records.data(), &x, &y, &z, &gain,
                           bandGains.data(), vls_panner_band_edges(), 32);
    for (int k = 0; k < kBins; ++k) {
        EXPECT_FLOAT_EQ(diffuse.records[0].re[k], 2.0f * 0.5f * 0.8f) << k;
        // The weight is (1 + cos(angle)) / 2, which is 1, 0.5 and 0 for the three speakers. The
        // tolerance is needed because the cosine of 90 degrees is not exactly zero in float.
        EXPECT_NEAR(diffuse.records[1].im[k], 2.0f * 0.25f * 0.8f, 1e-6) << k;
        EXPECT_NEAR(diffuse.records[2].re[k], 0.0f, 1e-6) << k;
    }
}

struct DistanceCase
{
    float distance;
    uint8_t model;
    float directness;
    float direct, diffuse;
};

void PrintTo(const DistanceCase& c, std::ostream* os)
{
    *os << "distance " << c.distance << (c.model ? " with" : " without") << " the model";
}

class DistanceGains : public ::testing::TestWithParam<DistanceCase>
{
};

TEST_P(DistanceGains, GiveTheirDirectAndDiffuseGains)
{
    const DistanceCase& c = GetParam();
    // Neither gain can be negative, so an output that is not written fails the comparison.
    float direct = -1, diffuse = -1;
    distance_gains(&c.directness, &c.distance, &c.model, &direct, &diffuse, 12, 1, nullptr);
    EXPECT_NEAR(direct, c.direct, 1e-4);
    EXPECT_NEAR(diffuse, c.diffuse, 1e-4);
    const float zero = 0.0f;
    // The last argument is an optional gain: null leaves the result as it is, and zero silences
    // both parts.
    distance_gains(&c.directness, &c.distance, &c.model, &direct, &diffuse, 12, 1, &zero);
    EXPECT_EQ(direct, 0.0f);
    EXPECT_EQ(diffuse, 0.0f);
}

// The direct gain follows (1 / distance) to the power 0.74. The factors 4 and 0.01 stand for the
// limits of 0.25 m and 100 m, with gains of about 2.50 and 0.030.
const float kNear = 0.8952f * std::pow(4.0f, 0.74f);
const float kFar = 0.8952f * std::pow(0.01f, 0.74f);

// The diffuse gain is constant up to 1 m and falls more slowly than the direct one beyond. 250 m
// counts as 100 m, and a NaN distance as the nearest. Without the model the distance has no
// influence: directness 0.83 gives sqrt(0.83) = 0.9110 and sqrt(0.17) = 0.4123, the latter halved.
INSTANTIATE_TEST_SUITE_P(Distances, DistanceGains,
                         ::testing::Values(DistanceCase{0.1f, 1, 0.83f, kNear, 0.1287f},
                                           DistanceCase{0.25f, 1, 0.83f, kNear, 0.1287f},
                                           DistanceCase{1.0f, 1, 0.83f, 0.8952f, 0.1287f},
                                           DistanceCase{10.0f, 1, 0.83f, 0.8952f * std::pow(0.1f, 0.74f),
                                                        0.5f * 0.2574f * std::pow(0.1f, 0.1667f)},
                                           DistanceCase{250.0f, 1, 0.83f, kFar, 0.5f * 0.5545f * 0.1f},
                                           DistanceCase{NAN, 1, 0.83f, kNear, 0.1287f},
                                           DistanceCase{5.0f, 0, 0.83f, 0.9110f, 0.4123f * 0.5f}));

AirAbsorptionPtr makeAir()
{
    AirAbsorption* raw = nullptr;
    air_absorption_create(&raw, kN, 48000);
    return AirAbsorptionPtr(raw);
}

TEST(AirAbsorption, NinetyNineMetresGivesTheTellingBinGains)
{
    AirAbsorptionPtr air = makeAir();
    const std::vector<float>& curve = air->curves[99];
    EXPECT_NEAR(curve[0], 0.9923f, 1e-4);
    // Bins are 48000 / 1024 = 46.875 Hz apart, so 1000 Hz is bin 21.33, rounded to 21. For 8000 Hz
    // the next line gets 170.67, rounded to 171.
    EXPECT_NEAR(curve[static_cast<size_t>(std::lround(1000.0 / 46.875))], 0.9612f, 2e-3); // bin 21, 984 Hz
    EXPECT_NEAR(curve[static_cast<size_t>(8000.0 / 46.875 + 0.5)], 0.3449f, 5e-3);
    EXPECT_NEAR(curve[512], 0.0002f, 5e-5);
    // Curves are indexed by distance in metres. Up to 10 m nothing is absorbed, even in the top
    // bin.
    EXPECT_EQ(air->curves[9][512], 1.0f);
    EXPECT_EQ(air->curves[10][512], 1.0f);
}

TEST(AirAbsorption, PicksTheCurveOfTheRoundedDistance)
{
    AirAbsorptionPtr air = makeAir();
    struct Case
    {
        float distance;
        uint8_t model;
        int curve; // -1: untouched
    };
    // 10.6 m is rounded to curve 11, and anything beyond the last curve, even infinity, uses curve
    // 99. Spectra stay untouched at 10 m or with the model switched off.
    const Case cases[] = {{10.0f, 1, -1}, {10.6f, 1, 11}, {150.0f, 1, 99}, {INFINITY, 1, 99}, {500.0f, 0, -1}};
    for (const Case& c : cases) {
        SpectrumSet spectra(1, 1.0f);
        air_absorption_process(air.get(), spectra.records.data(), &c.distance, &c.model, 1);
        // The input is 1 in both parts, so the output is the curve value itself and can be
        // compared for equality.
        const float expected = c.curve < 0 ? 1.0f : air->curves[static_cast<size_t>(c.curve)][300];
        EXPECT_EQ(spectra.records[0].re[300], expected) << c.distance;
        EXPECT_EQ(spectra.records[0].im[300], expected) << c.distance;
    }
}

TEST(Binauralizer, UnitHrtfsSumTheSpeakersAndADelayCarriesIntoTheNextBlock)
{
    Binauralizer* raw = nullptr;
    binauralizer_create(&raw, 3, kN, 512);
    BinauralizerPtr b(raw);
    for (int s = 0; s < 3; ++s) {
        // A response of 1 in the real part of all bins passes a signal unchanged, so the left ear
        // must get the plain sum.
        std::fill(b->hrtfLeft[static_cast<size_t>(s)].re, b->hrtfLeft[static_cast<size_t>(s)].re + kBins, 1.0f);
    }
    // Right ear: speaker 0 delayed by 500 samples, the others silent.
    for (int k = 0; k < kBins; ++k) {
        // A delay of 500 samples is a phase that falls linearly with the bin number. Block and
        // delay together take 512 + 500 = 1012 samples, which fit into the transform of 1024
        // without wrapping round.
        b->hrtfRight[0].re[k] = static_cast<float>(std::cos(-2.0 * M_PI * k * 500 / kN));
        b->hrtfRight[0].im[k] = static_cast<float>(std::sin(-2.0 * M_PI * k * 500 / kN));
    }
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<std::vector<float>> signals(3, std::vector<float>(512));
    for (auto& s : signals) {
        for (float& v : s) {
            v = uniform(random);
        }
    }
    const float* in[3] = {signals[0].data(), signals[1].data(), signals[2].data()};
    std::vector<float> left(512), right(512);
    binauralizer_process(b.get(), in, left.data(), right.data());
    for (int n = 0; n < 512; ++n) {
        EXPECT_NEAR(left[static_cast<size_t>(n)],
                    signals[0][static_cast<size_t>(n)] + signals[1][static_cast<size_t>(n)] +
                        signals[2][static_cast<size_t>(n)],
                    1e-5);
        // Only the first 12 samples of the speaker signal arrive within this block, at positions
        // 500 to 511.
        EXPECT_NEAR(right[static_cast<size_t>(n)], n >= 500 ? signals[0][static_cast<size_t>(n - 500)] : 0.0f, 1e-5);
    }
    std::vector<std::vector<float>> silence(3, std::vector<float>(512, 0.0f));
    const float* quiet[3] = {silence[0].data(), silence[1].data(), silence[2].data()};
    binauralizer_process(b.get(), quiet, left.data(), right.data());
    for (int n = 0; n < 512; ++n) {
        EXPECT_NEAR(left[static_cast<size_t>(n)], 0.0f, 1e-5);
        // The remaining 500 samples come out of the carried tail, so output n is input n + 12,
        // although the input is now silent.
        EXPECT_NEAR(right[static_cast<size_t>(n)], n < 500 ? signals[0][static_cast<size_t>(n + 12)] : 0.0f, 1e-5) << n;
    }
    // A third call shows that the tail is used up after one block and not added again.
    binauralizer_process(b.get(), quiet, left.data(), right.data());
    for (int n = 0; n < 512; ++n) {
        EXPECT_NEAR(right[static_cast<size_t>(n)], 0.0f, 1e-6);
    }
}

} // namespace
