#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Per-entry directions (sources or bands) in radians with their rotation into the listener's head
// frame, plus the per-entry working arrays of the renderers. No lock: the owning processor uses it on
// its audio thread; indices and counts are the caller's contract.
struct direction_table
{
    std::vector<float> azimuth;                           // 0: radians, 0 ahead, +pi/2 along y
    std::vector<float> elevation;                         // 1: radians, positive upwards
    std::vector<float> rotatedAzimuth;                    // 2
    std::vector<float> rotatedElevation;                  // 3
    std::vector<float> x, y, z;                           // 4-6: unit vector of the rotated direction
    std::vector<float> directness;                        // 7: direct-to-total energy ratio
    std::vector<float> distance;                          // 8
    std::vector<float> bandEnergy;                        // 9
    std::vector<std::vector<float>> microphoneBandEnergy; // 10: eight rows
    std::vector<int32_t> lagAB;                           // 11: lag indices of microphone pair a-b
    std::vector<int32_t> lagAC;                           // 12: lag indices of microphone pair a-c
    int32_t count;
};

void direction_table_create(direction_table** out, int n);
// Directness 0.83, distance 1, directions from the loudspeaker preset for n (zeros without one).
void direction_table_reset(direction_table* table, int n);
void direction_table_set(direction_table* table, int index, float azimuthDeg, float elevationDeg, float distance);
void direction_table_get(const direction_table* table, int index, float* azimuthDeg, float* elevationDeg,
                         float* distance);
// Turns the first n entries against the listener's yaw, pitch and roll (degrees); writes the yaw in
// radians to yawOut.
void direction_table_rotate(direction_table* table, double yaw, double pitch, double roll, int n, float* yawOut);
void direction_table_copy_unrotated(direction_table* table, int n);
void direction_table_free(direction_table* table);

struct DirectionTableDeleter
{
    void operator()(direction_table* table) const { direction_table_free(table); }
};
using DirectionTablePtr = std::unique_ptr<direction_table, DirectionTableDeleter>;
