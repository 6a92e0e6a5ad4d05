/*
 * Computes the band gains of one block from its band powers and closes the control loop after
 * rendering. A block starts from the product of the fast and slow gains; the bass limiter and then
 * the three saturation groups lower it per band. The process call also leaves the weighted frame
 * power in pwFrameWeighted, which the estimators read in agc_analyse_output, so that call has to
 * follow the process call of the same block, and its new gains act from the next block on. Modes
 * other than 0 and 1 skip the estimators and band limiters.
 */
#include "Agc.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

AgcParameters makeSet(float fastMaxDb, float fastRate, float fastRise, float fastOffset, float fastReference,
                      float slowOffset, float slowReference, float slowMinDb, float bassThreshold,
                      const float saturationThresholds[3])
{
    AgcParameters p{};
    for (int b = 0; b < 32; ++b) {
        p.bandWeightDb[b] = b < 4 ? -15.0f : b < 10 ? -3.0f : 0.0f;
    }
    p.skip = 1;
    p.fastMaxGainDb = fastMaxDb;
    p.fastRate = fastRate;
    p.fastRise = fastRise;
    p.fastOffset = fastOffset;
    p.fastReference = fastReference;
    p.fastMinGainDb = -24.0f;
    p.slowRate = 0.7f;
    p.slowRise = 1.5f;
    p.slowOffset = slowOffset;
    p.slowReference = slowReference;
    p.slowRaise = 10.0f;
    p.slowMinGainDb = slowMinDb;
    p.bassBands = 4;
    p.bassThresholdDb = bassThreshold;
    p.saturationLastBand[0] = 19;
    p.saturationLastBand[1] = 24;
    p.saturationLastBand[2] = 31;
    std::copy(saturationThresholds, saturationThresholds + 3, p.saturationThresholdDb);
    // One row per saturation group, in dB, indexed by directionIndex. Each row peaks at entries 8
    // to 10, about 75 to 105 degrees to the side.
    const float curves[3][18] = {
        {0, 0, 0, 0.5f, 0.5f, 1, 1.5f, 1.5f, 2, 2, 2, 1.5f, 1, 0.5f, 0.25f, 0, 0, 0},
        {0, 0, 0, 1, 1.5f, 2, 3, 3.5f, 4, 4, 4, 3.5f, 3, 2, 1, 0, 0, 0},
        {0, 0, 0, 1, 1.5f, 2, 3, 4, 5, 5, 5, 4, 3, 2, 1.5f, 0.5f, 0, 0},
    };
    std::copy(&curves[0][0], &curves[0][0] + 54, &p.curves[0][0]);
    return p;
}

float pow10(double x)
{
    return static_cast<float>(std::pow(10.0, x));
}

// Sum of re^2 + im^2 over the bins of each band; a band whose edge is below its start is empty.
void bandPowers(const Spectrum& spectrum, const int* bandEdges, int bands, float factor, float* out)
{
    // k runs on across the bands because an edge is the last bin of its band: edges 0, 2, 5 give
    // bins 0, 1 to 2 and 3 to 5.
    int k = 0;
    for (int b = 0; b < bands; ++b) {
        float sum = 0.0f;
        for (; k <= bandEdges[b]; ++k) {
            sum += spectrum.re[k] * spectrum.re[k] + spectrum.im[k] * spectrum.im[k];
        }
        out[b] = factor * sum;
    }
}

// Rounds an azimuth in radians, sign ignored, to steps of 10 degrees. For pi / 2, k is 9.5 and the
// index 9; pi gives 18.5 and is held at 17, the last curve entry.
int directionIndex(float azimuth)
{
    const float k = 18.0f / 3.1415927f * std::fabs(azimuth) + 0.5f;
    // A non-finite azimuth takes the front value rather than an undefined conversion.
    if (!(k >= 0.0f)) {
        return 0;
    }
    // The inner min comes before the cast because converting a float beyond the int range is
    // undefined.
    return std::min(17, static_cast<int>(std::min(k, 17.0f)));
}

