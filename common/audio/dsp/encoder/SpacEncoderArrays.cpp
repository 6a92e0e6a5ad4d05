/*
 * Turns a 1-based array id into a complete spac_encoder_params by joining constant tables: a
 * compact row of the differing fields, a set of microphone positions that ids may share, and a
 * gain curve chosen by a letter. Fields with one value for all ids, such as alignMode 1 and
 * alignBands 22, are set in the lookup function itself. The result carries only a bandRow number,
 * which spac_encoder_band_edges turns into bin limits in a separate call. That band table is
 * expanded from one base row on first use; the other tables are plain constants, so lookups may
 * come in any order.
 */
#include "SpacEncoderArrays.h"

#include "tables/DspTables.h"

#include <algorithm>

namespace {

// One row per id: the differing fields of its parameter set.
struct ArrayRow
{
    int mics;
    float pairDistance, secondPairDistance;
    // Must not exceed 30: front_back_analysis keeps its weights in a local array of 2 * 30 + 31
    // entries and would write past its end.
    int rotationSteps;
    // Tested for equality with 1.0f in band_lag_search, so a value such as 0.25f would still step
    // half a sample.
    float lagStep;
    int bandRow;
    // lastBin is inclusive, while the encoder's ranges are half-open; the lookup adds the 1.
    int firstBin, lastBin;
    float broadbandGain, frontBackGain;
    // Quarter-sample offsets used in pairs by front_back_analysis: entries 0 and 1 for lags from 0
    // up, 2 and 3 for lags of -6 and below, 4 and 5 for -1 to -5. The second of each pair serves
    // the highest bands.
    int offsets[6];
    int signFlip;
    // secondMic selects the partner of mics[3] in second_axis_lag_analysis: 1 gives mics[2], 2
    // gives mics[1], anything else mics[0]. The three-microphone rows leave it 0.
    int secondMic, secondSwap;
    int binWeights, mirrored;
    // 'B', 'C' and 'D' select a curve below; 'A' matches no branch and so leaves the gains at 1.
    char eqCurve;
    int positions; // index into kPositions
};

// Row order is the id order, with id 1 at index 0. If the count constant grows without a new row
// here, the language fills the gap with zeros and the compiler accepts it, so extend both together
// with kDeviceNames.
const ArrayRow kRows[kSpacEncoderArrayCount] = {
    {4, 0.143f, 0.0f, 24, 1.0f, 5, 20, 259, 0.2f, 0.1f, {0, 0, 0, 0, 0, 0}, 0, 1, 0, 0, 0, 'A', 0},
    {4, 0.154f, 0.035f, 30, 1.0f, 15, 20, 259, 0.2f, 0.4f, {0, 0, 0, 0, 0, 0}, 0, 2, 1, 0, 0, 'B', 2},
    {4, 0.154f, 0.035f, 30, 1.0f, 14, 20, 259, 0.2f, 0.4f, {4, 2, 0, 0, 0, 0}, 0, 2, 1, 0, 0, 'B', 3},
    {4, 0.13f, 0.021f, 24, 1.0f, 4, 20, 259, 0.2f, 0.4f, {-2, 0, 0, 0, 0, 0}, 0, 1, 0, 0, 0, 'C', 4},
    {3, 0.145f, 0.0f, 24, 1.0f, 4, 20, 259, 0.2f, 0.4f, {0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 'C', 5},
    {3, 0.165f, 0.0f, 24, 1.0f, 1, 20, 99, 0.1054f, 0.253f, {0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 'A', 1},
    {3, 0.154f, 0.0f, 30, 1.0f, 1, 20, 259, 0.2f, 0.4f, {-1, -1, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 'D', 2},
    {3, 0.154f, 0.0f, 30, 1.0f, 1, 20, 259, 0.2f, 0.4f, {-1, -1, 0, 0, 0, 0}, 0, 0, 0, 0, 1, 'D', 2},
    {4, 0.075f, 0.021f, 25, 1.0f, 15, 20, 259, 0.2f, 0.4f, {0, 0, 0, 0, 0, 0}, 0, 1, 0, 0, 0, 'A', 6},
    {4, 0.06f, 0.021f, 30, 0.5f, 4, 20, 259, 0.2f, 0.4f, {0, 0, 0, 0, 0, 0}, 0, 1, 0, 0, 0, 'A', 7},
    {4, 0.136f, 0.021f, 24, 1.0f, 5, 20, 259, 0.2f, 0.05f, {0, 0, 0, 0, 0, 0}, 0, 1, 0, 0, 0, 'A', 8},
    {4, 0.042f, 0.021f, 30, 0.5f, 14, 20, 259, 0.2f, 0.4f, {0, 0, 0, 0, 0, 0}, 0, 1, 0, 0, 0, 'A', 9},
    {3, 0.155f, 0.0f, 24, 1.0f, 5, 20, 259, 0.2f, 0.4f, {8, 4, -3, 1, -2, -2}, 1, 0, 0, 0, 0, 'A', 10},
    {3, 0.165f, 0.0f, 24, 1.0f, 5, 40, 259, 0.2f, 0.4f, {4, 3, 2, 2, 2, 2}, 0, 0, 0, 0, 0, 'A', 11},
    {4, 0.075f, 0.021f, 30, 1.0f, 14, 20, 259, 0.2f, 0.4f, {0, 0, 0, 0, 0, 0}, 0, 1, 1, 0, 0, 'A', 12},
    {4, 0.02f, 0.02f, 30, 0.5f, 14, 20, 259, 0.2f, 0.4f, {0, 0, 0, 0, 0, 0}, 0, 1, 0, 0, 0, 'A', 13},
    {3, 0.156f, 0.0f, 30, 1.0f, 14, 20, 259, 0.2f, 0.4f, {-4, -3, 0, 0, 0, 0}, 0, 0, 0, 1, 0, 'D', 14},
    {4, 0.061f, 0.051f, 30, 1.0f, 4, 20, 259, 0.2f, 0.4f, {0, 0, 0, 0, 0, 0}, 0, 1, 0, 0, 0, 'A', 15},
    {4, 0.128f, 0.108f, 30, 1.0f, 4, 20, 259, 0.2f, 0.4f, {0, 0, 0, 0, 0, 0}, 0, 1, 0, 0, 0, 'A', 15},
};

// Microphone positions: azimuths and elevations in radians, radii in metres.
struct Positions
{
    float azimuths[4], elevations[4], radii[4];
};

// Rows refer to these entries by index, so inserting one in the middle shifts the later sets to
// the wrong ids. Entry 12 serves id 15, 13 id 16, 14 id 17, and 15 both ids 18 and 19.
const Positions kPositions[] = {
    {{1.5f, -1.5f, 1.63f, -1.63f}, {0, 0, 0, 0}, {0.073f, 0.073f, 0.073f, 0.073f}},        // 0: id 1
    {{1.5f, -1.5f, 1.63f, -1.63f}, {0, 0, 0, 0}, {0.08f, 0.08f, 0.08f, 0.08f}},            // 1: id 6
    {{1.53f, -1.57f, 1.61f, -1.57f}, {0, 0, 0, 0.038f}, {0.078f, 0.078f, 0.078f, 0.078f}}, // 2: ids 2, 7, 8
    {{1.57f, -1.57f, 1.61f, -1.57f}, {0, 0, 0, 0.038f}, {0.078f, 0.078f, 0.078f, 0.078f}}, // 3: id 3
    {{1.5f, -1.5f, 1.63f, -1.63f}, {0.14f, -0.29f, 0, 0}, {0.07f, 0.07f, 0.07f, 0.07f}},   // 4: id 4
    {{1.51f, -1.57f, 1.63f, 1.63f}, {0, 0, 0, 0}, {0.06f, 0.066f, 0.066f, 0.066f}},        // 5: id 5
    {{1.16f, -1.16f, 1.97f, -1.97f}, {0, 0, 0, 0}, {0.035f, 0.035f, 0.035f, 0.035f}},      // 6: id 9
    {{1.02f, -1.02f, 2.12f, 2.12f}, {0, 0, 0, -1.11f}, {0.033f, 0.033f, 0.033f, 0.064f}},  // 7: id 10
    {{1.5f, -1.5f, 1.64f, -1.64f}, {0, 0, 0, 0}, {0.035f, 0.035f, 0.035f, 0.035f}},        // 8: id 11
    {{1.29f, -1.29f, 1.85f, 1.29f}, {0, 0, 0, -0.82f}, {0.019f, 0.019f, 0.019f, 0.029f}},  // 9: id 12
    {{1.56f, -1.57f, 1.5f, 1.5f}, {0, 0, 0, 0}, {0.078f, 0.078f, 0.078f, 0.078f}},         // 10: id 13
    {{1.16f, -1.16f, 1.97f, -1.97f}, {0, 0, 0, 0}, {0.081f, 0.081f, 0.081f, 0.081f}},      // 11: id 14
    {{1.36f, -1.36f, 1.78f, -1.78f}, {-0.19f, 0.19f, -0.19f, 0.19f}, {0.035f, 0.035f, 0.035f, 0.035f}}, // 12
    {{0.38f, -0.38f, 1.95f, 0.38f}, {1.19f, 1.19f, 1.19f, -1.19f}, {0.012f, 0.012f, 0.012f, 0.012f}},   // 13
    {{1.57f, -1.57f, 1.61f, 1.57f}, {0, 0, 0, 0}, {0.078f, 0.078f, 0.078f, 0.078f}},                    // 14
    {{1.25f, -1.25f, 1.89f, 1.25f}, {0.7f, 0.7f, 0.7f, -0.7f}, {0.039f, 0.039f, 0.039f, 0.039f}},       // 15
};

// Covers points 1 to 3 only; the lookup keeps gain 1 for points 4 to 24.
const float kEqCurveB[3] = {4.0f, 2.0f, 1.4f};
const float kEqCurveC[kSpacEncoderEqPoints] = {1.8417f, 1.7833f, 1.725f,  1.6667f, 1.6083f, 1.55f,   1.4917f, 1.4333f,
                                               1.375f,  1.3167f, 1.2583f, 1.2f,    1.1417f, 1.0833f, 1.025f,  0.9667f,
                                               0.9083f, 0.85f,   0.7917f, 0.7333f, 0.675f,  0.6167f, 0.5583f, 0.5f};
const float kEqCurveD[kSpacEncoderEqPoints] = {1.924f,  1.4919f, 1.2836f, 1.1745f, 1.1197f, 0.8823f, 0.8046f, 0.8759f,
                                               0.9251f, 0.9264f, 0.9238f, 1.1406f, 1.1758f, 1.3991f, 1.1395f, 0.8941f,
                                               0.6219f, 0.6827f, 0.6111f, 0.7503f, 0.8469f, 0.8454f, 0.7803f, 0.7803f};

// The base row and the few entries in which the used rows differ from it.
const int16_t kBaseRow[kSpacEncoderBands + 1] = {1,  2,  3,  4,   5,   6,   7,   8,   9,   10,  12,
                                                 14, 16, 18, 20,  23,  26,  29,  33,  37,  44,  51,
                                                 61, 80, 98, 115, 130, 196, 280, 350, 550, 750, 1000};

// One replaced value: entry is an edge index 0..32, so a change moves the end of band entry - 1
// and the start of band entry together.
struct EdgeChange
{
    int row, entry;
    int16_t value;
};

// Equal neighbours make empty bands. Row 1 reads 23, 27, 27, 40, 40, 40, 51 from entry 15 on, so
// bands 16, 18 and 19 hold no bins and band 17 covers 27 to 39. The lag searches must therefore
// accept a band with no bins.
const EdgeChange kEdgeChanges[] = {{1, 16, 27}, {1, 17, 27}, {1, 18, 40},   {1, 19, 40},  {1, 20, 40},
                                   {4, 18, 29}, {5, 20, 47}, {14, 27, 160}, {15, 28, 260}};

// Expands the base row into a full table, so that callers get a plain pointer to 33 consecutive
// edges.
struct BandEdgeTable
{
    BandEdgeTable()
    {
        for (auto& row : rows) {
            std::copy(kBaseRow, kBaseRow + kSpacEncoderBands + 1, row);
        }
        // Runs after the copy, which would otherwise overwrite the changes.
        for (const EdgeChange& change : kEdgeChanges) {
            rows[change.row][change.entry] = change.value;
        }
    }
    int16_t rows[kSpacEncoderBandRows][kSpacEncoderBands + 1];
};

// The local static is built once, on the first call, and C++ makes that initialisation
// thread-safe.
const BandEdgeTable& bandEdgeTable()
{
    static const BandEdgeTable table;
    return table;
}

// Our own device names, one per id.
const char* const kDeviceNames[kSpacEncoderArrayCount] = {
    "ixa-phone-a4",  "ixa-phone-b4", "ixa-phone-b4s", "ixa-phone-c4", "ixa-phone-c3", "ixa-phone-a3", "ixa-phone-d3",
    "ixa-phone-d3m", "ixa-phone-e4", "ixa-phone-f4",  "ixa-phone-g4", "ixa-phone-h4", "ixa-phone-i3", "ixa-phone-j3",
    "ixa-phone-k4",  "ixa-phone-l4", "ixa-phone-m3",  "ixa-phone-n4", "ixa-phone-n4l"};

} // namespace

// A const at namespace scope would normally be local to this file; the extern declaration in the
// included header gives it external linkage.
const float kSpacEncoderEqFrequencies[kSpacEncoderEqPoints + 1] = {
    0,    60,   150,  250,  350,  450,  570,  700,  840,  1000, 1170,  1370, 1600,
    1850, 2150, 2500, 2900, 3400, 4000, 4800, 5800, 7000, 8500, 10500, 13500};

// On an unknown id the function returns before touching *params, so the caller's old contents
// stay. Otherwise the whole struct is overwritten in one assignment at the end.
bool spac_encoder_params_for_id(int arrayId, spac_encoder_params* params)
{
    if (arrayId < 1 || arrayId > kSpacEncoderArrayCount) {
        return false;
    }
    const ArrayRow& row = kRows[arrayId - 1];
    // Value initialisation zeroes the struct, which is what leaves the unused eqGains[0] at 0.
    spac_encoder_params p{};
    p.rotationSteps = row.rotationSteps;
    p.micCount = row.mics;
    p.pairDistance = row.pairDistance;
    p.secondPairDistance = row.secondPairDistance;
    std::copy(row.offsets, row.offsets + 6, p.frontBackOffsets);
    p.offsetSignFlip = row.signFlip;
    p.binWeightsOn = row.binWeights;
    p.alignMode = 1;
    p.broadbandGain = row.broadbandGain;
    p.frontBackGain = row.frontBackGain;
    p.alignBands = 22;
    p.lagStep = row.lagStep;
    p.secondPairSwap = row.secondSwap;
    p.secondPairMic = row.secondMic;
    p.broadbandFirstBin = row.firstBin;
    // Converts to a half-open end: a lastBin of 259 becomes 260.
    p.broadbandEndBin = row.lastBin + 1;
    p.bandRow = row.bandRow;
    const Positions& position = kPositions[row.positions];
    // All four entries are copied even when micCount is 3.
    std::copy(position.azimuths, position.azimuths + 4, p.micAzimuths);
    std::copy(position.elevations, position.elevations + 4, p.micElevations);
    std::copy(position.radii, position.radii + 4, p.micRadii);
    p.mirrored = row.mirrored;
    p.binWeights = dsp_table_spac_encoder_bin_weights();
    // The gains are numbered from 1 while the curves are indexed from 0, hence i - 1: point 24
    // reads curve entry 23.
    for (int i = 1; i <= kSpacEncoderEqPoints; ++i) {
        float g = 1.0f;
        if (row.eqCurve == 'B' && i <= 3) {
            g = kEqCurveB[i - 1];
        } else if (row.eqCurve == 'C') {
            g = kEqCurveC[i - 1];
        } else if (row.eqCurve == 'D') {
            g = kEqCurveD[i - 1];
        }
        p.eqGains[i] = g;
    }
    *params = p;
    return true;
}

// The returned pointer refers to the static table, so it stays valid for the life of the program
// and must not be freed.
const int16_t* spac_encoder_band_edges(int row)
{
    if (row < 0 || row >= kSpacEncoderBandRows) {
        return nullptr;
    }
    return bandEdgeTable().rows[row];
}

const char* spac_encoder_device_name(int arrayId)
{
    return arrayId >= 1 && arrayId <= kSpacEncoderArrayCount ? kDeviceNames[arrayId - 1] : nullptr;
}
