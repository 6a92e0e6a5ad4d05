/*
 * Estimates, per frequency band, the delay between two microphones and whether the sound lies in
 * front or behind. pair_lag_analysis first runs one broadband search to get lag weights, then
 * searches bands 9 to 29, and from the lags and correlations builds the aligned average and the
 * ratio code. front_back_analysis takes those lags and compares a spectrum against another
 * microphone in quarter-sample steps. The searches share encoder->work as scratch, each
 * overwriting the last cross-spectrum, so they cannot overlap on one encoder. The encoder's edges,
 * effective distances and alignment and quarter-sample tables must be set before any analysis.
 */
#include "SpacEncoderDelay.h"

#include "encoder/SpacEncoder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One-sample and half-sample delay phasors e^(-j 2 pi k / 2048) and e^(-j pi k / 2048).
struct DelayPhasors
{
    // Angles are computed in double and narrowed only at the end, since the search multiplies by
    // the same phasor up to 40 times and errors build up.
    DelayPhasors()
    {
        const double pi = 3.14159265358979323846;
        for (int k = 0; k < kPhasorBins; ++k) {
            const double one = -2.0 * pi * k / kSpacEncoderFftSize;
            oneCos[k] = static_cast<float>(std::cos(one));
            oneSin[k] = static_cast<float>(std::sin(one));
            halfCos[k] = static_cast<float>(std::cos(one / 2.0));
            halfSin[k] = static_cast<float>(std::sin(one / 2.0));
        }
    }
    float oneCos[kPhasorBins], oneSin[kPhasorBins], halfCos[kPhasorBins], halfSin[kPhasorBins];
};

// Built on the first call and shared by all encoders afterwards; that first call pays for the
// sines and cosines.
const DelayPhasors& phasors()
{
    static const DelayPhasors tables;
    return tables;
}

float sumReal(const float* re, int first, int end)
{
    float s = 0.0f;
    for (int k = first; k < end; ++k) {
        s += re[k];
    }
    return s;
}

// c *= p (or conj(p)) over [first, end).
void rotate(Spectrum c, const float* pCos, const float* pSin, int first, int end, bool conjugate)
{
    const float sign = conjugate ? -1.0f : 1.0f;
    for (int k = first; k < end; ++k) {
        // Both parts are read before either is written, because the product goes back into the
        // same bin.
        const float re = c.re[k], im = c.im[k];
        const float s = sign * pSin[k];
        c.re[k] = re * pCos[k] - im * s;
        c.im[k] = re * s + im * pCos[k];
    }
}

// Returns the first corr index to search, not a lag. A distance of 0.143 gives 0.143 / 0.00715 =
// 20.01, so a reach of 20, index 20 and lags -20 to 20. Distance 0 leaves only lag 0, and long
// distances stop at the table's 40 lags.
int clampedA(float distanceEff)
{
    const int reach = static_cast<int>(distanceEff / (343.0f / 48000.0f));
    return std::clamp(kLagCentre - reach, 0, kLagCentre);
}

constexpr int kFirstAnalysedBand = 9;
constexpr int kLastAnalysedBand = 29;
constexpr int kFirstWeightedBand = 13;

// Smallest normalised correlation at which a band's lag counts as valid; bands above 15 need the
// stronger match.
float validThreshold(int band)
{
    return band <= 15 ? 0.2618228233f : 0.441833f;
}

// Band range limited to the phasor tables.
void bandBins(const spac_encoder* encoder, int band, int* first, int* end)
{
    *first = std::min<int>(encoder->edges[band], kPhasorBins);
    *end = std::min<int>(encoder->edges[band + 1], kPhasorBins);
}

} // namespace

// Each product is held in locals before it is stored, so the output may be the same arrays as an
// input.
void vec_complex_mul_range(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe,
                           float* outIm, int first, int end)
{
    for (int k = first; k < end; ++k) {
        const float re = aRe[k] * bRe[k] - aIm[k] * bIm[k];
        const float im = aRe[k] * bIm[k] + aIm[k] * bRe[k];
        outRe[k] = re;
        outIm[k] = im;
    }
}

