#pragma once

#include "SpacConfig.h"
#include "SpacSynth.h"

#include <cstdint>
#include <memory>
#include <vector>

// Keeps the diffuse channels of headphone rendering anchored in the scene: pairs of a lower (-35.26
// degrees) and an upper (+35.26 degrees) channel at fixed azimuths, each rendered at the virtual
// loudspeaker of its ring nearest its direction seen from the head, moved with a 10-degree hysteresis
// as the listener turns, and the moves reported to the convolver for a cross-fade. Owned by one
// processor and used on its audio thread only (set-up in its allocation).
struct diffuse_filter_selector
{
    std::vector<float> lower_candidates, upper_candidates; // virtual-loudspeaker azimuths, radians
    std::vector<float> lower_direction, upper_direction;   // scene azimuths, radians
    std::vector<float> lower_pick_yaw, upper_pick_yaw;
    std::vector<int32_t> lower_pick, upper_pick;
    int32_t pair_count;
    int32_t candidate_count;
    int32_t array_kind;
};

// *out is null for no pairs or a candidate count the rings cannot hold (1 to 9).
void diffuse_filter_selector_create(diffuse_filter_selector** out, int pairs, int candidates, int arrayKind);
// virtualSpeakerAzimuths: the 36 virtual-loudspeaker azimuths (radians); the rings are entries 3 to 11
// and 24 to 32.
void diffuse_filter_selector_set_directions(diffuse_filter_selector* selector, const float* virtualSpeakerAzimuths);
// listenerYaw in radians; the three arrays are the convolver's (2 x pairs entries each).
void diffuse_filter_selector_update(diffuse_filter_selector* selector, float listenerYaw, int32_t* currentTargets,
                                    int32_t* previousTargets, uint8_t* changed);
// Pairs microphones with diffuse channels one to one, the most similar directions first.
void diffuse_filter_selector_prepare(diffuse_filter_selector* selector, const spac_config* config, spac_synth* synth);
void diffuse_filter_selector_free(diffuse_filter_selector* selector);

struct DiffuseFilterSelectorDeleter
{
    void operator()(diffuse_filter_selector* selector) const { diffuse_filter_selector_free(selector); }
};
using DiffuseFilterSelectorPtr = std::unique_ptr<diffuse_filter_selector, DiffuseFilterSelectorDeleter>;
