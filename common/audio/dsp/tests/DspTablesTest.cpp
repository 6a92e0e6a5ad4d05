/*
 * Checks the constant tables of the audio code by properties they must have, plus a few pinned
 * entries. Panning gains are tested for energy and for which speakers take part. Filter spectra
 * are first turned back into impulse responses with an FFT plan, then judged by length, energy,
 * delay and correlation. The microphone array weights are compared in sign with the capsule
 * coordinates.
 */
#include "tables/DspTables.h"
#include "core/FftPlan.h"
#include "spac/SpacArrayTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace {

float gain(int speaker, int direction)
{
    // The table holds one full row of directions per speaker, so the speaker is the slow index.
    return dsp_table_vls_gains()[static_cast<size_t>(speaker) * kVlsDirectionCount + static_cast<size_t>(direction)];
}

int directionIndex(int azimuthDeg, int elevationDeg)
{
    // Rows are 5 degrees of elevation from -90 up, columns 2 degrees of azimuth. The double modulo
    // brings negative azimuths into 0 to 359: azimuth -2 at elevation 0 becomes 358, giving 18 *
    // 180 + 179 = 3419. An odd azimuth falls to the even one below.
    return (elevationDeg + 90) / 5 * 180 + ((azimuthDeg % 360 + 360) % 360) / 2;
}

TEST(DspTables, PanningGainsAreQuantisedUnitEnergyTriples)
{
    int counts[4] = {0, 0, 0, 0};
    for (int d = 0; d < kVlsDirectionCount; ++d) {
        double squares = 0.0;
        int nonZero = 0;
        for (int s = 0; s < kVirtualSpeakerCount; ++s) {
            const float g = gain(s, d);
            ASSERT_GE(g, 0.0f);
            ASSERT_LE(g, 1.0f);
            // Gains are stored in steps of 0.001, so a thousand times a gain must be a whole
            // number up to float error. This rounding is why the squares below do not sum to
            // exactly one: 0.991, 0.123 and 0.046 give 0.9993.
            ASSERT_NEAR(g * 1000.0, std::round(g * 1000.0), 1e-3) << "speaker " << s << " direction " << d;
            squares += static_cast<double>(g) * g;
            nonZero += g > 0.0f ? 1 : 0;
        }
        // 0.9985 to 1.0016 at four decimals: the quantisation leaves two directions at 0.99845.
        ASSERT_GE(squares, 0.99845) << d;
        ASSERT_LE(squares, 1.00165) << d;
        // These assertions leave the test on failure, which also keeps the index into the four
        // counters within range.
        ASSERT_GE(nonZero, 1);
        ASSERT_LE(nonZero, 3);
        ++counts[nonZero];
    }
    EXPECT_EQ(counts[1], 6) << "directions on a speaker";
    EXPECT_EQ(counts[2], 156) << "directions on a triangle's edge";
    // The three counts add up to 6660, which is 37 elevations times 180 azimuths, so each
    // direction is accounted for.
    EXPECT_EQ(counts[3], 6498);
    EXPECT_EQ(gain(17, directionIndex(212, 0)), 1.0f);
    EXPECT_EQ(gain(35, directionIndex(98, 45)), 1.0f);
}

struct TellingEntry
{
    int azimuth, elevation;
    std::vector<std::pair<int, float>> gains;
};

// GoogleTest finds this overload by its name and argument type and uses it to print the parameter
// of a failing case in readable form.
void PrintTo(const TellingEntry& e, std::ostream* os)
{
    *os << "azimuth " << e.azimuth << " elevation " << e.elevation;
}

class TellingEntries : public ::testing::TestWithParam<TellingEntry>
{
};

TEST_P(TellingEntries, PinTheTriangulation)
{
    const TellingEntry& e = GetParam();
    const int d = directionIndex(e.azimuth, e.elevation);
    float listed = 0.0f;
    for (const auto& [speaker, value] : e.gains) {
        EXPECT_NEAR(gain(speaker, d), value, 0.002) << "speaker " << speaker;
        listed += gain(speaker, d);
    }
    float all = 0.0f;
    for (int s = 0; s < kVirtualSpeakerCount; ++s) {
        all += gain(s, d);
    }
    // Gains are not negative, so if the sum over all speakers equals the sum over the listed ones,
    // the rest must be zero. The comparison allows a few float steps because the two sums may add
    // in a different order.
    EXPECT_FLOAT_EQ(all, listed) << "no other speaker takes part";
}