// If y is x delayed by d steps, x conj(y) has a phase that grows with d, and the delay phasor of
// lag d cancels it. A positive lag therefore means that y arrives after x.
void vec_complex_mul_conj(const float* xRe, const float* xIm, const float* yRe, const float* yIm, float* outRe,
                          float* outIm, int n, int conjugate)
{
    if (conjugate != 1) {
        vec_complex_mul_range(xRe, xIm, yRe, yIm, outRe, outIm, 0, n);
        return;
    }
    for (int k = 0; k < n; ++k) {
        const float re = xRe[k] * yRe[k] + xIm[k] * yIm[k];
        const float im = xIm[k] * yRe[k] - xRe[k] * yIm[k];
        outRe[k] = re;
        outIm[k] = im;
    }
}

// Only the real part of the product is formed, as the imaginary part does not contribute to the
// correlation.
void xcorr_at_lag_add(const float* cRe, const float* cIm, const float* cos, const float* sin, float* out, int n)
{
    float s = 0.0f;
    for (int k = 0; k < n; ++k) {
        s += cRe[k] * cos[k] - cIm[k] * sin[k];
    }
    *out += s;
}

void xcorr_at_negative_lag_add(const float* cRe, const float* cIm, const float* cos, const float* sin, float* out,
                               int n)
{
    float s = 0.0f;
    for (int k = 0; k < n; ++k) {
        s += cRe[k] * cos[k] + cIm[k] * sin[k];
    }
    *out += s;
}

// The two lags differ only in the sign of the sine term, so one pair of products serves both.
void xcorr_at_both_lags_add(const float* cRe, const float* cIm, const float* cos, const float* sin, float* outPlus,
                            float* outMinus, int n)
{
    float a = 0.0f, b = 0.0f;
    for (int k = 0; k < n; ++k) {
        const float rc = cRe[k] * cos[k], is = cIm[k] * sin[k];
        a += rc - is;
        b += rc + is;
    }
    *outPlus += a;
    *outMinus += b;
}

void xcorr_at_lag(const float* cRe, const float* cIm, const float* cos, const float* sin, float* out, int n)
{
    *out = 0.0f;
    xcorr_at_lag_add(cRe, cIm, cos, sin, out, n);
}

void xcorr_at_negative_lag(const float* cRe, const float* cIm, const float* cos, const float* sin, float* out, int n)
{
    *out = 0.0f;
    xcorr_at_negative_lag_add(cRe, cIm, cos, sin, out, n);
}

void xcorr_at_both_lags(const float* cRe, const float* cIm, const float* cos, const float* sin, float* outPlus,
                        float* outMinus, int n)
{
    *outPlus = 0.0f;
    *outMinus = 0.0f;
    xcorr_at_both_lags_add(cRe, cIm, cos, sin, outPlus, outMinus, n);
}

