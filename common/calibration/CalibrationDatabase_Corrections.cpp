// The correction images and curves that the store computes rather than copies from a package:
// fixed-pattern noise, spatial black level, inverse encoding mappings and demosaic gamma curves.
#include "CalibrationData.h"
#include "CalibrationDatabase.h"
#include "Dimensions.h"
#include "LuaTableRef.h"
#include "ReadableFrame.h"
#include "Ticket.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// A fixed-pattern record is four planes of 5 rows by 1024 columns, stored plane after plane. Plane
// 2, row 3 therefore starts at float 1024 * (3 + 5 * 2) = 13312.
constexpr int fpnColumns = 1024;
constexpr int fpnRows = 5;
constexpr int fpnPlanes = 4;
constexpr int fpnPlaneValues = fpnColumns * fpnRows;
constexpr int fpnGainRow = 3;
constexpr int fpnOffsetRow = 4;
constexpr int blackSize = 60;
constexpr int blackPlanes = 4;
constexpr int blackPlaneValues = blackSize * blackSize;
// Demosaic curves are lookup rows of 2^bits entries; deeper curves are no lookup table.
constexpr int maxGammaBits = 16;

// Increments of the built-in inverse encoding table: digit i - 1 is T[i] - T[i - 1].
const char* const encodingIncrements = "0010000100010000100001000100001000010000100010000100001000100001"
                                       "0000100001000100001000010001000010000100010000100010000100010000"
                                       "1000100001000100010000100010001000100010001000100010001000100010"
                                       "0010010001000100100010010010001001001001001001010010010100101010"
                                       "0101010101010101001010101010101010101010101101010101010101101010"
                                       "1011010101101011010110101101011011010110110110110110110111011011"
                                       "0111011101110111011101111011110111110111111011111110111111111110"
                                       "1111111111111111111111111111111112111111111111121111111111211111"
                                       "2121221212212122121221212212122121221212212122121221212122121221"
                                       "2122121221212212122121221212212122121221212212122121221212212122"
                                       "1212212122121221212212122121221212122121221212212122121221212212"
                                       "1221212212122121221212212122121221212212122121221212212122121221"
                                       "2122121221212122121221212212122121221212212122121221212212122121"
                                       "2212122121221212212122121221212212122121221212212122121212212122"
                                       "1212212122121221212212122121221212212122121212121121121211212112"
                                       "112121121211211212112112121121211211213000000000000000000000000";

// The table is the running sum of the digits, with T[0] = 0. The sums are kept as int and stored
// as whole floats, so no rounding builds up. The loop reads digits 0 to 1022, and the string must
// be at least that long.
std::array<float, 1024> makeEncodingTable()
{
    std::array<float, 1024> table{};
    int value = 0;
    for (size_t i = 1; i < table.size(); ++i) {
        value += encodingIncrements[i - 1] - '0';
        table[i] = float(value);
    }
    return table;
}

// The function-local static is built on the first call, and the language makes that initialisation
// thread-safe. Later calls return the same array.
const std::array<float, 1024>& encodingTable()
{
    static const std::array<float, 1024> table = makeEncodingTable();
    return table;
}

// bitDepth gives the range of the values, not their storage: an 8-bit curve still takes 32-bit
// floats but is marked with depth 8.
Dimensions planarFloat(int width, int height, int planes, int bitDepth = 32)
{
    Dimensions dimensions;
    dimensions.width = width;
    dimensions.height = height;
    dimensions.channels = planes;
    dimensions.layout = Dimensions::Planar;
    dimensions.sampleType = Dimensions::Float;
    dimensions.containerBits = 32;
    dimensions.bitDepth = bitDepth;
    return dimensions;
}

float* fpnAt(float* record, int plane, int row, int column)
{
    return record + column + fpnColumns * (row + fpnRows * plane);
}

// Neutral means gain 1 and offset 0. The whole record is cleared first because the gain rows are
// then written over the zeros.
void fillNeutralFixedPatternNoise(float* record)
{
    std::fill(record, record + fpnPlanes * fpnPlaneValues, 0.0f);
    for (int plane = 0; plane < fpnPlanes; ++plane) {
        std::fill(fpnAt(record, plane, fpnGainRow, 0), fpnAt(record, plane, fpnGainRow, 0) + fpnColumns, 1.0f);
    }
}