INSTANTIATE_TEST_SUITE_P(Grid, TellingEntries,
                         ::testing::Values(TellingEntry{0, 0, {{12, 0.991f}, {13, 0.123f}, {24, 0.046f}}},
                                           TellingEntry{90, 0, {{21, 0.987f}, {22, 0.158f}}},
                                           TellingEntry{0, 90, {{33, 0.605f}, {34, 0.517f}, {35, 0.605f}}},
                                           TellingEntry{0, -90, {{0, 0.585f}, {1, 0.574f}, {2, 0.573f}}},
                                           TellingEntry{180, 45, {{29, 0.435f}, {34, 0.879f}, {35, 0.195f}}}));

// Impulse response of a split spectrum of an n-point transform.
std::vector<float> impulseResponse(const float* split, int n)
{
    fft_plan* raw = nullptr;
    fft_create(&raw, n, 1);
    FftPlanPtr plan(raw);
    std::vector<float> time(static_cast<size_t>(n));
    // The spectrum is n / 2 + 1 real parts followed by as many imaginary parts, so for 1024 points
    // the imaginary half starts at 513. The inverse returns values n times too large, which the
    // plan's scale then removes.
    fft_inverse(plan.get(), split, split + n / 2 + 1, time.data());
    for (float& v : time) {
        v *= plan->scale;
    }
    return time;
}

double energy(const std::vector<float>& h, size_t from, size_t to)
{
    // The range is half open, so adjoining calls such as 0 to 513 and 513 to 1024 share no sample.
    double e = 0.0;
    for (size_t i = from; i < to; ++i) {
        e += static_cast<double>(h[i]) * h[i];
    }
    return e;
}