// Starts from the cross-spectrum at lag 0 and rotates it in place by one step per lag, so the lags
// must be visited in order. Only corr entries within the reach are written; the rest keep the
// caller's values. When weights are given, *best is the weighted value, while the returned inverse
// energy knows nothing of them.
float band_lag_search(Spectrum x, Spectrum y, Spectrum work, float* corr, int a, int first, int end, float* best,
                      const float* weights, int* bestLag, float lagStep)
{
    end = std::min(end, kPhasorBins);
    const int reach = kLagCentre - std::clamp(a, 0, kLagCentre);
    // The small start value avoids a division by zero on silence. Since a product is never larger
    // than half the sum of the squares, correlation over energy stays at about 1 or below:
    // identical spectra give 1, and x = 2y gives 2 / 2.5 = 0.8.
    float energy = 1e-8f;
    for (int k = first; k < end; ++k) {
        energy += 0.5f * (x.re[k] * x.re[k] + x.im[k] * x.im[k] + y.re[k] * y.re[k] + y.im[k] * y.im[k]);
    }
    const DelayPhasors& p = phasors();
    const float* pCos = lagStep == 1.0f ? p.oneCos : p.halfCos;
    const float* pSin = lagStep == 1.0f ? p.oneSin : p.halfSin;
    auto weighted = [weights](float v, int index) { return weights ? v * weights[index] : v; };
    const int n = end - first;
    float top = -1e10f;
    int topLag = 0;
    auto consider = [&](int lag) {
        const float v = weighted(sumReal(work.re, first, end), kLagCentre + lag);
        corr[kLagCentre + lag] = v;
        // The strict comparison lets the lag visited first win a tie. In silence or an empty band
        // every sum is 0, so the result is lag 0 with value 0.
        if (v > top) {
            top = v;
            topLag = lag;
        }
    };
    // A band may be empty or lie beyond the phasor tables, which leaves n at 0 or below; the other
    // loops then do nothing by themselves.
    if (n > 0) {
        vec_complex_mul_conj(x.re + first, x.im + first, y.re + first, y.im + first, work.re + first, work.im + first,
                             n, 1);
    }
    consider(0);
    for (int l = 1; l <= reach; ++l) {
        rotate(work, pCos, pSin, first, end, false);
        consider(l);
    }
    // The positive pass has left the spectrum rotated to lag reach, so it is rebuilt before
    // stepping the other way.
    if (n > 0) {
        vec_complex_mul_conj(x.re + first, x.im + first, y.re + first, y.im + first, work.re + first, work.im + first,
                             n, 1);
    }
    for (int l = 1; l <= reach; ++l) {
        rotate(work, pCos, pSin, first, end, true);
        consider(-l);
    }
    *best = top;
    *bestLag = topLag;
    return 1.0f / energy;
}

// Favours in later searches the lags that fit the whole broadband range. With gain 0.2 the best
// lag gets weight 1.2, an uncorrelated lag 1 and one at minus the best value 0.8. Entries outside
// the reach stay 1.
void broadband_lag_weights(Spectrum x, Spectrum y, Spectrum work, float* weights, int a, int first, int end, float gain,
                           float lagStep)
{
    float corr[kLagEntries] = {};
    float best = 0.0f;
    int bestLag = 0;
    const float inverseEnergy = band_lag_search(x, y, work, corr, a, first, end, &best, nullptr, &bestLag, lagStep);
    std::fill(weights, weights + kLagEntries, 1.0f);
    // Below this strength the flat weights stand. Passing it also proves that best is positive,
    // which the division below relies on.
    if (best * inverseEnergy <= 0.23f) {
        return;
    }
    a = std::clamp(a, 0, kLagCentre);
    for (int k = a; k <= kLagEntries - 1 - a; ++k) {
        weights[k] = std::max(0.0f, 1.0f + corr[k] * gain / best);
    }
}

// Turns y by its band's lag and averages it with x in the first alignBands bands, then copies x
// alone. With 22 bands and the built-in edges, bins 1 to 60 are averaged and 61 to 999 copied.
// Bins outside the edges are not written. A mode other than 1 copies x throughout.
void pair_align_average(Spectrum x, Spectrum y, const int* lags, Spectrum aligned, const spac_encoder* encoder)
{
    const int16_t* e = encoder->edges;
    const int alignBands = std::clamp(encoder->params.alignBands, 0, kSpacEncoderBands);
    int firstPlain = e[0];
    if (encoder->params.alignMode == 1) {
        for (int b = 0; b < alignBands; ++b) {
            const int lag = lags[b];
            for (int k = e[b]; k < e[b + 1]; ++k) {
                float yRe = y.re[k], yIm = y.im[k];
                const int magnitude = std::abs(lag);
                // Without a usable lag or table entry, y goes into the average unrotated. Bin 0
                // has no table column, hence the k - 1 in the index.
                if (lag != kSpacEncoderInvalidLag && magnitude < kAlignLags && k >= 1 && k <= kAlignBins) {
                    const size_t t = static_cast<size_t>(magnitude * kAlignBins + k - 1);
                    const float c = encoder->alignCos[t];
                    // The table is indexed by the lag's magnitude; its sign only selects the
                    // phasor or its conjugate.
                    const float s = lag >= 0 ? -encoder->alignSin[t] : encoder->alignSin[t];
                    const float re = yRe * c - yIm * s;
                    yIm = yRe * s + yIm * c;
                    yRe = re;
                }
                aligned.re[k] = 0.5f * x.re[k] + 0.5f * yRe;
                aligned.im[k] = 0.5f * x.im[k] + 0.5f * yIm;
            }
        }
        firstPlain = e[alignBands];
    }
    for (int k = firstPlain; k < e[kSpacEncoderBands]; ++k) {
        aligned.re[k] = x.re[k];
        aligned.im[k] = x.im[k];
    }
}