// Falls to a lower target at once but recovers only partly per block: from 0.5 towards 1 with hold
// 0.8884 the result is 1 - 0.8884 * 0.5 = 0.5558.
float smoothLimiterGain(float target, float previous, float hold)
{
    return target <= previous ? target : target + hold * (previous - target);
}

void bassLimit(Agc* agc, float pw)
{
    AgcBassLimiter& bass = agc->bass;
    bass.pwEst = pw;
    // The root turns a power ratio into an amplitude gain: pw at four times the threshold gives
    // 0.5, which brings the power back to the threshold.
    const float t = bass.pwEstThreshold < pw ? std::sqrt(bass.pwEstThreshold / pw) : 1.0f;
    bass.gain = smoothLimiterGain(t, bass.gain, 0.9826f);
    for (int b = 0; b < bass.bands && b < agc->bands; ++b) {
        agc->bandGain[static_cast<size_t>(b)] *= bass.gain;
    }
}

// Works like bassLimit, but on the bands of group g only. The groups do not overlap, so cutting
// one leaves the power measured for the next unchanged.
void saturationLimit(Agc* agc, int g, float pw)
{
    AgcSaturationLimiter& sat = agc->saturation;
    sat.pwEst[g] = pw;
    const float t = pw > sat.pwEstThreshold[g] ? std::sqrt(sat.pwEstThreshold[g] / pw) : 1.0f;
    sat.gain[g] = smoothLimiterGain(t, sat.gain[g], 0.8884f);
    for (int b = sat.bandStart[g]; b < sat.bandStart[g + 1]; ++b) {
        agc->bandGain[static_cast<size_t>(b)] *= sat.gain[g];
    }
}

// Gives every band the same starting gain and returns the output factor in e, which the callers
// need again for pwFrameWeighted. Mode 0 replaces outputGain with 1; modes 2 and 3 leave out the
// estimator gains.
void startBlock(Agc* agc, float outputGain, float* e)
{
    const bool estimating = agc->mode == 0 || agc->mode == 1;
    const float g = estimating ? agc->fast.gain * agc->slow.gain : 1.0f;
    *e = agc->mode == 0 ? 1.0f : outputGain;
    std::fill(agc->bandGain.begin(), agc->bandGain.end(), g * *e);
}

// Goes through three phases counted by frame. With skip 1, block 0 changes nothing, blocks 1 to 28
// use the quick start-up constants, and from then on frame stays at 29 and the rates of the
// parameter set apply.
void updateFast(AgcFastEstimator& f, float x)
{
    const int n = f.frame;
    const int a = f.skip;
    if (n < a) {
        ++f.frame;
        return;
    }
    const float old = f.pwEst;
    if (n < a + 28) {
        const float c = f.pwEst > x ? 0.5615f : 0.9578f;
        f.pwEst = c * f.pwEst + (1.0f - c) * x;
        f.pwEst = std::min(f.pwEst, old * f.riseLimit);
        // The floor comes after the rise cap so that it wins, and it keeps silence from driving
        // pwEst to zero ahead of the log10 below.
        f.pwEst = std::max(f.pwEst, 2.0f * f.floor);
        ++f.frame;
    } else {
        const float c = f.pwEst > x ? f.release : 0.9578f;
        f.pwEst = c * f.pwEst + (1.0f - c) * x;
        // The share of the floor added to old loosens the rise cap near the floor and hardly
        // matters for loud input.
        f.pwEst = std::min(f.pwEst, (f.floor * 0.046f + old) * f.riseLimit);
        f.pwEst = std::max(f.pwEst, f.floor);
    }
    f.target = pow10((10.0 * std::log10(static_cast<double>(f.pwEst)) * f.slope + f.offset) / 10.0);
    const float p = f.gain * f.gain * f.pwEst;
    // While p lies between 0.912 times the target and the target, neither branch runs and the gain
    // holds, which stops it from hunting.
    if (f.target < p) {
        f.gain = std::max(f.gain * 0.9947f, f.minGain);
    } else if (static_cast<double>(f.target) * 0.912 >= static_cast<double>(p)) {
        // n is the count from before the increment, so 2.3356 applies to 7 blocks and 1.5936 to
        // the next 21. Six steps of 2.3356 lift the initial gain of 0.0078 past 1.
        const float factor = n < a + 7 ? 2.3356f : n < a + 28 ? 1.5936f : f.stepUp;
        f.gain = std::min(f.gain * factor, f.maxGain);
    }
}