// Knee decoding over c entries: the inverse of a five-segment piecewise-linear curve that maps c
// to c, with slopes l, g, 1, e and u.
void kneeDecoding(float* out, int c, int32_t parameter)
{
    const float b = float(parameter);
    const float h = float(c) / 16, f = float(c) / 8, d = float(c) / 4, t = float(c) / 2;
    const float l = 1 + 3 * b / 128, g = 1 + b / 128, e = 1 - b / 512;
    // m, o, r and v are the intercepts of segments two to five, each chosen so that neighbouring
    // segments meet at h, f, d and t. At h, for instance, l * h equals g * h + m.
    const float m = (l - g) * h;
    const float o = (g - 1) * f + m;
    const float r = (1 - e) * d + o;
    // The last slope follows from the end point: u * c + v = c with c = 2 * t gives this formula.
    // In the example it is 2 - 0.75 - 80 / 128 = 0.625.
    const float u = 2 - e - r / t;
    const float v = (e - u) * t + r;
    // The knees expressed as encoded values, since the loop below looks up y and not the curve's
    // input. The tests rely on them being in ascending order. In the example y = 100 lies between
    // B = 96 and A = 128 and decodes to 100 - 64 = 36.
    const float C = h * g + m, B = f + o, A = d * e + r, D = t * u + v;
    for (int i = 0; i < c; ++i) {
        const float y = float(i);
        if (y < C) {
            out[i] = y / l;
        } else if (y < B) {
            out[i] = (y - m) / g;
        } else if (y < A) {
            out[i] = y - o;
        } else if (y < D) {
            out[i] = (y - r) / e;
        } else {
            out[i] = (y - v) / u;
        }
    }
}

} // namespace

// The cubic is evaluated in Horner form and gives p1 at t = 0 and p2 at t = 1. It can leave the
// range of its samples: 0, 1, 1, 0 at t = 0.5 gives 1.125.
float catmullRom(float p0, float p1, float p2, float p3, float t)
{
    const double a = p0, b = p1, c = p2, d = p3, x = t;
    return float(b + (x / 2) * ((c - a) + x * ((2 * a - 5 * b + 4 * c - d) + x * (3 * (b - c) + d - a))));
}

// The result belongs to the cell between samples 5, 6, 9 and 10; tx = ty = 0 returns samples[5].
// The outer samples only shape the slopes.
float bicubicCatmullRom(const float samples[16], float tx, float ty)
{
    float rows[4];
    for (int row = 0; row < 4; ++row) {
        const float* s = samples + 4 * row;
        rows[row] = catmullRom(s[0], s[1], s[2], s[3], tx);
    }
    return catmullRom(rows[0], rows[1], rows[2], rows[3], ty);
}

// Returns false whenever a table, name or image is lacking, and the caller then writes the neutral
// record over whatever is there. Packages from version 6 on name one image for all planes; older
// ones name one image per colour channel.
bool CalibrationDatabase::loadFixedPatternNoise(const Ticket& ticket, float* record)
{
    CalibrationData* data = findData(ticket.deviceId);
    if (!data) {
        return false;
    }
    const LuaState state = data->sensorLuaState(ticket.sourceId);
    const std::optional<LuaTableRef> other = globalTable(state.get(), "other");
    if (!other) {
        return false;
    }
    if (data->version() >= 6) {
        bool ok = false;
        const QString name = stringAt(*other, "fpn", &ok);
        if (!ok) {
            return false;
        }
        const PfmImage image = readPfm(data->readSensorMember(ticket.sourceId, name));
        if (image.isEmpty()) {
            return false;
        }
        // Gains in image row 0, offsets in row 1; even sensor columns to planes 0 and 2, odd to 1 and 3.
        std::fill(record, record + fpnPlanes * fpnPlaneValues, 0.0f);
        for (int k = 0; k < fpnColumns; ++k) {
            for (int plane = 0; plane < fpnPlanes; ++plane) {
                // k = 5 reads image column 10 for planes 0 and 2 and column 11 for planes 1 and 3;
                // the last k reaches column 2047.
                const int column = 2 * k + (plane % 2);
                *fpnAt(record, plane, fpnGainRow, k) = image.at(column, 0);
                *fpnAt(record, plane, fpnOffsetRow, k) = image.at(column, 1);
            }
        }
        return true;
    }
    const std::optional<LuaTableRef> names = subTable(*other, "fpn");
    if (!names) {
        return false;
    }
    struct Channel
    {
        const char* name;
        int plane;
        PfmImage image;
    };
    // All four images are loaded before the record is touched, so a single missing channel rejects
    // the whole set. The number is the plane each channel fills, which differs from the loading
    // order.
    Channel channels[] = {{"Gb", 2, {}}, {"B", 3, {}}, {"R", 0, {}}, {"Gr", 1, {}}};
    for (Channel& channel : channels) {
        bool ok = false;
        const QString name = stringAt(*names, channel.name, &ok);
        if (!ok) {
            return false;
        }
        channel.image = readPfm(data->readSensorMember(ticket.sourceId, name));
        if (channel.image.isEmpty()) {
            return false;
        }
    }
    // An image with fewer than 5120 values leaves the rest of its plane at these zeros. Unlike the
    // newer format, the values run on through all five rows, not just the gain and offset rows.
    std::fill(record, record + fpnPlanes * fpnPlaneValues, 0.0f);
    bool copied = true;
    for (const Channel& channel : channels) {
        // A plane has room for 1024 x 5 values; a larger image gives only its first ones.
        const int64_t count = std::min<int64_t>(channel.image.count(), fpnPlaneValues);
        // copyTo stands before && so that the remaining channels are still copied after one fails.
        copied = channel.image.copyTo(record + fpnPlaneValues * channel.plane, count) && copied;
    }
    return copied;
}