// Maps correlation to a falling S-curve and then to the middle of one of eight steps. For 0.5, c
// is 0.5, g is 0.6 and the code 4/8 + 0.0625 = 0.5625; for 0.75, c is 0.03125, g is 0.13125 and
// the code 0.1875. Bands 0, 1, 30 and 31 skip the curve and get 0.0625.
void ratio_shape_quantise(const float* corr, float* shaped)
{
    static const float kCaps[] = {0.8956f, 0.8797f, 0.8617f, 0.8452f, 0.8245f, 0.7965f, 0.7653f, 0.7233f};
    float values[kSpacEncoderBands] = {};
    for (int b = 2; b <= 29; ++b) {
        const float v = corr[b];
        const float m = std::min(v, 1.0f - v);
        const float c = 8.0f * m * m * m * m;
        float g = std::clamp((v <= 0.5f ? 1.0f - c : c) + 0.1f, 0.0f, 1.0f);
        // Limits the code towards high bands: 0.9048 allows step 7 (0.9375), 0.6704 only step 5
        // (0.6875). Bands 19 to 26 index kCaps from 0 to 7.
        const float cap = b <= 18 ? 0.9048f : b >= 27 ? 0.6704f : kCaps[b - 19];
        values[b] = std::min(g, cap);
    }
    for (int b = 0; b < kSpacEncoderBands; ++b) {
        shaped[b] = std::trunc(8.0f * values[b]) / 8.0f + 0.0625f;
    }
}

void pair_lag_analysis(Spectrum x, Spectrum y, int* lags, Spectrum aligned, float* shaped, float* corr,
                       spac_encoder* encoder)
{
    const spac_encoder_params& p = encoder->params;
    const int a = clampedA(encoder->pairDistanceEff);
    // Bands that are not analysed stay 0, which reads as uncorrelated: bands 2 to 8 come out with
    // the capped code 0.9375.
    float shapingInput[kSpacEncoderBands] = {};
    for (int b = 0; b < kFirstAnalysedBand; ++b) {
        lags[b] = kSpacEncoderInvalidLag;
        corr[b] = 0.0f;
    }
    float weights[kLagEntries];
    // Must come before the band loop, which uses the weights from band 13 up; both use
    // encoder->work.
    broadband_lag_weights(x, y, encoder->work, weights, a, p.broadbandFirstBin, p.broadbandEndBin, p.broadbandGain,
                          p.lagStep);
    float bandCorr[kLagEntries];
    for (int b = kFirstAnalysedBand; b <= kLastAnalysedBand; ++b) {
        int first = 0, end = 0;
        bandBins(encoder, b, &first, &end);
        const bool weighted = b >= kFirstWeightedBand;
        float best = 0.0f;
        int bestLag = 0;
        const float inverseEnergy = band_lag_search(x, y, encoder->work, bandCorr, a, first, end, &best,
                                                    weighted ? weights : nullptr, &bestLag, p.lagStep);
        float v = best;
        if (weighted) {
            // A zero weight can only be the best when every weighted value is at most 0.
            const float w = weights[kLagCentre + bestLag];
            // The weight helps choose the lag but is divided out before judging its strength. A
            // weighted 0.48 at weight 1.2 is really 0.4, which fails the 0.4418 threshold.
            v = w > 0.0f ? best / w : 0.0f;
        }
        v *= inverseEnergy;
        lags[b] = v < validThreshold(b) ? kSpacEncoderInvalidLag : bestLag;
        corr[b] = v;
        // A negative value has to be cut here because the curve uses a fourth power: -1 would give
        // 1 - 8 and end up coded like a strong correlation. corr keeps the signed value.
        shapingInput[b] = std::max(v, 0.0f);
    }
    for (int b = kLastAnalysedBand + 1; b < kSpacEncoderBands; ++b) {
        lags[b] = kSpacEncoderInvalidLag;
        corr[b] = 0.0f;
    }
    // Needs the lags of all 32 bands, so it runs after the last loop has marked the upper ones
    // invalid.
    pair_align_average(x, y, lags, aligned, encoder);
    ratio_shape_quantise(shapingInput, shaped);
}

