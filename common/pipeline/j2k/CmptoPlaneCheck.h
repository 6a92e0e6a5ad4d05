#pragma once

#include "J2kDecoder.h"

#include <cstdint>
#include <string>

// Whether a part's code-stream is the image of the plane it is decoded into: the samples of one
// part go row by row into one plane of the frame, so an image of another size, place, precision
// or layout would be decoded for nothing (or for gigabytes, as its header declares) and copied in
// as a garbled picture. The decode configurations live here too, so that the engine and whoever
// decodes the way it does make the same planes.
struct CmptoPlaneCheck
{
    // The camera's sample precision, the configurations' bit depth.
    static constexpr uint32_t precision = 10;
    // The side of the full-resolution plane; a level drops one resolution (half the side).
    static constexpr uint32_t fullSide = 1024;
    // Tiles smaller than this (where the image is larger) are refused: every tile costs the
    // decoder its records, and no encoder of ours cuts planes that fine.
    static constexpr uint32_t minTileSide = 32;

    // The 16-bit samples of one plane row by row, at full resolution (level 0) or one level lower.
    static cmpto_j2k_dec_comp_format sampleFormat(int level);
    // A decode configuration of context for those planes, restricted to the level; null when the
    // layer refuses one of its settings.
    static cmpto_j2k_dec_cfg* createDecodeConfig(cmpto_j2k_dec_ctx* context, int level);

    // Empty when the code-stream of info, decoded level levels lower, is exactly a plane of
    // planeWidth x planeHeight samples; else a line that says what differs.
    static std::string mismatch(const cmpto_j2k_dec_img_info& info, uint32_t planeWidth, uint32_t planeHeight,
                                int level);
};
