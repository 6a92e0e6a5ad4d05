#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ReadableFrame;
class Ticket;

namespace IxaIsp {
class Format;
class Handle;
class Image;
} // namespace IxaIsp

// Host images the adapters make from calibration values, and the neutral images they write when a
// camera has no calibration, so that an uncalibrated camera still shows a sane picture.
// Calibration is downloaded data: a value's size is checked against its frame before a byte is
// copied. Free functions without state.
namespace CalibrationImages {

// A host image of the format holding a copy of data (format.byteSize() bytes).
std::shared_ptr<IxaIsp::Image> hostImage(IxaIsp::Handle& handle, const IxaIsp::Format& format, const void* data,
                                         uint32_t flags = 0);

// A 2-D image of the value's width and height (height 1 when 0, one-dimensional when below 2)
// holding a copy of its data; empty when the value is missing, has no host data, a width or
// height outside 1..limit, or fewer bytes than such an image needs.
std::shared_ptr<IxaIsp::Image> imageOfValue(IxaIsp::Handle& handle, const std::shared_ptr<ReadableFrame>& value,
                                            uint32_t dataType, uint32_t layout, uint32_t flags = 0);

// The two-entry table that maps every code to itself.
std::shared_ptr<IxaIsp::Image> identityLookup(IxaIsp::Handle& handle);
// One texel of four zeros: no black-level offset.
std::shared_ptr<IxaIsp::Image> zeroMap(IxaIsp::Handle& handle);
// The gain-map size of cells of four unit gains.
std::shared_ptr<IxaIsp::Image> unitGainMap(IxaIsp::Handle& handle);
// One column of the fixed-pattern-noise rows that change nothing: gain 1 and offset 0 in both
// segments (a map of zeros would zero the gains, and with them the picture).
std::shared_ptr<IxaIsp::Image> neutralFixedPatternNoise(IxaIsp::Handle& handle);

// The gain map's size in cells, both ways.
constexpr int gainMapSize = 64;
// The largest calibration value side accepted.
constexpr int32_t valueSideLimit = 16384;

// Text of the values in default stream formatting, one after the other.
template <class... T>
std::string key(const T&... parts);

} // namespace CalibrationImages

#include <sstream>

template <class... T>
std::string CalibrationImages::key(const T&... parts)
{
    std::ostringstream text;
    (text << ... << parts);
    return text.str();
}
