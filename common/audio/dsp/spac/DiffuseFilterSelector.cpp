/*
 * Chooses a virtual loudspeaker for each diffuse channel from the listener's yaw, and reports
 * which choices moved. Creation sizes the state, and set_directions must fill the ring and scene
 * azimuths before update or prepare reads them. Update then runs per block and compares the yaw
 * with the one stored at the last move, while prepare uses the same scene directions once to
 * assign a microphone to each channel. In the arrays shared with the convolver the lower channels
 * come first, then the upper ones.
 */
#include "DiffuseFilterSelector.h"

#include "layout/DirectionMatch.h"

#include <cmath>
#include <memory>

namespace {

constexpr float kPi = 3.1415927f;

float toRadians(float degrees)
{
    return wrap_degrees(degrees) / 180.0f * kPi;
}

// One step into [-pi, pi].
float wrapOnce(float angle)
{
    // A single turn is enough for angles up to 3 pi in size: 3.5 becomes about -2.78.
    if (angle > kPi) {
        return angle - 2.0f * kPi;
    }
    if (angle < -kPi) {
        return angle + 2.0f * kPi;
    }
    return angle;
}

// Keeps the present pick while the yaw is within 10 degrees (0.1745 rad) of pickYaw, otherwise
// searches for the candidate nearest the direction relative to the head. pickYaw follows the
// listener only when the pick moves, so once the limit is passed the search repeats on each call
// until another candidate wins or the head turns back.
void updateChannel(const std::vector<float>& candidates, float direction, float listenerYaw, float& pickYaw,
                   int32_t& pick, uint8_t& changed)
{
    const float drift = wrapOnce(pickYaw - listenerYaw);
    if (std::fabs(drift) <= 0.17453294f) {
        changed = 0;
        return;
    }
    const float target = direction - listenerYaw;
    // Larger than any gap wrapped into [-pi, pi], so the first candidate replaces it. The strict
    // comparison gives ties to the lower index.
    float best = 10.0f;
    int32_t nearest = pick;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const float gap = std::fabs(wrapOnce(target - candidates[k]));
        if (gap < best) {
            best = gap;
            nearest = static_cast<int32_t>(k);
        }
    }
    if (nearest != pick) {
        pick = nearest;
        changed = 1;
        pickYaw = listenerYaw;
    } else {
        changed = 0;
    }
}

} // namespace

void diffuse_filter_selector_create(diffuse_filter_selector** out, int pairs, int candidates, int arrayKind)
{
    *out = nullptr;
    if (pairs < 1 || candidates < 1 || candidates > 9) {
        return;
    }
    auto s = std::make_unique<diffuse_filter_selector>();
    const size_t n = static_cast<size_t>(pairs), c = static_cast<size_t>(candidates);
    s->lower_candidates.assign(c, 0.0f);
    s->upper_candidates.assign(c, 0.0f);
    s->lower_direction.assign(n, 0.0f);
    s->upper_direction.assign(n, 0.0f);
    // A yaw far outside the circle still exceeds the hysteresis after one wrap, which forces a
    // search on the first update.
    s->lower_pick_yaw.assign(n, 100.0f);
    s->upper_pick_yaw.assign(n, 100.0f);
    s->lower_pick.assign(n, 0);
    s->upper_pick.assign(n, 0);
    s->pair_count = pairs;
    s->candidate_count = candidates;
    s->array_kind = arrayKind;
    *out = s.release();
}

void diffuse_filter_selector_free(diffuse_filter_selector* selector)
{
    delete selector;
}

void diffuse_filter_selector_set_directions(diffuse_filter_selector* s, const float* virtualSpeakerAzimuths)
{
    for (int i = 0; i < s->candidate_count; ++i) {
        s->lower_candidates[static_cast<size_t>(i)] = virtualSpeakerAzimuths[3 + i];
        s->upper_candidates[static_cast<size_t>(i)] = virtualSpeakerAzimuths[24 + i];
    }
    for (int j = 0; j < s->pair_count; ++j) {
        float lower, upper;
        // Three pairs put the lower channels at 0, 120 and 240 degrees with the upper ones halfway
        // between. Otherwise the spacing is 90 degrees: lower from 67.5, upper from 22.5.
        if (s->pair_count == 3) {
            lower = 120.0f * static_cast<float>(j);
            upper = 120.0f * static_cast<float>(j) + 60.0f;
        } else {
            lower = 90.0f * static_cast<float>(j) + 67.5f;
            upper = 90.0f * static_cast<float>(j) + 22.5f;
        }
        s->lower_direction[static_cast<size_t>(j)] = toRadians(lower);
        s->upper_direction[static_cast<size_t>(j)] = toRadians(upper);
    }
}

void diffuse_filter_selector_update(diffuse_filter_selector* s, float listenerYaw, int32_t* currentTargets,
                                    int32_t* previousTargets, uint8_t* changed)
{
    const int pairs = s->pair_count;
    for (int j = 0; j < pairs; ++j) {
        const size_t k = static_cast<size_t>(j);
        updateChannel(s->lower_candidates, s->lower_direction[k], listenerYaw, s->lower_pick_yaw[k], s->lower_pick[k],
                      changed[j]);
        updateChannel(s->upper_candidates, s->upper_direction[k], listenerYaw, s->upper_pick_yaw[k], s->upper_pick[k],
                      changed[pairs + j]);
    }
    // The old targets are saved before being overwritten, on calls without a move too, so previous
    // and current agree again one call after a change. The offsets turn a ring index into a
    // loudspeaker number: pick 2 is entry 5 in the lower ring and 26 in the upper.
    for (int j = 0; j < pairs; ++j) {
        previousTargets[j] = currentTargets[j];
        previousTargets[pairs + j] = currentTargets[pairs + j];
        currentTargets[j] = s->lower_pick[static_cast<size_t>(j)] + 3;
        currentTargets[pairs + j] = s->upper_pick[static_cast<size_t>(j)] + 24;
    }
}

void diffuse_filter_selector_prepare(diffuse_filter_selector* s, const spac_config* config, spac_synth* synth)
{
    const int mics = config->mic_count;
    const int channels = 2 * s->pair_count;
    std::vector<float> micAz(static_cast<size_t>(mics)), micEl(static_cast<size_t>(mics));
    spac_config_mic_directions(config, micAz.data(), micEl.data());
    std::vector<float> channelAz(static_cast<size_t>(channels)), channelEl(static_cast<size_t>(channels));
    for (int j = 0; j < s->pair_count; ++j) {
        channelAz[static_cast<size_t>(j)] = s->lower_direction[static_cast<size_t>(j)] * 180.0f / kPi;
        channelEl[static_cast<size_t>(j)] = -35.2644f;
        channelAz[static_cast<size_t>(s->pair_count + j)] = s->upper_direction[static_cast<size_t>(j)] * 180.0f / kPi;
        channelEl[static_cast<size_t>(s->pair_count + j)] = 35.2644f;
    }
    const int pairs = std::min(mics, channels);
    std::vector<int32_t> mic(static_cast<size_t>(pairs)), channel(static_cast<size_t>(pairs));
    direction_match(micAz.data(), micEl.data(), mics, channelAz.data(), channelEl.data(), channels, mic.data(),
                    channel.data(), pairs);
    for (int p = 0; p < pairs; ++p) {
        const int32_t c = channel[static_cast<size_t>(p)];
        // Channels left without a microphone, or beyond the synth's diffuse count, keep the
        // assignment they had.
        if (c >= 0 && c < synth->diffuse_count) {
            synth->diffuse_mic[static_cast<size_t>(c)] = mic[static_cast<size_t>(p)];
        }
    }
}
