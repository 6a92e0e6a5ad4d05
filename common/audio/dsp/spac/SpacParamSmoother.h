#pragma once

#include "core/DirectionTable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Turns the analysed per-band direct-sound ratio and band energy into the weights with which the
// synthesis blends new panning gains into its running gains: loud, direct blocks move the panning,
// quiet or diffuse ones hardly do, and a fast head turn switches to near-instant updates. Optionally
// re-estimates the ratio from the consistency of the direction over time. Owned by one processor and
// used on its audio thread only.
struct spac_param_smoother
{
    float previous_yaw;
    std::vector<float> steady_weight;
    std::vector<float> turning_weight;
    int32_t band_count;
    uint8_t refine_ratio;
    std::vector<float> direct_energy;
    std::vector<float> diffuse_energy;
    std::vector<std::array<float, 3>> direct_vector;
    std::vector<float> direct_total;
};

// *out is null when bands is outside 1 .. 32 (the weight tables hold 32).
void spac_param_smoother_create(spac_param_smoother** out, int bands, int refineRatio);
// listenerYaw in radians. In refine mode the table's ratios are rewritten.
void spac_param_smoother_process(spac_param_smoother* smoother, direction_table* directions, float listenerYaw,
                                 float* newGainWeight, float* oldGainWeight);
void spac_param_smoother_free(spac_param_smoother* smoother);

struct SpacParamSmootherDeleter
{
    void operator()(spac_param_smoother* smoother) const { spac_param_smoother_free(smoother); }
};
using SpacParamSmootherPtr = std::unique_ptr<spac_param_smoother, SpacParamSmootherDeleter>;
