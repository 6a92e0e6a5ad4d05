/*
 * Answers which three members surround a direction and how loud each should be. Creation computes
 * the VBAP gains at each whole-degree direction and lets direction_panner_pick store three members
 * per grid point. A lookup takes the members from the nearest grid point but computes the gains
 * for the exact direction, using the panner's scratch array. Two members form a special mode
 * without table or grid.
 */
#include "DirectionPanner.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;

void unitVector(float azimuthDeg, float elevationDeg, float v[3])
{
    const float az = azimuthDeg * kPi / 180.0f;
    const float el = elevationDeg * kPi / 180.0f;
    v[0] = std::cos(az) * std::cos(el);
    v[1] = std::sin(az) * std::cos(el);
    v[2] = std::sin(el);
}

float dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

void direction_panner_pick(float* gains, int count, const float* memberVectors, const float p[3], int32_t out[3])
{
    int32_t picks[3];
    float pickGains[3];
    for (int pass = 0; pass < 3; ++pass) {
        // Starting below 0 lets member 0 win once no positive gain is left: gains {0, 0.6, 0.8, 0}
        // pick 2, 1 and then 0. Member 0 can therefore appear more than once.
        float best = -1.0f;
        int32_t member = 0;
        for (int i = 0; i < count; ++i) {
            if (gains[i] > best) {
                best = gains[i];
                member = i;
            }
        }
        picks[pass] = member;
        pickGains[pass] = best;
        // Clearing the gain keeps the next pass from picking this member again while a positive
        // gain remains.
        gains[member] = 0.0f;
    }
    float closeness[3];
    for (int i = 0; i < 3; ++i) {
        closeness[i] = dot(memberVectors + 3 * picks[i], p);
    }
    // The choice carries over between passes: a written pick has closeness -2 and can no longer win
    // against an unwritten one, whose closeness is at least -1.
    int choice = 0;
    for (int pass = 0; pass < 3; ++pass) {
        float best = -2.0f;
        if (closeness[0] > -1.999f) {
            choice = 0;
            best = closeness[0];
        }
        for (int i = 1; i < 3; ++i) {
            // With gains of 0 or more the picks come in falling order of gain, so a later one has
            // to be clearly closer to go first: closeness 0.9005 against 0.9 leaves the louder
            // pick in front.
            if (closeness[i] > best + 0.001f || (closeness[i] >= best && pickGains[i] > pickGains[choice])) {
                choice = i;
                best = closeness[i];
            }
        }
        out[pass] = picks[choice];
        closeness[choice] = -2.0f;
    }
}

void direction_panner_create(direction_panner** out, const float* azimuthsDeg, const float* elevationsDeg, int count)
{
    *out = nullptr;
    if (count < 2) {
        return;
    }
    // make_unique zeroes the plain fields, which is what leaves twoMember at 0 in table mode.
    // Until release the panner is freed on each early return, and *out stays null.
    auto panner = std::make_unique<direction_panner>();
    panner->memberCount = count;
    panner->memberVectors.assign(static_cast<size_t>(count) * 3, 0.0f);
    for (int i = 0; i < count; ++i) {
        unitVector(azimuthsDeg[i], elevationsDeg[i], panner->memberVectors.data() + 3 * i);
    }
    if (count == 2) {
        panner->twoMember = 1;
        *out = panner.release();
        return;
    }
    vbap_table* table = nullptr;
    vbap_table_create_unrestricted(&table, azimuthsDeg, elevationsDeg, count);
    if (!table) {
        return;
    }
    // The panner takes the table over before the grid is built; the raw pointer is only borrowed
    // from here on.
    panner->table.reset(table);
    panner->gains.assign(static_cast<size_t>(count), 0.0f);
    panner->grid.assign(static_cast<size_t>(kDirectionPannerAzimuths) * kDirectionPannerElevations * 3, 0);
    for (int a = 0; a < kDirectionPannerAzimuths; ++a) {
        for (int r = 0; r < kDirectionPannerElevations; ++r) {
            const float azimuth = static_cast<float>(a), elevation = static_cast<float>(r - 90);
            // The gains are computed anew for each point because the pick below overwrites them.
            vbap_table_gains(table, azimuth, elevation, panner->gains.data());
            float p[3];
            unitVector(azimuth, elevation, p);
            // Azimuth 10 and elevation 0 give point 10 * 181 + 90 = 1900, whose members start at
            // grid entry 5700. The lookup has to use the same formula.
            const size_t point = static_cast<size_t>(a) * kDirectionPannerElevations + static_cast<size_t>(r);
            direction_panner_pick(panner->gains.data(), count, panner->memberVectors.data(), p,
                                  panner->grid.data() + point * 3);
        }
    }
    *out = panner.release();
}

void direction_panner_free(direction_panner* panner)
{
    delete panner;
}

void direction_panner_lookup(direction_panner* panner, float azimuthDeg, float elevationDeg, float gains[3],
                             int32_t members[3])
{
    // Directions can come from received metadata: whatever their value, the grid is indexed inside.
    float azimuth = std::isfinite(azimuthDeg) ? std::fmod(azimuthDeg, 360.0f) : 0.0f;
    if (azimuth < 0.0f) {
        azimuth += 360.0f;
    }
    const float elevation = std::isfinite(elevationDeg) ? std::clamp(elevationDeg, -90.0f, 90.0f) : 0.0f;
    if (panner->twoMember) {
        float p[3];
        unitVector(azimuth, elevation, p);
        const bool nearerOne = dot(panner->memberVectors.data() + 3, p) > dot(panner->memberVectors.data(), p);
        members[0] = nearerOne ? 1 : 0;
        members[1] = nearerOne ? 0 : 1;
        members[2] = 0;
        // Both members get the same gain whatever the direction, with squares that add up to 1;
        // only their order depends on it. The third entry is a filler with gain 0.
        gains[0] = gains[1] = std::sqrt(0.5f);
        gains[2] = 0.0f;
        return;
    }
    vbap_table_gains(panner->table.get(), azimuth, elevation, panner->gains.data());
    // Rounds to the nearest degree and wraps: 359.7 gives 720 and so column 0. An azimuth that
    // rounded up to exactly 360 above also lands there.
    const int column = static_cast<int>(azimuth + 360.5f) % kDirectionPannerAzimuths;
    // The clamped elevation keeps the row within 0 (at -90) and 180 (at 90).
    const int row = static_cast<int>(elevation + 90.5f);
    const int32_t* point =
        panner->grid.data() + (static_cast<size_t>(column) * kDirectionPannerElevations + static_cast<size_t>(row)) * 3;
    for (int i = 0; i < 3; ++i) {
        members[i] = point[i];
        gains[i] = panner->gains[static_cast<size_t>(point[i])];
    }
}
