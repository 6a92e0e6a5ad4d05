/*
 * Checks how the HRTF model turns a band and a direction into one complex gain per ear. The
 * expected values are worked out from the stored table through tableAt, from a delay formula, or
 * from a numpy reference that reads the same grid. Directions are in radians with positive azimuth
 * to the left, while the grid has 90 azimuth columns of 4 degrees and 37 elevation rows of 5
 * degrees. Magnitudes are compared with hypot where the phase does not matter.
 */
#include "lowcomplexity/LcHrtfModel.h"
#include "tables/LcTables.h"

#include "AudioReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kPi = 3.1415927f;

struct ModelDeleter
{
    void operator()(lc_hrtf_model* model) const { lc_hrtf_model_free(model); }
};
using ModelPtr = std::unique_ptr<lc_hrtf_model, ModelDeleter>;

// The binaural renderer's 129 bands at 48 kHz.
ModelPtr binauralModel()
{
    std::vector<float> f(129);
    for (int i = 0; i < 129; ++i) {
        // The factor is 1/256, so the bands lie 187.5 Hz apart, from 0 to 24000 Hz; band 2 is 375
        // Hz.
        f[static_cast<size_t>(i)] = static_cast<float>(i * 48000) * 0.00390625f;
    }
    lc_hrtf_model* model = nullptr;
    lc_hrtf_model_create(&model, 129, f.data());
    return ModelPtr(model);
}

// The table runs by frequency plane, then azimuth column, then elevation row. Row 18 is the
// horizon and row 36 straight up. tableAt(1, 10, 20) reads element (90 + 10) * 37 + 20 = 3720.
float tableAt(int plane, int column, int row)
{
    return dsp_table_lc_band_hrtf()[(plane * 90 + column) * 37 + row];
}

TEST(LcHrtfModel, StraightAheadGivesRealEqualEars)
{
    ModelPtr model = binauralModel();
    ASSERT_TRUE(model);
    // The ears are compared exactly, not within a tolerance: straight ahead there is no delay
    // between them, and both read the same gain.
    for (int band : {0, 5, 64, 128}) {
        float lRe, lIm, rRe, rIm;
        lc_hrtf_lookup(model.get(), band, 0.0f, 0.0f, &lRe, &lIm, &rRe, &rIm);
        EXPECT_EQ(lIm, 0.0f);
        EXPECT_EQ(rIm, 0.0f);
        EXPECT_EQ(lRe, rRe);
        EXPECT_GT(lRe, 0.0f);
    }
}

TEST(LcHrtfModel, GridCornerCases)
{
    // A band at 50.7 Hz is read as 50 Hz: plane 0 as it stands.
    const float f[3] = {50.7f, 100.0f, 20000.0f};
    lc_hrtf_model* raw = nullptr;
    lc_hrtf_model_create(&raw, 3, f);
    ModelPtr model(raw);
    // The model's gains run by grid point, then band, so with three bands the point at column 10,
    // row 20 starts at 390 * 3 = 1170.
    EXPECT_EQ(model->gains[(10 * 37 + 20) * 3 + 0], tableAt(0, 10, 20));
    // 100 Hz lies half way between planes 0 and 1, hence the plain mean.
    EXPECT_FLOAT_EQ(model->gains[(10 * 37 + 20) * 3 + 1], 0.5f * (tableAt(0, 10, 20) + tableAt(1, 10, 20)));
    EXPECT_EQ(model->gains[(10 * 37 + 20) * 3 + 2], tableAt(23, 10, 20));
    float lRe, lIm, rRe, rIm;
    // 100 degrees of elevation is clamped to the pole row: every azimuth reads row 36.
    lc_hrtf_lookup(model.get(), 0, 0.3f, 100.0f * kPi / 180.0f, &lRe, &lIm, &rRe, &rIm);
    // 0.3 rad is 17.19 degrees, or 4.297 columns: columns 4 and 5 with a weight of 0.297 towards
    // 5.
    const float a = 0.3f * 180.0f / kPi / 4.0f;
    const float w = a - std::floor(a);
    EXPECT_NEAR(std::hypot(lRe, lIm), (1 - w) * tableAt(0, 4, 36) + w * tableAt(0, 5, 36), 1e-5f);
    // Band indices beyond the model are clamped, a NaN azimuth reads straight ahead.
    float cRe, cIm, dRe, dIm;
    // Band 99 has to give the same values as band 2, the last of the three.
    lc_hrtf_lookup(model.get(), 99, NAN, 0.0f, &cRe, &cIm, &dRe, &dIm);
    lc_hrtf_lookup(model.get(), 2, 0.0f, 0.0f, &lRe, &lIm, &rRe, &rIm);
    EXPECT_EQ(cRe, lRe);
    EXPECT_EQ(dRe, rRe);
    lc_hrtf_lookup(model.get(), -4, INFINITY, 0.0f, &cRe, &cIm, &dRe, &dIm);
    EXPECT_TRUE(std::isfinite(cRe) && std::isfinite(dRe));
}

