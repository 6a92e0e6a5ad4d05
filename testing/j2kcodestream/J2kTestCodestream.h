#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

// Real JPEG 2000 code-streams for tests and benchmarks, made with OpenJPEG's own encoder from
// memory, and OpenJPEG's plain decode of them as the reference the decode paths must match.
namespace j2ktest {

struct Plane
{
    int width = 0;
    int height = 0;
    int components = 1;
    // components planes of width x height samples, one after the other.
    std::vector<uint16_t> samples;
};

// A plane of smooth gradients with fine detail, values within 0 .. 2^precision - 1.
Plane testPlane(int width, int height, int seed, int precision = 10, int components = 1);

struct EncodeOptions
{
    int precision = 10;
    // The camera's coding: irreversible, four resolutions, 128 x 32 code-blocks, LRCP, mode
    // switches 14 (reset, restart, vertically causal). reversible: the 5/3 wavelet instead.
    bool reversible = false;
    int resolutions = 4;
    // 0 for the encoder's best quality, else the compression ratio of the one layer.
    float rate = 0.0f;
    // The side of the square tiles the plane is cut into; 0 for one tile, as the camera codes.
    int tileSize = 0;
};

// The code-stream, or empty when OpenJPEG refused the plane or the options.
QByteArray encode(const Plane& plane, const EncodeOptions& options = {});

// Component 0 of the code-stream decoded by OpenJPEG with reduce levels dropped, as 16-bit samples
// clamped to 0 .. 2^precision - 1; empty when the decode fails.
std::vector<uint16_t> referenceDecode(const QByteArray& codeStream, int reduce, int precision = 10);

} // namespace j2ktest