// Follows the same scheme as updateFast with a start-up of 20 blocks, in which the input counts
// about 2 dB louder. Its gain is capped at 1, so it can only attenuate.
void updateSlow(AgcSlowEstimator& s, float x)
{
    const int n = s.frame;
    const int a = s.skip;
    if (n < a) {
        ++s.frame;
        return;
    }
    const bool startUp = n <= a + 19;
    const float old = s.pwEst;
    if (startUp) {
        const float xs = 1.5849f * x;
        const float c = s.pwEst > xs ? 0.5146f : 0.8284f;
        s.pwEst = c * s.pwEst + (1.0f - c) * xs;
        s.pwEst = std::min(s.pwEst, old * 4.3873f);
        ++s.frame;
    } else {
        s.pwEst = s.release * s.pwEst + (1.0f - s.release) * x;
        s.pwEst = std::min(s.pwEst, (s.floor * 0.005f + old) * s.riseLimit);
    }
    s.pwEst = std::max(s.pwEst, s.floor);
    s.target = pow10((10.0 * std::log10(static_cast<double>(s.pwEst)) * s.slope + s.offset) / 10.0);
    const float p = s.gain * s.gain * s.pwEst;
    if (s.target > p) {
        // A rise needs p well under the target: below a quarter in start-up, then below
        // raiseRatio, a tenth for a slowRaise of 10 dB. In between the gain holds.
        const float r = startUp ? 0.25f : s.raiseRatio;
        if (s.target * r > p) {
            s.gain = std::min(s.gain * (startUp ? 1.3621f : 1.0873f), 1.0f);
        }
    } else {
        s.gain = std::max(s.gain * (startUp ? 0.6104f : 0.9946f), s.minGain);
    }
}

} // namespace

const AgcParameters& agc_parameter_set(int which)
{
    static const float thresholdsAB[3] = {-11.0f, -4.3f, 1.5f};
    static const float thresholdsC[3] = {-9.5f, -3.3f, 2.0f};
    static const AgcParameters sets[3] = {
        makeSet(0, 0.6f, 2, -9, -9.1f, -32.9f, -49.8f, 0, -23, thresholdsAB),
        makeSet(20, 1.2f, 4, 11.3f, -40, -24, -38, -45, -23, thresholdsAB),
        makeSet(0, 0.6f, 2, -7, -7.1f, -32.9f, -49.8f, 0, -24, thresholdsC),
    };
    // Clamping makes an index of -1 yield set 0 and 5 yield set 2.
    return sets[std::clamp(which, 0, 2)];
}

void agc_create(Agc** out, int fftSize, int hop, int sampleRate, int sources, int outputs, int bands,
                const int* bandEdges, int spectralMode)
{
    auto agc = std::make_unique<Agc>();
    agc->fftSize = fftSize;
    agc->hop = hop;
    agc->sampleRate = sampleRate;
    agc->sources = sources;
    agc->bands = bands;
    agc->bandWeight.assign(static_cast<size_t>(bands), 0.0f);
    agc->pwBand.assign(static_cast<size_t>(std::max(sources, 0)), std::vector<float>(static_cast<size_t>(bands), 0.0f));
    agc->bandGain.assign(static_cast<size_t>(bands), 1.0f);
    GainStage* limiter = nullptr;
    gain_stage_create(&limiter, sampleRate, outputs);
    agc->outputLimiter.reset(limiter);
    // Has to come last: it fills bandWeight, clears pwBand and resets the output limiter, which
    // must all exist by now.
    agc_set_mode(agc.get(), bandEdges, spectralMode, 3);
    *out = agc.release();
}