// Missing package data still yields a frame, the neutral one; null comes only from a failure to
// create or publish the frame.
std::shared_ptr<ReadableFrame> CalibrationDatabase::buildFixedPatternNoise(const Ticket& ticket, int32_t selector)
{
    ValueFrame value =
        createValueFrame("FixedPatternNoise for " + ticket.deviceId, planarFloat(fpnColumns, fpnRows, fpnPlanes));
    if (!value.data) {
        return nullptr;
    }
    // A selector of 6 or more takes the neutral record without looking at the package at all.
    if (selector >= 6 || !loadFixedPatternNoise(ticket, value.floats())) {
        fillNeutralFixedPatternNoise(value.floats());
    }
    return publish(value);
}

// Resamples each of the image's four interleaved planes to 60 x 60 and reports the mean of the
// whole image as blackLevel. Both outputs stay untouched when it returns false.
bool CalibrationDatabase::loadSpatialBlackLevel(const Ticket& ticket, float* record, float& blackLevel)
{
    CalibrationData* data = findData(ticket.deviceId);
    if (!data || data->version() < 7) {
        return false;
    }
    const LuaState state = data->sensorLuaState(ticket.sourceId);
    const std::optional<LuaTableRef> other = globalTable(state.get(), "other");
    if (!other) {
        return false;
    }
    bool ok = false;
    const QString name = stringAt(*other, "spatial-black", &ok);
    if (!ok) {
        return false;
    }
    const PfmImage image = readPfm(data->readSensorMember(ticket.sourceId, name));
    const int w = image.width;
    const int h = image.height;
    // Odd sizes cannot be split into four equal planes. The empty check is needed as well, because
    // 0 passes the parity test; it also keeps the mean from dividing by zero.
    if (w % 2 != 0 || h % 2 != 0 || image.isEmpty()) {
        return false;
    }
    const int planeWidth = w / 2;
    const int planeHeight = h / 2;
    float sum = 0.0f;
    for (int64_t i = 0; i < image.count(); ++i) {
        sum += image.data[size_t(i)];
    }
    blackLevel = sum / float(image.count());
    // Plane p takes odd rows for p 0 and 1, odd columns for p 1 and 3.
    const auto sample = [&](int plane, int column, int row) {
        column = std::clamp(column, 0, planeWidth - 1);
        row = std::clamp(row, 0, planeHeight - 1);
        return image.at(2 * column + (plane % 2), 2 * row + (plane < 2 ? 1 : 0));
    };
    for (int plane = 0; plane < blackPlanes; ++plane) {
        for (int j = 0; j < blackSize; ++j) {
            for (int i = 0; i < blackSize; ++i) {
                // x runs from 0 to planeWidth inclusive. At i = 59 it equals planeWidth, all four
                // columns clamp to the last one, and the result is that column's value.
                const float x = float(planeWidth) * (float(i) / float(blackSize - 1));
                const float y = (float(j) / float(blackSize - 1)) * float(planeHeight);
                // Truncation equals rounding down here because x and y are never negative.
                const int X = int(x);
                const int Y = int(y);
                float samples[16];
                for (int r = 0; r < 4; ++r) {
                    for (int c = 0; c < 4; ++c) {
                        samples[4 * r + c] = sample(plane, X - 1 + c, Y - 1 + r);
                    }
                }
                record[i + blackSize * (j + blackSize * plane)] =
                    bicubicCatmullRom(samples, x - float(X), y - float(Y));
            }
        }
    }
    return true;
}

