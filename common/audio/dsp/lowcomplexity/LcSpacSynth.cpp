/*
 * Derives for each band a 2 x 2 complex matrix that turns two transport channels into ear signals
 * with prescribed powers and cross term. Processing sums the measured channel statistics over a
 * window of analysis slots, along with target statistics built from rotated directions, the HRTF
 * model and a diffuse share. It then solves each band in closed form from these sums and leaves
 * the result in mixRe, mixIm and reference.
 */
#include "LcSpacSynth.h"

#include "LcAnalysisFilterbank.h"
#include "LcBandConfig.h"
#include "LcHrtfModel.h"
#include "core/DirectionTable.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Row is the output ear, column the transport channel: band 3, row 1, column 0 is element 14.
size_t entry(int band, int row, int column)
{
    return (static_cast<size_t>(band) * 2 + static_cast<size_t>(row)) * 2 + static_cast<size_t>(column);
}

float clampEntry(double v)
{
    // NaN needs its own test because clamp would let it through; infinities end at the limit.
    if (std::isnan(v)) {
        return 0.0f;
    }
    return static_cast<float>(
        std::clamp(v, -static_cast<double>(kLcSpacMaxEntry), static_cast<double>(kLcSpacMaxEntry)));
}

struct Statistics
{
    double e0 = 0, e1 = 0, xRe = 0, xIm = 0;
    double y00 = 0, y11 = 0, y01Re = 0, y01Im = 0;
};

} // namespace

void lc_spac_synth_create(lc_spac_synth** out, const lc_band_config* config, const float* eqGains)
{
    *out = nullptr;
    auto* s = new (std::nothrow) lc_spac_synth{};
    if (!s) {
        return;
    }
    try {
        const int bands = config->bands;
        s->bands = bands;
        s->mixRe.assign(static_cast<size_t>(bands) * 4, 0.0f);
        s->mixIm.assign(static_cast<size_t>(bands) * 4, 0.0f);
        s->reference.assign(static_cast<size_t>(bands), 0);
        lc_hrtf_model_create(&s->hrtf, bands, config->centre.data());
        if (!s->hrtf) {
            throw std::bad_alloc();
        }
        s->coherence.resize(static_cast<size_t>(bands));
        s->eq.resize(static_cast<size_t>(bands));
        lc_hrtf_diffuse_eq(s->hrtf, bands, config->centre.data(), s->eq.data());
        for (int b = 0; b < bands; ++b) {
            const double f = config->centre[static_cast<size_t>(b)];
            const double x = kPi * f / 550.0;
            // Coherence between the ears for the diffuse share, 0 from 2700 Hz upwards. At 275 Hz
            // it is 0.637 x 0.898, about 0.57. Band 0 is set directly, which avoids 0 / 0 for a
            // centre of 0 Hz.
            s->coherence[static_cast<size_t>(b)] =
                b == 0 ? 1.0f : static_cast<float>(std::sin(x) / x * std::max(0.0, 1.0 - f / 2700.0));
            s->eq[static_cast<size_t>(b)] *= eqGains ? eqGains[b] : 1.0f;
        }
    } catch (const std::bad_alloc&) {
        // hrtf is null until its creation succeeds and lc_hrtf_model_free accepts null, so a
        // half-built object can be released here.
        lc_spac_synth_free(s);
        return;
    }
    *out = s;
}

