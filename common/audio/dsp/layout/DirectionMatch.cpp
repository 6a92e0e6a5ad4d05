/*
 * Pairs directions of two sets by their unit vectors, taking the largest cosine first.
 * direction_match wraps both azimuth lists in place, sorts copies by azimuth, fills a similarity
 * matrix and strikes out the row and column of each pair it takes. Everything between sorting and
 * output works on sorted positions, which are mapped back to input positions only at the end.
 * direction_match_two needs no matrix: it spreads its picks with a fixed list of seed directions
 * and then names the nearer reference.
 */
#include "DirectionMatch.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

constexpr float kPi = 3.1415927f;

// A direction with x at azimuth 0, y at azimuth 90 and z up; the dot product of two is the cosine
// of the angle between them.
struct Unit
{
    float x, y, z;
};

Unit unit(float azimuthDeg, float elevationDeg)
{
    const float az = azimuthDeg / 180.0f * kPi;
    const float el = elevationDeg / 180.0f * kPi;
    return {std::cos(az) * std::cos(el), std::sin(az) * std::cos(el), std::sin(el)};
}

float dot(const Unit& a, const Unit& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The arrays share one index, the position after sorting; order[i] leads back to the caller's
// position.
struct SortedSet
{
    std::vector<float> azimuth, elevation;
    std::vector<int32_t> order;
    std::vector<Unit> vector;
};

SortedSet sortedSet(const float* azimuths, const float* elevations, int count)
{
    SortedSet set;
    const size_t n = static_cast<size_t>(count);
    set.azimuth.resize(n);
    set.elevation.resize(n);
    set.order.resize(n);
    sort_directions_by_azimuth(azimuths, elevations, set.azimuth.data(), set.elevation.data(), set.order.data(), count);
    for (size_t i = 0; i < n; ++i) {
        set.vector.push_back(unit(set.azimuth[i], set.elevation[i]));
    }
    return set;
}

// Azimuth and elevation of the seeds in order of use. The horizontal ones come as opposite pairs
// (30 and -150, -30 and 150), so even a few picks spread around the circle.
const float kSeedDirections[12][2] = {{30, 0},  {-150, 0},  {-30, 0},  {150, 0},  {90, 0}, {-90, 0},
                                      {60, 30}, {-120, 30}, {-60, 30}, {120, 30}, {0, 30}, {180, 30}};

} // namespace

float wrap_degrees(float angle)
{
    // fmod keeps the sign and leaves a value inside (-360, 360), so a single turn is enough to
    // correct it: 270 becomes -90, and -180 becomes 180, the end that belongs to the range.
    float wrapped = std::fmod(angle, 360.0f);
    if (wrapped <= -180.0f) {
        wrapped += 360.0f;
    } else if (wrapped > 180.0f) {
        wrapped -= 360.0f;
    }
    return wrapped;
}

void sort_directions_by_azimuth(const float* azimuths, const float* elevations, float* sortedAzimuths,
                                float* sortedElevations, int32_t* order, int count)
{
    if (count <= 0) {
        return;
    }
    std::iota(order, order + count, 0);
    // Only indices are sorted, so the same order can then carry both angles: azimuths {30, -30, 0}
    // give order {1, 2, 0}.
    std::stable_sort(order, order + count, [azimuths](int32_t a, int32_t b) { return azimuths[a] < azimuths[b]; });
    for (int k = 0; k < count; ++k) {
        sortedAzimuths[k] = azimuths[order[k]];
        sortedElevations[k] = elevations[order[k]];
    }
}

void sort_indices_by_key(const int32_t* keys, int32_t* order, int count)
{
    if (count <= 0) {
        return;
    }
    std::iota(order, order + count, 0);
    // Keys {5, 2, 5} give order {1, 0, 2}; stability keeps index 0 ahead of index 2.
    std::stable_sort(order, order + count, [keys](int32_t a, int32_t b) { return keys[a] < keys[b]; });
}