// fallback fills the frame while blackLevel reports 2: with fallback 16 and no usable image, the
// samples are 16 and the level is 2.
std::shared_ptr<ReadableFrame> CalibrationDatabase::buildSpatialBlackLevel(const Ticket& ticket, int32_t fallback,
                                                                           float& blackLevel)
{
    // Set before the frame is requested, so that the caller gets a defined level even with a null
    // result.
    blackLevel = 2.0f;
    ValueFrame value =
        createValueFrame("SpatialBlackLevel for " + ticket.deviceId, planarFloat(blackSize, blackSize, blackPlanes));
    if (!value.data) {
        return nullptr;
    }
    if (!loadSpatialBlackLevel(ticket, value.floats(), blackLevel)) {
        blackLevel = 2.0f;
        std::fill(value.floats(), value.floats() + blackPlanes * blackPlaneValues, float(fallback));
    }
    return publish(value);
}

std::shared_ptr<ReadableFrame> CalibrationDatabase::buildInverseEncodingMapping(int32_t type, int32_t bits,
                                                                                int32_t parameter)
{
    // Besides rejecting unknown types, this limits the table index below to 1023 and leaves only
    // types 7 and 8 for the default case, the only one to use parameter.
    if ((bits != 8 && bits != 10) || type < 2 || type > 8) {
        return nullptr;
    }
    const int entries = 1 << bits;
    ValueFrame value =
        createValueFrame("InverseEncodingMapping for " + std::to_string(type) + "/" + std::to_string(bits),
                         planarFloat(entries, 1, 1, bits));
    if (!value.data) {
        return nullptr;
    }
    float* out = value.floats();
    const std::array<float, 1024>& T = encodingTable();
    switch (type) {
    case 2:
    case 4:
        for (int i = 0; i < entries; ++i) {
            out[i] = float(i);
        }
        break;
    case 3:
    case 5:
    case 6:
        for (int i = 0; i < entries; ++i) {
            // Eight bits average four neighbouring 10-bit entries and rescale from 0..1023 to
            // 0..255. Four entries summing to 2046 average 511.5 and give 127.5. The last entry, i
            // = 255, uses T[1020] to T[1023].
            out[i] = bits == 10
                         ? T[size_t(i)]
                         : (T[size_t(4 * i)] + T[size_t(4 * i + 1)] + T[size_t(4 * i + 2)] + T[size_t(4 * i + 3)]) *
                               0.25f * 255.0f / 1023.0f;
        }
        break;
    default:
        kneeDecoding(out, entries, parameter);
        break;
    }
    return publish(value);
}

// The frame holds two rows: exponent 1/2.2 first, then 2.2, nearly its inverse. For 8 bits, entry
// 128 is about 186 in the first row and 56 in the second.
std::shared_ptr<ReadableFrame> CalibrationDatabase::buildDemosaicGamma(int32_t bits)
{
    // The lower bound also keeps M at 1 or more, as the loop divides by it.
    if (bits < 1 || bits > maxGammaBits) {
        return nullptr;
    }
    const int entries = 1 << bits;
    ValueFrame value =
        createValueFrame("Calculate Demosaic Gamma for " + std::to_string(bits), planarFloat(entries, 2, 1, bits));
    if (!value.data) {
        return nullptr;
    }
    const float M = float(entries - 1);
    float* out = value.floats();
    for (int i = 0; i < entries; ++i) {
        // Normalising by M keeps both end points fixed: 0 stays 0 and M stays M.
        out[i] = M * std::pow(float(i) / M, 0.45454544f);
        out[entries + i] = M * std::pow(float(i) / M, 2.2f);
    }
    return publish(value);
}
