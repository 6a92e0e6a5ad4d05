/*
 * Parses the start of a JPEG 2000 code-stream by hand and works out which samples a decode would
 * give. read checks the SIZ fields, fills the header from them, then walks the marker segments
 * that follow for the resolution count. The region methods later turn those grid numbers into one
 * component's sample rectangle. They need a header that read accepted: in a default one
 * tilesAcross is 0, and tileRegion divides by it. Sums and products of the 32-bit fields are done
 * in 64 bits, so they cannot wrap.
 */
#include "J2kMainHeader.h"

#include <algorithm>

namespace {

constexpr uint8_t markerLead = 0xFF;
constexpr uint8_t startOfCodestream = 0x4F;
constexpr uint8_t imageAndTileSize = 0x51;
constexpr uint8_t codingStyleDefault = 0x52;
constexpr uint8_t startOfTile = 0x90;
// SIZ: its length field up to the component count, then three bytes a component.
constexpr std::size_t sizFixedBytes = 38;
constexpr uint32_t maxComponents = 16384;
constexpr uint32_t maxPrecision = 38;

uint32_t be16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint64_t ceilDiv(uint64_t a, uint64_t b)
{
    return (a + b - 1) / b;
}

// Divides by 2^levels, rounding up: 75 with 1 level gives (75 + 1) >> 1 = 38. From 63 levels on
// the result is 1 for a nonzero coordinate, which avoids a shift too wide for the type.
uint64_t ceilShift(uint64_t a, uint32_t levels)
{
    return levels >= 63 ? (a > 0 ? 1 : 0) : (a + (uint64_t(1) << levels) - 1) >> levels;
}

bool fail(std::string* error, const char* text)
{
    if (error) {
        *error = text;
    }
    return false;
}

} // namespace

namespace {

// Both corners are rounded up, first for the subsampling and then for the dropped levels.
// Neighbouring tiles therefore meet at the same edge, without a gap or an overlap.
J2kMainHeader::Region reduced(const J2kMainHeader::Component& component, uint64_t x0, uint64_t y0, uint64_t x1,
                              uint64_t y1, uint32_t reduction)
{
    return {ceilShift(ceilDiv(x0, component.dx), reduction), ceilShift(ceilDiv(y0, component.dy), reduction),
            ceilShift(ceilDiv(x1, component.dx), reduction), ceilShift(ceilDiv(y1, component.dy), reduction)};
}

} // namespace

J2kMainHeader::Region J2kMainHeader::imageRegion(std::size_t c, uint32_t reduction) const
{
    return reduced(components.at(c), x0, y0, x1, y1, reduction);
}

J2kMainHeader::Region J2kMainHeader::tileRegion(std::size_t c, uint64_t tile, uint32_t reduction) const
{
    // Tile 5 in a grid 4 across is column 1, row 1. The corners are then cut to the image area,
    // since the outer tiles may reach past it.
    const uint64_t x = tileX0 + tile % tilesAcross * tileWidth;
    const uint64_t y = tileY0 + tile / tilesAcross * tileHeight;
    return reduced(components.at(c), std::max<uint64_t>(x, x0), std::max<uint64_t>(y, y0),
                   std::min<uint64_t>(x + tileWidth, x1), std::min<uint64_t>(y + tileHeight, y1), reduction);
}

bool J2kMainHeader::read(const uint8_t* data, std::size_t size, J2kMainHeader& header, std::string* error)
{
    // Clears what an earlier stream left behind. After a failure the header may be partly filled.
    header = J2kMainHeader();
    if (!data || size < 4 + sizFixedBytes + 3 || data[0] != markerLead || data[1] != startOfCodestream ||
        data[2] != markerLead || data[3] != imageAndTileSize) {
        return fail(error, "the code-stream does not start with its image and tile size");
    }
    const uint8_t* siz = data + 4;
    const std::size_t length = be16(siz);
    const uint32_t count = be16(siz + 36);
    // The length must match the component count exactly, 41 for one component and 47 for three.
    // Together with the size check this keeps the component loop below inside data.
    if (count < 1 || count > maxComponents || length != sizFixedBytes + 3 * std::size_t(count) || 4 + length > size) {
        return fail(error, "the code-stream's image and tile size is malformed");
    }
    header.x1 = be32(siz + 4);
    header.y1 = be32(siz + 8);
    header.x0 = be32(siz + 12);
    header.y0 = be32(siz + 16);
    header.tileWidth = be32(siz + 20);
    header.tileHeight = be32(siz + 24);
    header.tileX0 = be32(siz + 28);
    header.tileY0 = be32(siz + 32);
    if (header.x1 <= header.x0 || header.y1 <= header.y0) {
        return fail(error, "the code-stream's image is empty");
    }
    // The first tile must hold the image's first sample.
    if (header.tileWidth == 0 || header.tileHeight == 0 || header.tileX0 > header.x0 || header.tileY0 > header.y0 ||
        uint64_t(header.tileX0) + header.tileWidth <= header.x0 ||
        uint64_t(header.tileY0) + header.tileHeight <= header.y0) {
        return fail(error, "the code-stream's tiles do not cover its image");
    }
    // An image ending at 101 with tiles of 32 from 0 needs 4 tiles across, the last one partly
    // filled.
    header.tilesAcross = uint32_t(ceilDiv(uint64_t(header.x1) - header.tileX0, header.tileWidth));
    header.tilesDown = uint32_t(ceilDiv(uint64_t(header.y1) - header.tileY0, header.tileHeight));
    header.componentCount = count;
    for (uint32_t c = 0; c < count; ++c) {
        const uint8_t* entry = siz + sizFixedBytes + 3 * std::size_t(c);
        Component component;
        component.precision = (entry[0] & 0x7Fu) + 1;
        component.isSigned = (entry[0] & 0x80u) != 0;
        component.dx = entry[1];
        component.dy = entry[2];
        if (component.precision > maxPrecision || component.dx == 0 || component.dy == 0) {
            return fail(error, "a component of the code-stream is malformed");
        }
        if (c < keptComponents) {
            header.components[c] = component;
        }
    }
    // The markers up to the first tile: the coding style says how many resolutions there are.
    std::size_t at = 4 + length;
    while (at + 4 <= size && data[at] == markerLead && data[at + 1] != startOfTile) {
        const std::size_t segment = be16(data + at + 2);
        // A length counts its own two bytes, so a smaller one cannot be stepped over. The walk
        // ends, but the header is still accepted.
        if (segment < 2) {
            break;
        }
        // The level count is the tenth byte from the marker; the two length checks make sure it is
        // there before it is read.
        if (data[at + 1] == codingStyleDefault && segment >= 12 && at + 2 + segment <= size) {
            header.resolutionLevels = uint32_t(data[at + 9]) + 1;
        }
        at += 2 + segment;
    }
    return true;
}