// Reads mics[3], so the caller must supply four spectra. Unlike the main pair, an invalid or
// unanalysed band gets 0, which cannot be told from a true lag of 0.
void second_axis_lag_analysis(const Spectrum* mics, int* lags, spac_encoder* encoder)
{
    const spac_encoder_params& p = encoder->params;
    const int partner = p.secondPairMic == 1 ? 2 : p.secondPairMic == 2 ? 1 : 0;
    Spectrum x = mics[partner], y = mics[3];
    if (p.secondPairSwap == 1) {
        // Exchanging the two inputs reverses the sign of the lags found.
        std::swap(x, y);
    }
    const int a = clampedA(encoder->secondPairDistanceEff);
    for (int b = 0; b < kSpacEncoderBands; ++b) {
        lags[b] = 0;
    }
    float weights[kLagEntries];
    broadband_lag_weights(x, y, encoder->work, weights, a, p.broadbandFirstBin, p.broadbandEndBin, p.broadbandGain,
                          p.lagStep);
    float bandCorr[kLagEntries];
    for (int b = kFirstAnalysedBand; b <= kLastAnalysedBand; ++b) {
        int first = 0, end = 0;
        bandBins(encoder, b, &first, &end);
        float best = 0.0f;
        int bestLag = 0;
        const float inverseEnergy = band_lag_search(x, y, encoder->work, bandCorr, a, first, end, &best,
                                                    b >= kFirstWeightedBand ? weights : nullptr, &bestLag, p.lagStep);
        // The comparison uses the weighted value; the weight is not divided out as in
        // pair_lag_analysis.
        lags[b] = best * inverseEnergy < validThreshold(b) ? 0 : bestLag;
    }
}

namespace {

// One entry for lag 0 and rotationSteps + 15 on each side: 79 for 24 steps, 91 for 30.
int weightCount(const spac_encoder* encoder)
{
    return 2 * encoder->params.rotationSteps + 31;
}

// The table begins at one quarter sample, so n must be at least 1; callers take lag 0 directly
// from the real sum.
const float* quarterCos(const spac_encoder* encoder, int n)
{
    return encoder->quarterCos.data() + static_cast<size_t>(n - 1) * kQuarterBins;
}

const float* quarterSin(const spac_encoder* encoder, int n)
{
    return encoder->quarterSin.data() + static_cast<size_t>(n - 1) * kQuarterBins;
}

// work = a conj(m) over [first, end); returns the bin count.
int crossSpectrum(Spectrum a, Spectrum m, const spac_encoder* encoder, int first, int end)
{
    end = std::min(end, kQuarterBins);
    const int n = std::max(0, end - first);
    // Writes through the encoder's work spectrum although the encoder is const, so these functions
    // are not free of side effects.
    vec_complex_mul_conj(a.re + first, a.im + first, m.re + first, m.im + first, encoder->work.re + first,
                         encoder->work.im + first, n, 1);
    return n;
}

} // namespace

// Correlates at every quarter-sample lag over the broadband range, then scales so that the largest
// value becomes 0.9 + frontBackGain. With a gain of 0.4 the best lag weighs 1.3 and an
// uncorrelated one 0.9.
void front_back_weights(Spectrum a, Spectrum m, float* weights, const spac_encoder* encoder)
{
    const spac_encoder_params& p = encoder->params;
    const int r = p.rotationSteps;
    const int first = p.broadbandFirstBin;
    const int n = crossSpectrum(a, m, encoder, first, p.broadbandEndBin);
    const float* cRe = encoder->work.re + first;
    const float* cIm = encoder->work.im + first;
    weights[r + 15] = sumReal(encoder->work.re, first, first + n);
    for (int q = 1; q <= r + 15; ++q) {
        xcorr_at_both_lags(cRe, cIm, quarterCos(encoder, q) + first, quarterSin(encoder, q) + first,
                           &weights[r + 15 + q], &weights[r + 15 - q], n);
    }
    const int count = weightCount(encoder);
    float largest = -92995740.0f;
    for (int i = 0; i < count; ++i) {
        largest = std::max(largest, weights[i]);
    }
    // Silence correlates to 0 everywhere: flat weights then, instead of dividing by 0.
    const float scale = largest > 0.0f ? p.frontBackGain / largest : 0.0f;
    for (int i = 0; i < count; ++i) {
        weights[i] = weights[i] * scale + 0.9f;
    }
}