void direction_match(float* azimuthsA, const float* elevationsA, int countA, float* azimuthsB, const float* elevationsB,
                     int countB, int32_t* outA, int32_t* outB, int pairCount)
{
    // The inner max keeps the upper bound from falling below 0 for a negative count, which
    // std::clamp does not allow. The wrapping below still runs when no pair is wanted.
    pairCount = std::clamp(pairCount, 0, std::max(0, std::min(countA, countB)));
    for (int i = 0; i < countA; ++i) {
        azimuthsA[i] = wrap_degrees(azimuthsA[i]);
    }
    for (int i = 0; i < countB; ++i) {
        azimuthsB[i] = wrap_degrees(azimuthsB[i]);
    }
    if (pairCount == 0) {
        return;
    }
    const SortedSet a = sortedSet(azimuthsA, elevationsA, countA);
    const SortedSet b = sortedSet(azimuthsB, elevationsB, countB);
    const size_t na = static_cast<size_t>(countA), nb = static_cast<size_t>(countB);
    // S[b][a]: similarity of B member b and A member a (sorted positions); C: elevation closeness.
    std::vector<float> s(nb * na), c(nb * na);
    for (size_t j = 0; j < nb; ++j) {
        for (size_t i = 0; i < na; ++i) {
            s[j * na + i] = dot(b.vector[j], a.vector[i]);
            c[j * na + i] = std::cos((b.elevation[j] - a.elevation[i]) / 180.0f * kPi);
        }
    }
    std::vector<int32_t> pairA, pairB; // sorted positions, in recording order
    if (countA >= countB) {
        for (size_t j = 0; j < nb; ++j) {
            for (size_t i = 0; i < na; ++i) {
                // With A members to spare, those above the horizon are preferred: for B at
                // elevation 0, A members 30 degrees above and below it score 0.866 each, and the
                // bonus lifts the upper one to 0.876.
                if (a.elevation[i] > 0.0f) {
                    s[j * na + i] += 0.01f;
                }
            }
        }
        std::vector<char> used(na, 0);
        std::vector<int32_t> rowMember(nb, -1);
        for (int pass = 0; pass < countB; ++pass) {
            // -2 lies below any cosine, so it serves both as the start value and as the mark of a
            // struck-out entry, which cannot pass the comparison below.
            float passBest = -2.0f;
            int32_t passMember = -1;
            for (size_t j = 0; j < nb; ++j) {
                float rowBest = -2.0f;
                rowMember[j] = -1;
                for (size_t i = 0; i < na; ++i) {
                    const float v = s[j * na + i];
                    // The margin makes rounding noise count as a tie, and a tie stays with the
                    // lower sorted position.
                    if (v > rowBest + 0.0001f) {
                        rowBest = v;
                        rowMember[j] = static_cast<int32_t>(i);
                        if (v > passBest + 0.0001f) {
                            passBest = v;
                            passMember = static_cast<int32_t>(j);
                        }
                    }
                }
            }
            // A has at least as many members as B, so each pass still has entries to choose from;
            // the loop ends early only on values that compare with nothing, such as NaN.
            if (passMember < 0) {
                break;
            }
            const size_t j = static_cast<size_t>(passMember);
            const size_t i = static_cast<size_t>(rowMember[j]);
            pairB.push_back(passMember);
            pairA.push_back(rowMember[j]);
            // Striking out the column and then the row keeps both members out of the later passes.
            for (size_t k = 0; k < nb; ++k) {
                s[k * na + i] = -2.0f;
            }
            for (size_t k = 0; k < na; ++k) {
                s[j * na + k] = -2.0f;
            }
            used[i] = 1;
        }
        // Mirror-image B members (a left and a right loudspeaker) should get mirror-image A members
        // where one is left over.
        const size_t pairs = pairA.size();
        // Example at elevation 0: B {30, -30} and A {40, -40, -25} first give -30 with -25 and 30
        // with 40. The A members are not mirrored, but the unused -40 mirrors 40, so it replaces
        // -25. The comparisons are exact, so nearly symmetric layouts are left as they are.
        for (size_t p = 0; p < pairs; ++p) {
            for (size_t q = p + 1; q < pairs; ++q) {
                const size_t bp = static_cast<size_t>(pairB[p]), bq = static_cast<size_t>(pairB[q]);
                const bool mirroredB = b.azimuth[bp] == -b.azimuth[bq] && b.elevation[bp] == b.elevation[bq];
                const size_t ap = static_cast<size_t>(pairA[p]), aq = static_cast<size_t>(pairA[q]);
                if (!mirroredB || a.azimuth[ap] == -a.azimuth[aq]) {
                    continue;
                }
                for (size_t i = 0; i < na; ++i) {
                    if (used[i]) {
                        continue;
                    }
                    const size_t currentP = static_cast<size_t>(pairA[p]), currentQ = static_cast<size_t>(pairA[q]);
                    // The partner of the earlier, more similar pair is tried first as the one to
                    // keep; only if this candidate does not mirror it is the later pair's partner
                    // kept instead.
                    if (a.azimuth[i] == -a.azimuth[currentP] && a.elevation[i] == a.elevation[currentP]) {
                        pairA[q] = static_cast<int32_t>(i);
                        break;
                    }
                    if (a.azimuth[i] == -a.azimuth[currentQ] && a.elevation[i] == a.elevation[currentQ]) {
                        pairA[p] = static_cast<int32_t>(i);
                        break;
                    }
                }
            }
        }
    } else {
        for (size_t j = 0; j < nb; ++j) {
            for (size_t i = 0; i < na; ++i) {
                // With fewer A members than B members the bonus goes to those below the horizon.
                // It is the same for a whole column, so it changes which A member chooses first,
                // not which B member it prefers.
                if (a.elevation[i] < 0.0f) {
                    s[j * na + i] += 0.01f;
                }
            }
        }
        std::vector<int32_t> best(na, -1);
        for (int pass = 0; pass < countA; ++pass) {
            float passBest = -2.0f;
            int32_t passMember = -1;
            for (size_t i = 0; i < na; ++i) {
                float bestValue = -2.0f, bestCloseness = -2.0f;
                best[i] = -1;
                for (size_t j = 0; j < nb; ++j) {
                    const float v = s[j * na + i];
                    const float closeness = c[j * na + i];
                    // Equal similarity is settled by elevation: for A at (0, 0), B members at (0,
                    // 30) and (30, 0) both score 0.866, but the second has closeness 1 against
                    // 0.866 and wins.
                    if (v > bestValue + 0.0001f || (v > bestValue - 0.0001f && closeness > bestCloseness + 0.0001f)) {
                        bestValue = v;
                        bestCloseness = closeness;
                        best[i] = static_cast<int32_t>(j);
                        if (v > passBest + 0.0001f) {
                            passBest = v;
                            passMember = static_cast<int32_t>(i);
                        }
                    }
                }
            }
            if (passMember < 0) {
                break;
            }
            const size_t i = static_cast<size_t>(passMember);
            const size_t j = static_cast<size_t>(best[i]);
            pairA.push_back(passMember);
            pairB.push_back(best[i]);
            for (size_t k = 0; k < nb; ++k) {
                s[k * na + i] = -2.0f;
            }
            for (size_t k = 0; k < na; ++k) {
                s[j * na + k] = -2.0f;
            }
        }
    }
    // Pairs are formed beyond pairCount, so the mirror step above also weighs pairs that are not
    // written. Output entries from recorded onwards stay untouched.
    const int recorded = std::min(pairCount, static_cast<int>(pairA.size()));
    for (int p = 0; p < recorded; ++p) {
        outA[p] = a.order[static_cast<size_t>(pairA[static_cast<size_t>(p)])];
        outB[p] = b.order[static_cast<size_t>(pairB[static_cast<size_t>(p)])];
    }
}