TEST(LcHrtfModel, MinusNinetyDegreesFallsJustShortOfHalfWayToColumn68)
{
    // -pi/2 becomes 269.9999 degrees: column 67 with a weight just under one half towards 68.
    const float f[1] = {50.0f};
    lc_hrtf_model* raw = nullptr;
    lc_hrtf_model_create(&raw, 1, f);
    ModelPtr model(raw);
    float lRe, lIm, rRe, rIm;
    lc_hrtf_lookup(model.get(), 0, -kPi / 2.0f, 0.0f, &lRe, &lIm, &rRe, &rIm);
    const float w = 269.9999f / 4.0f - 67.0f;
    EXPECT_LT(w, 0.5f);
    EXPECT_GT(w, 0.4999f);
    EXPECT_NEAR(std::hypot(lRe, lIm), (1 - w) * tableAt(0, 67, 18) + w * tableAt(0, 68, 18), 1e-6f);
    // The right ear reads the mirrored columns, 90 - 67 = 23 and 90 - 68 = 22, with the left ear's
    // weights.
    EXPECT_NEAR(std::hypot(rRe, rIm), (1 - w) * tableAt(0, 23, 18) + w * tableAt(0, 22, 18), 1e-6f);
}

TEST(LcHrtfModel, SourceAtTheLeftIsLouderAndEarlierAtTheLeftEar)
{
    ModelPtr model = binauralModel();
    const float az = 88.0f * kPi / 180.0f;
    for (int band = 0; band < 129; ++band) {
        float powers[2], crossRe, crossIm;
        lc_hrtf_band_powers(model.get(), band, az, 0.0f, powers, &crossRe, &crossIm);
        EXPECT_GT(powers[0], powers[1]) << band;
    }
    // At a low band the phase of left x conj(right) is positive: the left ear leads.
    float lRe, lIm, rRe, rIm;
    lc_hrtf_lookup(model.get(), 2, az, 0.0f, &lRe, &lIm, &rRe, &rIm);
    const float leftPhase = std::atan2(lIm, lRe), rightPhase = std::atan2(rIm, rRe);
    EXPECT_GT(leftPhase, 0.0f);
    // The phase difference is 2 pi f times the delay between the ears. At 375 Hz and 0.84 ms that
    // is about 1.98 rad, below pi, so the difference needs no unwrapping.
    EXPECT_NEAR(leftPhase - rightPhase, 2.0f * kPi * 375.0f * 0.646755f * 1.3f / 1000.0f, 0.01f);
}

TEST(LcHrtfModel, DiffuseEqualisationAtTheEndsAndBetweenCentres)
{
    // The frequencies are deliberately out of order, as each is looked up by itself. 10 Hz gets
    // the value of 50 Hz and 20000 Hz that of 13500 Hz, so the curve is held flat at its ends.
    const float f[5] = {10.0f, 20000.0f, 100.0f, 50.0f, 13500.0f};
    float g[5];
    lc_hrtf_diffuse_eq(nullptr, 5, f, g);
    EXPECT_FLOAT_EQ(g[0], 0.7186f);
    EXPECT_FLOAT_EQ(g[1], 1.3407f);
    EXPECT_FLOAT_EQ(g[2], 0.73165f);
    EXPECT_FLOAT_EQ(g[3], 0.7186f);
    EXPECT_FLOAT_EQ(g[4], 1.3407f);
}

TEST(LcHrtfModel, RandomLookupsMatchNumpysBilinearReading)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    ModelPtr model = binauralModel();
    const int band = 37;
    // The reference input is the band's frequency, its gain at each of the 90 * 37 grid points,
    // the model's delays, the number of directions and then azimuth and elevation pairs.
    std::vector<double> input{model->frequencies[band]};
    for (int p = 0; p < 90 * 37; ++p) {
        input.push_back(model->gains[static_cast<size_t>(p) * 129 + band]);
    }
    input.insert(input.end(), model->delays.begin(), model->delays.end());
    std::vector<std::pair<float, float>> directions;
    uint32_t state = 11;
    auto uniform = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 40; ++i) {
        // Azimuths cover two turns, from -2 pi to 2 pi, so wrapping is exercised as well;
        // elevations stay between the poles.
        directions.emplace_back((uniform() * 4.0f - 2.0f) * kPi, (uniform() - 0.5f) * kPi);
    }
    input.push_back(static_cast<double>(directions.size()));
    for (const auto& [az, el] : directions) {
        input.push_back(az);
        input.push_back(el);
    }
    const AudioReferenceResult r = runAudioReference("lc_hrtf", input);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.values.size(), 4 * directions.size());
    for (size_t i = 0; i < directions.size(); ++i) {
        float v[4];
        lc_hrtf_lookup(model.get(), band, directions[i].first, directions[i].second, &v[0], &v[1], &v[2], &v[3]);
        for (int k = 0; k < 4; ++k) {
            // Four values per direction, in the order of the lookup's outputs: left real, left
            // imaginary, right real, right imaginary.
            EXPECT_NEAR(v[k], r.values[4 * i + static_cast<size_t>(k)], 2e-4) << i << " " << k;
        }
    }
}

} // namespace