void agc_set_mode(Agc* agc, const int* bandEdges, int spectralMode, int mode)
{
    agc->mode = mode;
    // A spectralMode of 1 selects set 2 whatever the mode; otherwise mode 0 takes set 1 and the
    // other modes set 0.
    const AgcParameters& p = agc_parameter_set(spectralMode == 1 ? 2 : mode == 0 ? 1 : 0);
    const double n = agc->fftSize, h = agc->hop, r = agc->sampleRate;
    const double d = n * 0.125;
    for (int b = 0; b < agc->bands; ++b) {
        // Bands past 31 reuse the last table weight. The divisors scale by n / 8 and average over
        // the n / 2 + 1 bins, for n = 1024 by 128 * 513.
        agc->bandWeight[static_cast<size_t>(b)] =
            static_cast<float>(std::pow(10.0, p.bandWeightDb[std::min(b, 31)] / 10.0) / d / (n / 2 + 1));
    }
    AgcFastEstimator& f = agc->fast;
    f.skip = p.skip;
    f.maxGain = pow10(p.fastMaxGainDb / 20.0);
    // Rates are in dB per second and h / r is the block length. At hop 512, 48 kHz and 0.6 dB/s
    // the release is 10^-0.00064, about 0.9985. Powers divide by 10, the gain step stepUp by 20.
    f.release = pow10(-h * p.fastRate / r / 10.0);
    f.riseLimit = pow10(h * p.fastRise / r / 10.0);
    f.floor = pow10((p.fastReference - 14.0) / 10.0);
    // Chosen so that an input at fastReference gets a target fastMaxGainDb above it. In set 1 the
    // slope is 31.3 / 40 = 0.7825, and -40 dB maps to -20 dB.
    f.slope = std::min(-(p.fastOffset - p.fastReference - p.fastMaxGainDb) / p.fastReference, 1.0f);
    f.offset = p.fastOffset;
    f.stepUp = pow10(h * p.fastRate / r / 20.0);
    f.minGain = pow10(p.fastMinGainDb / 20.0);
    f.frame = 0;
    // Starts at the input power that the maximum gain would lift to 0.7134; a maximum gain of 10
    // gives 0.007134.
    f.pwEst = 0.7134f / (f.maxGain * f.maxGain);
    f.target = 0.0f;
    f.gain = 0.0078f;

    AgcSlowEstimator& s = agc->slow;
    s.skip = p.skip;
    s.release = pow10(-h * p.slowRate / r / 10.0);
    s.riseLimit = pow10(h * p.slowRise / r / 10.0);
    s.floor = pow10((p.slowReference - 15.0) / 10.0);
    // With this slope the target equals the level at slowReference, so no attenuation is asked for
    // there.
    s.slope = -(p.slowOffset - p.slowReference) / p.slowReference;
    s.offset = p.slowOffset;
    s.raiseRatio = pow10(-p.slowRaise / 10.0);
    // Sets 0 and 2 have 0 dB here, a minimum of 1, which together with the cap of 1 in updateSlow
    // pins the slow gain at 1. Set 1 can go down to about 0.0056.
    s.minGain = pow10(p.slowMinGainDb / 20.0);
    s.frame = 0;
    s.pwEst = 0.06f;
    s.target = 0.0f;
    s.gain = 1.0f;

    AgcBassLimiter& bass = agc->bass;
    bass.bands = std::clamp(p.bassBands, 1, agc->bands);
    bass.normaliser = static_cast<float>(1.0 / d / (bandEdges[bass.bands - 1] + 1));
    // The sign is flipped, so -23 dB becomes a power threshold of about 200, and raising the dB
    // value makes the limiter act sooner.
    bass.pwEstThreshold = pow10(-p.bassThresholdDb / 10.0);
    bass.pwEst = 0.0f;
    bass.gain = 1.0f;

    AgcSaturationLimiter& sat = agc->saturation;
    sat.groups = 3;
    sat.curveLength = 18;
    sat.bandStart[0] = 0;
    for (int g = 0; g < 3; ++g) {
        const int last = std::min(p.saturationLastBand[g], agc->bands - 1);
        sat.bandStart[g + 1] = last + 1;
        // s0 is the last bin before the group. The first group has none, and -1 makes the
        // difference count bin 0 as well.
        const double s0 = g == 0 ? -1.0 : bandEdges[sat.bandStart[g] - 1];
        sat.normaliser[g] = static_cast<float>(1.0 / d / (bandEdges[last] - s0));
        sat.thresholdDb[g] = p.saturationThresholdDb[g];
        std::copy(p.curves[g], p.curves[g] + 18, sat.curves[g]);
        sat.pwEst[g] = 0.0f;
        sat.gain[g] = 1.0f;
        // Only an initial value: both process functions derive it again from the dB threshold
        // before limiting.
        sat.pwEstThreshold[g] = 1.0f;
    }

    for (std::vector<float>& row : agc->pwBand) {
        std::fill(row.begin(), row.end(), 0.0f);
    }
    std::fill(agc->bandGain.begin(), agc->bandGain.end(), 1.0f);
    agc->pwFrameWeighted = 0.0f;
    gain_stage_reset(agc->outputLimiter.get());
}

