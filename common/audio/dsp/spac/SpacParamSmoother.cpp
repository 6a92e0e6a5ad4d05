/*
 * Turns each band's ratio and energy into a pair of blend weights, whose balance depends on how
 * far the listener's yaw moved since the last call. In refine mode it also replaces the ratio by
 * one that counts a wandering direction as diffuse; the weights still use the ratio as it came in.
 * The table must hold fresh ratios and rotated directions at each call, since refining reads and
 * overwrites the same field.
 */
#include "SpacParamSmoother.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const float kSteadyWeight[32] = {0.05f, 0.05f, 0.05f,  0.05f,   0.05f, 0.05f,  0.05f, 0.055f, 0.065f, 0.08f, 0.095f,
                                 0.11f, 0.13f, 0.155f, 0.1801f, 0.21f, 0.245f, 0.25f, 0.25f,  0.25f,  0.25f, 0.25f,
                                 0.25f, 0.25f, 0.25f,  0.25f,   0.25f, 0.25f,  0.25f, 0.25f,  0.25f,  0.25f};
const float kTurningWeight[32] = {0.2f, 0.2f, 0.2f, 0.2005f, 0.2496f, 0.3499f, 0.4501f, 0.5504f, 0.6496f, 0.7f, 0.7f,
                                  0.7f, 0.7f, 0.7f, 0.7f,    0.7f,    0.7f,    0.7f,    0.7f,    0.7f,    0.7f, 0.7f,
                                  0.7f, 0.7f, 0.7f, 0.7f,    0.7f,    0.7f,    0.7f,    0.7f,    0.7f,    0.7f};

} // namespace

void spac_param_smoother_create(spac_param_smoother** out, int bands, int refineRatio)
{
    *out = nullptr;
    if (bands < 1 || bands > 32) {
        return;
    }
    auto s = std::make_unique<spac_param_smoother>();
    const size_t n = static_cast<size_t>(bands);
    s->previous_yaw = 0.0f;
    s->steady_weight.assign(kSteadyWeight, kSteadyWeight + bands);
    s->turning_weight.assign(kTurningWeight, kTurningWeight + bands);
    s->band_count = bands;
    s->refine_ratio = refineRatio ? 1 : 0;
    s->direct_energy.assign(n, 0.0f);
    s->diffuse_energy.assign(n, 0.0f);
    s->direct_vector.assign(n, {0.0f, 0.0f, 0.0f});
    s->direct_total.assign(n, 0.0f);
    *out = s.release();
}

void spac_param_smoother_free(spac_param_smoother* smoother)
{
    delete smoother;
}

void spac_param_smoother_process(spac_param_smoother* s, direction_table* directions, float listenerYaw,
                                 float* newGainWeight, float* oldGainWeight)
{
    // 1. The head's turn since the last block, in degrees, the short way round.
    float change = std::fabs(listenerYaw - s->previous_yaw) * 180.0f / 3.1415927f;
    // A yaw going from 3.1 to -3.1 radians reads as 355.2 degrees; measured against the full turn
    // it is the true 4.8.
    if (change > 180.0f) {
        change = std::fabs(change - 360.0f);
    }
    s->previous_yaw = listenerYaw;
    for (int i = 0; i < s->band_count; ++i) {
        const size_t k = static_cast<size_t>(i);
        const float ratio = directions->directness[k];
        const float energy = directions->bandEnergy[k];
        // 2. The band's direct amplitude.
        const float amplitude = std::sqrt(std::max(ratio, 0.0f)) * energy;
        if (s->refine_ratio) {
            const float alpha = s->steady_weight[k];
            const double az = directions->rotatedAzimuth[k], el = directions->rotatedElevation[k];
            const float u[3] = {static_cast<float>(std::cos(az) * std::cos(el)),
                                static_cast<float>(std::sin(az) * std::cos(el)), static_cast<float>(std::sin(el))};
            const float direct = ratio * energy;
            std::array<float, 3>& v = s->direct_vector[k];
            for (int c = 0; c < 3; ++c) {
                // A leaky sum with no factor alpha on the input: a steady value settles at input /
                // alpha, 20 times the input for alpha 0.05. The scale cancels, because these sums
                // are used as ratios of one another.
                v[static_cast<size_t>(c)] = (1.0f - alpha) * v[static_cast<size_t>(c)] + direct * u[c];
            }
            s->direct_total[k] = (1.0f - alpha) * s->direct_total[k] + direct;
            const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            // Length of the summed vectors over the sum of their lengths: 1 while the direction
            // holds, near 0 when it scatters. In silence the small term makes it 0 rather than 0 /
            // 0.
            const float consistency = std::clamp(length / (s->direct_total[k] + 1e-20f), 0.0f, 1.0f);
            s->direct_energy[k] = (1.0f - alpha) * s->direct_energy[k] + consistency * direct;
            // The inconsistent part of the direct energy is booked as diffuse. With ratio 0.6,
            // energy 1 and consistency 0.5 the sums take in 0.3 and 0.4 + 0.3, so a steady input
            // tends to a ratio of 0.3 instead of 0.6.
            s->diffuse_energy[k] =
                (1.0f - alpha) * s->diffuse_energy[k] + (1.0f - ratio) * energy + (1.0f - consistency) * direct;
            directions->directness[k] = s->direct_energy[k] / (s->direct_energy[k] + 1e-12f + s->diffuse_energy[k]);
        }
        // 4.
        if (change > 3.5f) {
            newGainWeight[i] = 0.99f * amplitude;
            oldGainWeight[i] = 0.01f;
        } else if (change > 2.5f) {
            newGainWeight[i] = 0.9f * amplitude;
            oldGainWeight[i] = 0.1f;
        } else if (change > 1.5f) {
            newGainWeight[i] = s->turning_weight[k] * amplitude;
            oldGainWeight[i] = 1.0f - s->turning_weight[k];
        } else {
            // The amplitude scales the new weight alone. In band 0 with ratio 0.25 and energy 4 it
            // is 2, giving 0.05 * 2 = 0.1 for the new gains against 0.95 for the old; a silent
            // block gives 0 and adds nothing to the running gains.
            newGainWeight[i] = s->steady_weight[k] * amplitude;
            oldGainWeight[i] = 1.0f - s->steady_weight[k];
        }
    }
}