// Searches an open window of rotationSteps quarter samples on each side of offset and returns the
// best lag relative to offset. With 24 steps and offset 4 it tries -19 to 27, giving results from
// -23 to 23.
int front_back_band_lag(Spectrum a, Spectrum m, int band, int offset, const float* weights, const spac_encoder* encoder)
{
    const int r = encoder->params.rotationSteps;
    const int first = encoder->edges[band];
    const int n = crossSpectrum(a, m, encoder, first, encoder->edges[band + 1]);
    const float* cRe = encoder->work.re + first;
    const float* cIm = encoder->work.im + first;
    // Lag 0 is the starting candidate, and a later lag must beat it strictly.
    float best = weights[r + 15] * sumReal(encoder->work.re, first, first + n);
    int bestLag = 0;
    // The weights and phasors reach rotationSteps + 15 quarter samples.
    offset = std::clamp(offset, -15, 15);
    const int hi = r + offset, lo = r - offset;
    const int steps = std::max(hi, lo);
    if (steps < 2) {
        return -offset;
    }
    for (int j = 1; j < steps; ++j) {
        if (j < hi) {
            float v = 0.0f;
            xcorr_at_lag(cRe, cIm, quarterCos(encoder, j) + first, quarterSin(encoder, j) + first, &v, n);
            v *= weights[r + 15 + j];
            // The second test matters only when offset exceeds rotationSteps, where small lags
            // would fall outside the window.
            if (v > best && j > offset - r) {
                best = v;
                bestLag = j;
            }
        }
        if (j < lo) {
            float v = 0.0f;
            xcorr_at_negative_lag(cRe, cIm, quarterCos(encoder, j) + first, quarterSin(encoder, j) + first, &v, n);
            v *= weights[r + 15 - j];
            if (v > best) {
                best = v;
                bestLag = -j;
            }
        }
    }
    return bestLag - offset;
}

// Writes 1 for front and 0 for back. Bands without a valid lag, and those below band 9, default to
// 1.
void front_back_analysis(Spectrum a, Spectrum m, const int* lags, int* front, const spac_encoder* encoder)
{
    const spac_encoder_params& p = encoder->params;
    float weights[2 * 30 + 31];
    // Computed once for all bands; the copy in weights outlives encoder->work, which each band
    // search overwrites.
    front_back_weights(a, m, weights, encoder);
    for (int b = 0; b < kSpacEncoderBands; ++b) {
        const int lag = lags[b];
        if (lag == kSpacEncoderInvalidLag || b < kFirstAnalysedBand) {
            front[b] = 1;
            continue;
        }
        int offset = 0;
        // The offset depends on the lag's sign and size and on the band. For id 13, lag -7 in band
        // 20 takes entry 2, which is -3, while lag -3 takes entry 4, which is -2.
        if (lag >= 0) {
            offset = p.frontBackOffsets[b <= 28 ? 0 : 1];
        } else if (-lag >= 6) {
            offset = p.frontBackOffsets[b <= 25 ? 2 : 3];
        } else {
            offset = p.frontBackOffsets[b < 26 ? 4 : 5];
        }
        int result = front_back_band_lag(a, m, b, offset, weights, encoder);
        // The flip comes before the test, so a result of 3 becomes back, while 0 counts as front
        // either way.
        if (p.offsetSignFlip == 1) {
            result = -result;
        }
        front[b] = result >= 0 ? 1 : 0;
    }
}
