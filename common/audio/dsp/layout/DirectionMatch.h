#pragma once

#include <cstdint>

// Sorting and one-to-one matching of direction sets (angles in degrees), for pairing microphones with
// loudspeakers or diffuse channels at set-up. No state; work arrays live for one call.

// fmod(angle, 360) moved into (-180, 180].
float wrap_degrees(float angle);

// order = 0 .. count - 1 sorted by azimuth ascending (equal azimuths keep their input order), and the
// directions in that order.
void sort_directions_by_azimuth(const float* azimuths, const float* elevations, float* sortedAzimuths,
                                float* sortedElevations, int32_t* order, int count);
// order = 0 .. count - 1 sorted by keys[order[k]] ascending, equal keys in input order.
void sort_indices_by_key(const int32_t* keys, int32_t* order, int count);

// Pairs members of A with members of B, most similar directions first: outA[p] and outB[p] are the
// input positions of pair p's members. Both azimuth arrays are wrapped into (-180, 180] in place.
// pairCount is clamped to [0, min(countA, countB)].
void direction_match(float* azimuthsA, const float* elevationsA, int countA, float* azimuthsB, const float* elevationsB,
                     int countB, int32_t* outA, int32_t* outB, int pairCount);

// The variant for exactly two reference directions: outMember[p] is a B member, outSide[p] the
// reference (0 or 1) it lies nearer to. pairCount is clamped to [0, min(countB, 12)].
void direction_match_two(const float* referenceAzimuths, const float* referenceElevations, const float* azimuthsB,
                         const float* elevationsB, int countB, int32_t* outSide, int32_t* outMember, int pairCount);