void direction_match_two(const float* referenceAzimuths, const float* referenceElevations, const float* azimuthsB,
                         const float* elevationsB, int countB, int32_t* outSide, int32_t* outMember, int pairCount)
{
    // 12 is the number of seed rows; a larger count would read past the table.
    pairCount = std::clamp(pairCount, 0, std::max(0, std::min(countB, 12)));
    const Unit reference[2] = {unit(referenceAzimuths[0], referenceElevations[0]),
                               unit(referenceAzimuths[1], referenceElevations[1])};
    std::vector<Unit> members;
    for (int j = 0; j < countB; ++j) {
        members.push_back(unit(azimuthsB[j], elevationsB[j]));
    }
    std::vector<char> taken(static_cast<size_t>(std::max(countB, 0)), 0);
    for (int p = 0; p < pairCount; ++p) {
        int member = p;
        // When each B member is wanted there is nothing to select, and the members go out in input
        // order instead of seed order.
        if (countB != pairCount) {
            const Unit seed = unit(kSeedDirections[p][0], kSeedDirections[p][1]);
            float best = -2.0f;
            member = -1;
            for (int j = 0; j < countB; ++j) {
                const float v = dot(members[static_cast<size_t>(j)], seed);
                if (!taken[static_cast<size_t>(j)] && v > best) {
                    best = v;
                    member = j;
                }
            }
            if (member < 0) { // directions that compare with nothing (not numbers): the first free one
                // A free member exists here, because this branch runs only with pairCount below
                // countB and each earlier pair took one.
                member = static_cast<int>(std::find(taken.begin(), taken.end(), 0) - taken.begin());
            }
            taken[static_cast<size_t>(member)] = 1;
        }
        const Unit& m = members[static_cast<size_t>(member)];
        outMember[p] = member;
        // The larger cosine means the smaller angle; a tie goes to reference 0.
        outSide[p] = dot(m, reference[1]) > dot(m, reference[0]) ? 1 : 0;
    }
}