void agc_process(Agc* agc, const Spectrum* spectra, const int* bandEdges, float outputGain, float outScale,
                 const float* directGain, const float* diffuseGain, const float* azimuth)
{
    float e = 1.0f;
    startBlock(agc, outputGain, &e);
    const int bands = agc->bands;
    if (agc->mode == 0 || agc->mode == 1) {
        for (int s = 0; s < agc->sources; ++s) {
            const float factor = directGain[s] * directGain[s] + diffuseGain[s] * diffuseGain[s];
            bandPowers(spectra[s], bandEdges, bands, factor, agc->pwBand[static_cast<size_t>(s)].data());
        }
        float pw = 0.0f;
        for (int s = 0; s < agc->sources; ++s) {
            for (int b = 0; b < agc->bass.bands; ++b) {
                const float g = agc->bandGain[static_cast<size_t>(b)];
                pw += g * g * agc->pwBand[static_cast<size_t>(s)][static_cast<size_t>(b)];
            }
        }
        // Runs before the group sums so that they see the bass bands already lowered and do not
        // cut the same excess twice.
        bassLimit(agc, agc->bass.normaliser * pw);
        AgcSaturationLimiter& sat = agc->saturation;
        for (int g = 0; g < 3; ++g) {
            float sum = 0.0f;
            for (int s = 0; s < agc->sources; ++s) {
                float group = 0.0f;
                for (int b = sat.bandStart[g]; b < sat.bandStart[g + 1]; ++b) {
                    const float gain = agc->bandGain[static_cast<size_t>(b)];
                    group += gain * gain * agc->pwBand[static_cast<size_t>(s)][static_cast<size_t>(b)];
                }
                // The curve makes sources at the side count as stronger: at 90 degrees the third
                // group adds 5 dB, a factor of about 3.16.
                sum += pow10(sat.curves[g][directionIndex(azimuth[s])] / 10.0) * group;
            }
            sat.pwEstThreshold[g] = pow10(-sat.thresholdDb[g] / 10.0);
            saturationLimit(agc, g, sat.normaliser[g] * sum);
        }
    }
    // Applied after the limiters, so outScale does not influence what they measure.
    for (float& g : agc->bandGain) {
        g *= outScale;
    }
    if (agc->mode == 0 || agc->mode == 1) {
        float sum = 0.0f;
        for (int s = 0; s < agc->sources; ++s) {
            for (int b = 0; b < bands; ++b) {
                sum += agc->pwBand[static_cast<size_t>(s)][static_cast<size_t>(b)] *
                       agc->bandWeight[static_cast<size_t>(b)];
            }
        }
        // Leaves out the estimator and limiter gains, so the estimators see the level before their
        // own control; only the output factor counts, squared because this is a power.
        agc->pwFrameWeighted = e * e * sum;
    }
}