void lc_spac_synth_process(lc_spac_synth* s, const lc_band_config* config, lc_analysis_filterbank* analysis,
                           float yawDeg, float pitchDeg, float rollDeg)
{
    // config must not have more bands than the one given at creation, which sized eq, coherence
    // and the matrices.
    const int bands = config->bands;
    std::vector<Statistics> stats(static_cast<size_t>(bands));
    const double inputShare = 2.0 / std::max(1, config->inputs);
    for (int w = 0; w < analysis->span; ++w) {
        lc_analysis_slot& slot =
            analysis->slots[static_cast<size_t>((analysis->windowStart + w) % analysis->slotCount)];
        direction_table* table = slot.tables[0];
        float yaw = 0.0f;
        direction_table_rotate(table, yawDeg, pitchDeg, rollDeg, bands, &yaw);
        for (int b = 0; b < bands; ++b) {
            const size_t k = static_cast<size_t>(b);
            Statistics& st = stats[k];
            st.e0 += slot.energy0[k];
            st.e1 += slot.energy1[k];
            st.xRe += slot.crossRe[k];
            st.xIm += slot.crossIm[k];
            const double g = static_cast<double>(s->eq[k]) * s->eq[k] * inputShare * slot.total[k];
            const double h = table->directness[k];
            float powers[2], crossRe, crossIm;
            lc_hrtf_band_powers(s->hrtf, b, table->rotatedAzimuth[k], table->rotatedElevation[k], powers, &crossRe,
                                &crossIm);
            // A share h of the power g arrives through the HRTF pair. The rest reaches both ears
            // equally and enters only the real part of the cross term, weighted by coherence.
            st.y00 += g * h * powers[0] + (1.0 - h) * g;
            st.y11 += g * h * powers[1] + (1.0 - h) * g;
            st.y01Re += g * h * crossRe + (1.0 - h) * g * s->coherence[k];
            st.y01Im += g * h * crossIm;
        }
    }
    for (int b = 0; b < bands; ++b) {
        const Statistics& st = stats[static_cast<size_t>(b)];
        // The stronger transport channel is the reference S, the other one W.
        const int S = st.e1 > st.e0 ? 1 : 0;
        const int W = 1 - S;
        const double eS = (S == 1 ? st.e1 : st.e0) + 1e-15;
        const double eW = (S == 1 ? st.e0 : st.e1) + 1e-15;
        const double ySS = S == 1 ? st.y11 : st.y00;
        const double yWW = S == 1 ? st.y00 : st.y11;
        // Both cross terms as (channel W) x conj(channel S).
        const double xRe = st.xRe, xIm = S == 0 ? -st.xIm : st.xIm;
        const double yRe = st.y01Re, yIm = S == 0 ? -st.y01Im : st.y01Im;
        const double x2 = xRe * xRe + xIm * xIm;
        const double a = std::sqrt(std::max(0.0, eW - x2 / eS) / eS);
        // Scaling S by o gives its ear the power ySS; v and u are then the gain from S that the
        // other ear needs for the target cross term. For eS = 4 and ySS = 1, o is 0.5.
        const double o = std::sqrt(std::max(0.0, ySS) / eS);
        const double v = (yRe / eS) / (o + 1e-15);
        const double u = (yIm / eS) / (o + 1e-15);
        const double f = std::sqrt(std::max(0.0, yWW / eS - u * u - v * v)) / std::max(1.0, a);
        // Splits the input: channel S is w times a unit signal, and channel W is cr + j ci times
        // that signal plus p times an uncorrelated one.
        const double w = std::sqrt(eS);
        const double cr = xRe / (w + 1e-15);
        const double ci = xIm / (w + 1e-15);
        const double p = std::sqrt(std::max(0.0, eW - cr * cr - ci * ci));
        // F + jG equals w o + (cr + j ci)(v - j u). Divided by its length N, it is a phase applied
        // to both ears alike, which keeps their relation intact.
        const double F = cr * v + w * o + ci * u;
        const double G = ci * v - cr * u;
        const double N = std::sqrt(F * F + G * G) + 1e-20;
        double mSSRe = o * F / N, mSSIm = o * G / N;
        double mWW = f;
        // The last term removes the part correlated with S that channel W brings in through mWW.
        double mWSRe = F / N * v - G / N * u - f * xRe / eS;
        double mWSIm = F / N * u + G / N * v - f * xIm / eS;
        const double kS =
            std::min(kLcSpacMaxGain, std::sqrt(ySS / ((mSSRe * w) * (mSSRe * w) + (mSSIm * w) * (mSSIm * w) + 1e-20)));
        mSSRe *= kS;
        mSSIm *= kS;
        const double q = mWSIm * w + mWW * ci;
        const double r = mWSRe * w + mWW * cr;
        // q and r are the imaginary and real parts of the shared unit signal in this ear, so the
        // denominator is its power before correction. As with kS, the cap limits the boost when
        // that power is close to zero.
        const double kW = std::min(kLcSpacMaxGain, std::sqrt(yWW / ((mWW * p) * (mWW * p) + q * q + r * r + 1e-20)));
        mWW *= kW;
        mWSRe *= kW;
        mWSIm *= kW;
        s->reference[static_cast<size_t>(b)] = S;
        s->mixRe[entry(b, S, S)] = clampEntry(mSSRe);
        s->mixIm[entry(b, S, S)] = clampEntry(mSSIm);
        s->mixRe[entry(b, W, W)] = clampEntry(mWW);
        s->mixIm[entry(b, W, W)] = 0.0f;
        s->mixRe[entry(b, W, S)] = clampEntry(mWSRe);
        s->mixIm[entry(b, W, S)] = clampEntry(mWSIm);
        s->mixRe[entry(b, S, W)] = 0.0f;
        s->mixIm[entry(b, S, W)] = 0.0f;
    }
}

void lc_spac_synth_free(lc_spac_synth* s)
{
    if (!s) {
        return;
    }
    lc_hrtf_model_free(s->hrtf);
    delete s;
}
