#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// What a code-stream's main header declares: the image and tile grid of its SIZ marker and the
// resolutions of its COD marker. Read here byte by byte, before OpenJPEG sees the stream: OpenJPEG
// sets up its records for every declared tile while it reads the header, some ten kilobytes each,
// so a header that declares tens of thousands of tiles costs hundreds of megabytes before a
// single sample is decoded. Nothing is allocated: the header keeps its first components only.
struct J2kMainHeader
{
    struct Component
    {
        uint32_t precision = 0; // bits
        bool isSigned = false;
        uint32_t dx = 1; // subsampling on the reference grid
        uint32_t dy = 1;
    };

    // The image area on the reference grid: x0 .. x1 - 1, y0 .. y1 - 1.
    uint32_t x0 = 0;
    uint32_t y0 = 0;
    uint32_t x1 = 0;
    uint32_t y1 = 0;
    uint32_t tileX0 = 0;
    uint32_t tileY0 = 0;
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    uint32_t tilesAcross = 0;
    uint32_t tilesDown = 0;
    // All components are checked; the first keptComponents are kept.
    static constexpr std::size_t keptComponents = 4;
    uint32_t componentCount = 0;
    std::array<Component, keptComponents> components{};
    // Decomposition levels + 1 of the main header's coding style; 0 when it has none.
    uint32_t resolutionLevels = 0;

    // A rectangle of one component's samples once some resolution levels are dropped.
    struct Region
    {
        uint64_t x0, y0, x1, y1;
        uint64_t width() const { return x1 - x0; }
        uint64_t height() const { return y1 - y0; }
    };

    uint64_t tileCount() const { return uint64_t(tilesAcross) * tilesDown; }
    uint32_t width() const { return x1 - x0; }
    uint32_t height() const { return y1 - y0; }
    // The samples of component c (one of the kept ones), of the whole image or of one tile
    // (numbered row by row), with reduction resolution levels dropped, where OpenJPEG decodes them.
    Region imageRegion(std::size_t c, uint32_t reduction) const;
    Region tileRegion(std::size_t c, uint64_t tile, uint32_t reduction) const;

    // Reads the header at the start of data; false, with error saying why, when the stream does
    // not start with a whole, consistent SIZ marker.
    static bool read(const uint8_t* data, std::size_t size, J2kMainHeader& header, std::string* error = nullptr);
};
