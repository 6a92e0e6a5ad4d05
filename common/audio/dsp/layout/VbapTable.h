#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The VBAP gain table of a loudspeaker layout: for every direction on a 2-degree azimuth by 5-degree
// elevation grid the two or three loudspeakers of its pair or triangle with their gains. Read-only
// once built, so it may be read from any thread.
struct vbap_table
{
    int32_t twoD;
    int32_t speakers;
    int32_t topMode, bottomMode; // 0 none, 1 virtual loudspeaker spread, 2 virtual loudspeaker dropped
    int32_t topIndex, bottomIndex;
    std::vector<float> topSpread, bottomSpread;
    float maxElevation, minElevation;
    int32_t azimuthSteps;
    int32_t elevationSteps;
    std::vector<float> gains;     // azimuthSteps x elevationSteps cells of 3, cell = a x elevationSteps + e
    std::vector<int32_t> indices; // the same cells
};

// Stereo table for two loudspeakers that pass layout_check, else the three-dimensional table whose
// triplets never mix loudspeakers above and below the horizon, with virtual top and bottom
// loudspeakers when virtualSpeakers is non-zero. *holder is null on every failure. Angles in degrees.
void vbap_table_create(vbap_table** holder, const float* azimuthsDeg, const float* elevationsDeg, int count,
                       int virtualSpeakers);
// The same without virtual loudspeakers and without the above/below restriction.
void vbap_table_create_unrestricted(vbap_table** holder, const float* azimuthsDeg, const float* elevationsDeg,
                                    int count);
// Clears gains[0 .. speakers - 1] and adds the gains of the direction's cell. A non-finite angle
// looks up the first cell.
void vbap_table_gains(const vbap_table* table, float azimuthDeg, float elevationDeg, float* gains);
void vbap_table_free(vbap_table* table);

// Cell of a direction: the azimuth column wrapped into 0 .. 179 and the elevation row clamped into the
// table; both 0 for a non-finite angle.
int vbap_table_azimuth_index(float azimuthDeg);
int vbap_table_elevation_index(const vbap_table* table, float elevationDeg);

struct VbapTableDeleter
{
    void operator()(vbap_table* table) const { vbap_table_free(table); }
};
using VbapTablePtr = std::unique_ptr<vbap_table, VbapTableDeleter>;