// Follows agc_process for input given as band energies, but judges by the strongest source instead
// of the sum over sources. The scaled result goes to gainsOut, while bandGain stays without
// outScale.
void agc_process_spectral(Agc* agc, const float* const* bandEnergy, const float* bandWeightIn, const float* bandAzimuth,
                          float* gainsOut, float outputGain, float outScale)
{
    float e = 1.0f;
    startBlock(agc, outputGain, &e);
    const int bands = agc->bands;
    if (agc->mode == 0 || agc->mode == 1) {
        for (int c = 0; c < agc->sources; ++c) {
            for (int b = 0; b < bands; ++b) {
                agc->pwBand[static_cast<size_t>(c)][static_cast<size_t>(b)] = bandEnergy[c][b] * bandWeightIn[b];
            }
        }
        float pw = 0.0f;
        for (int c = 0; c < agc->sources; ++c) {
            float sum = 0.0f;
            for (int b = 0; b < agc->bass.bands; ++b) {
                const float g = agc->bandGain[static_cast<size_t>(b)];
                sum += g * g * agc->pwBand[static_cast<size_t>(c)][static_cast<size_t>(b)];
            }
            pw = std::max(pw, sum);
        }
        bassLimit(agc, agc->bass.normaliser * pw);
        AgcSaturationLimiter& sat = agc->saturation;
        for (int g = 0; g < 3; ++g) {
            float pwg = 0.0f;
            for (int c = 0; c < agc->sources; ++c) {
                float sum = 0.0f;
                for (int b = sat.bandStart[g]; b < sat.bandStart[g + 1]; ++b) {
                    const float gain = agc->bandGain[static_cast<size_t>(b)];
                    sum += gain * gain * agc->pwBand[static_cast<size_t>(c)][static_cast<size_t>(b)];
                }
                pwg = std::max(pwg, sum);
            }
            pwg *= sat.normaliser[g];
            float thresholdDb = sat.thresholdDb[g];
            if (pwg > 0.001f) {
                // The curve values are summed separately by the sign of the azimuth, and the
                // larger sum is divided by the full band count. Four bands of 2 dB on one side
                // shift the threshold by 2 dB, two on each side by 1 dB.
                float front = 0.0f, back = 0.0f;
                for (int b = sat.bandStart[g]; b < sat.bandStart[g + 1]; ++b) {
                    const float curve = sat.curves[g][directionIndex(bandAzimuth[b])];
                    if (bandAzimuth[b] >= 0.0f) {
                        front += curve;
                    } else {
                        back += curve;
                    }
                }
                const int count = sat.bandStart[g + 1] - sat.bandStart[g];
                if (count > 0) {
                    thresholdDb += std::max(front, back) / static_cast<float>(count);
                }
            }
            // A positive shift lowers the linear threshold: -11 dB gives about 12.6, -9 dB about
            // 7.9.
            sat.pwEstThreshold[g] = pow10(-thresholdDb / 10.0);
            saturationLimit(agc, g, pwg);
        }
    }
    for (int b = 0; b < bands; ++b) {
        gainsOut[b] = agc->bandGain[static_cast<size_t>(b)] * outScale;
    }
    if (agc->mode == 0 || agc->mode == 1) {
        float best = 0.0f;
        for (int c = 0; c < agc->sources; ++c) {
            float sum = 0.0f;
            for (int b = 0; b < bands; ++b) {
                sum += agc->pwBand[static_cast<size_t>(c)][static_cast<size_t>(b)] *
                       agc->bandWeight[static_cast<size_t>(b)];
            }
            best = std::max(best, sum);
        }
        agc->pwFrameWeighted = e * e * best;
    }
}

void agc_analyse_output(Agc* agc, float* left, float* right, int frames)
{
    GainStage* limiter = agc->outputLimiter.get();
    std::fill(limiter->maxAmp.begin(), limiter->maxAmp.end(), 0.0f);
    float* channels[2] = {left, right};
    const int count = std::min(limiter->channelCount, 2);
    for (int b = 0; b < frames / kPeakLimiterBlock; ++b) {
        peak_limiter_block(limiter, channels, count, 1.0f, b * kPeakLimiterBlock);
    }
    if (agc->mode == 0 || agc->mode == 1) {
        // The fast estimator works on the level after the slow gain and has to run first, because
        // updateSlow replaces the slow gain that shaped this block.
        updateFast(agc->fast, agc->slow.gain * agc->slow.gain * agc->pwFrameWeighted);
        updateSlow(agc->slow, agc->pwFrameWeighted);
    }
}

void agc_free(Agc* agc)
{
    delete agc;
}
