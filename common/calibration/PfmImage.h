#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>

// A decoded one-channel Portable Float Map: width x height floats, row 0 first. A plain value
// that owns its data; an empty image has no data and size 0 x 0.
class PfmImage
{
public:
    PfmImage() = default;
    PfmImage(const PfmImage& other);
    PfmImage& operator=(const PfmImage& other);
    PfmImage(PfmImage&&) noexcept = default;
    PfmImage& operator=(PfmImage&&) noexcept = default;

    // The value at linear index column + row x width; 0 outside the image. A column beyond the
    // width runs on into the next row.
    float at(int column, int row) const;
    // The first count values (all for -1); false without destination or data, or when count is
    // more than the image holds.
    bool copyTo(float* destination, int64_t count = -1) const;
    int64_t count() const { return int64_t(width) * int64_t(height); }
    bool isEmpty() const { return count() < 1; }
    // The camera's fixed-pattern-noise words (gain code << 8 | offset code): the first half of the values are gains,
    // the second half offsets. -1 and nothing written when capacity is less than half the values.
    int32_t packFixedPatternNoise(uint32_t* destination, int32_t capacity) const;

    std::unique_ptr<float[]> data;
    int32_t width = 0;
    int32_t height = 0;
    bool swapped = false;
};

// Decodes a PFM member; a bad header, a size that does not add up or data past the header that
// does not fill the member exactly give an empty image.
PfmImage readPfm(const QByteArray& bytes);