TEST(DspTables, HrtfsFitIn513TapsAndFavourTheNearerEar)
{
    for (int s = 0; s < kVirtualSpeakerCount; ++s) {
        for (int ear = 0; ear < 2; ++ear) {
            const std::vector<float> h = impulseResponse(dsp_table_hrtf(s, ear), 1024);
            // A 1024-point transform with 513 taps leaves 1024 - 513 + 1 = 512 output samples free
            // of wrap-around. The tail is measured relative to the whole response, since these
            // filters are not normalised.
            EXPECT_LT(energy(h, 513, 1024), 1e-10 * energy(h, 0, 1024)) << "speaker " << s << " ear " << ear;
        }
    }
    // Mirrored ears: the ear nearer to the speaker is the louder one, and a speaker on the median plane
    // (ahead or behind) reaches both alike.
    for (int s = 0; s < kVirtualSpeakerCount; ++s) {
        const double az = kVirtualSpeakerDirections[s][0] * M_PI / 180.0;
        const double el = kVirtualSpeakerDirections[s][1] * M_PI / 180.0;
        const double lateral = std::cos(el) * std::sin(az); // towards the left ear
        const double left = energy(impulseResponse(dsp_table_hrtf(s, 0), 1024), 0, 1024);
        const double right = energy(impulseResponse(dsp_table_hrtf(s, 1), 1024), 0, 1024);
        const double differenceDb = 10.0 * std::log10(left / right);
        if (std::fabs(lateral) > 0.3) {
            // Multiplying by the signed lateral value makes one test serve both sides, as a
            // right-hand speaker has both factors negative. It also asks for more when the speaker
            // is less lateral: at 0.4 the ears must differ by over 2.5 dB. Values from 0.05 to 0.3
            // are not checked.
            EXPECT_GT(differenceDb * lateral, 1.0) << "speaker " << s;
        } else if (std::fabs(lateral) < 0.05) {
            EXPECT_LT(std::fabs(differenceDb), 1.0) << "speaker " << s;
        }
    }
    // Speaker 15 at -88 degrees is on the right: the right ear hears it louder and earlier.
    const std::vector<float> left = impulseResponse(dsp_table_hrtf(15, 0), 1024);
    const std::vector<float> right = impulseResponse(dsp_table_hrtf(15, 1), 1024);
    EXPECT_GT(energy(right, 0, 1024), 2.0 * energy(left, 0, 1024));
    auto peak = [](const std::vector<float>& h) {
        // The peak is the largest absolute value, so a negative main pulse counts too; on a tie
        // the earlier sample wins.
        return std::max_element(h.begin(), h.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
               h.begin();
    };
    EXPECT_LT(peak(right) + 10, peak(left)) << "about 0.6 ms apart around a head of 8.75 cm";
    EXPECT_EQ(dsp_table_hrtf(36, 0), nullptr);
}

TEST(DspTables, DiffuseFiltersFitIn3585TapsAndAreMutuallyUncorrelated)
{
    for (int set : {12, 8}) {
        std::vector<std::vector<float>> responses;
        for (int c = 0; c < set; ++c) {
            responses.push_back(impulseResponse(dsp_table_diffuse_filter(set, c), 4096));
            const std::vector<float>& h = responses.back();
            EXPECT_LT(energy(h, 3585, 4096), 1e-9) << "set " << set << " channel " << c;
            // Unit energy is what lets the plain dot products below be read as correlation
            // coefficients at zero lag.
            EXPECT_NEAR(energy(h, 0, 4096), 1.0, 1e-4);
        }
        for (int a = 0; a < set; ++a) {
            for (int b = a + 1; b < set; ++b) {
                double dot = 0.0;
                for (size_t n = 0; n < 4096; ++n) {
                    dot += static_cast<double>(responses[static_cast<size_t>(a)][n]) *
                           responses[static_cast<size_t>(b)][n];
                }
                EXPECT_LT(std::fabs(dot), 0.1) << "set " << set << " channels " << a << " and " << b;
            }
        }
    }
    // There is no set of 10, and channel 8 is one past the end of the set of eight; both lookups
    // must give null.
    EXPECT_EQ(dsp_table_diffuse_filter(10, 0), nullptr);
    EXPECT_EQ(dsp_table_diffuse_filter(8, 8), nullptr);
}

float encoding(int kind, int layer, int mic, int band)
{
    // Four layers of eight capsules of 32 bands lie one after another. Layer 2, capsule 3, band 1
    // is (2 * 8 + 3) * 32 + 1 = 609.
    return dsp_table_spac_encoding(kind)[(layer * 8 + mic) * 32 + band];
}

TEST(DspTables, SpacEncodingKeepsTheMeasuredBandOneAndSignsEveryOtherByTheCapsules)
{
    EXPECT_EQ(encoding(0, 1, 0, 1), 9.7993f);
    EXPECT_EQ(encoding(0, 2, 3, 1), -9.8274f);
    EXPECT_EQ(encoding(0, 3, 5, 1), 6.8876f);
    EXPECT_EQ(encoding(0, 0, 1, 1), 0.1252f);
    EXPECT_EQ(encoding(1, 1, 1, 1), -6.9334f);
    EXPECT_EQ(encoding(1, 3, 0, 1), -6.9721f);
    EXPECT_EQ(encoding(1, 0, 0, 1), 0.1253f);
    // Kind 4 shares the very same table as kind 1; the pointers are compared, not the contents.
    EXPECT_EQ(dsp_table_spac_encoding(4), dsp_table_spac_encoding(1));
    for (int kind : {0, 1}) {
        const float(*positions)[3] = spac_array_positions(kind);
        for (int band = 0; band < 32; ++band) {
            if (band == 1) {
                continue;
            }
            // The largest directional weight of the band sets the scale for what counts as zero,
            // because the weights change strongly with frequency.
            float largest = 0.0f;
            for (int mic = 0; mic < 8; ++mic) {
                for (int layer = 1; layer < 4; ++layer) {
                    largest = std::max(largest, std::fabs(encoding(kind, layer, mic, band)));
                }
            }
            for (int mic = 0; mic < 8; ++mic) {
                EXPECT_FLOAT_EQ(encoding(kind, 0, mic, band), encoding(kind, 0, 0, band));
                for (int layer = 1; layer < 4; ++layer) {
                    // Layers 1 to 3 belong to the x, y and z coordinates, while layer 0 is the
                    // average and has no coordinate, hence the offset of one.
                    const float coordinate = positions[mic][layer - 1];
                    const float w = encoding(kind, layer, mic, band);
                    if (coordinate == 0.0f) {
                        EXPECT_LT(std::fabs(w), 1e-3f * largest) << kind << " " << layer << " " << mic << " " << band;
                    } else {
                        // A positive product means that weight and coordinate have the same sign
                        // and that neither is zero.
                        EXPECT_GT(w * coordinate, 0.0f) << kind << " " << layer << " " << mic << " " << band;
                    }
                }
            }
        }
        // Averaging weights from 0.0625 at band 0 falling with frequency.
        EXPECT_FLOAT_EQ(encoding(kind, 0, 0, 0), 0.0625f);
        // At 0.125 the eight equal capsule weights add up to one, a plain mean; band 0 has half
        // that. The weight therefore rises first, and the falling check starts at band 5, compared
        // with band 4.
        EXPECT_FLOAT_EQ(encoding(kind, 0, 0, 3), 0.125f);
        for (int band = 5; band < 32; ++band) {
            EXPECT_LE(encoding(kind, 0, 0, band), encoding(kind, 0, 0, band - 1)) << band;
            EXPECT_LT(std::fabs(encoding(kind, 1, 0, band)), std::fabs(encoding(kind, 1, 0, band - 1))) << band;
        }
    }
}

} // namespace
