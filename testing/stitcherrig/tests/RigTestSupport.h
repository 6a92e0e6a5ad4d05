#pragma once

#include <cmath>
#include <functional>
#include <vector>

// Pixels of a B, G, R, A float image picked out by colour, with their centroid.
struct Blob
{
    int count = 0;
    double x = 0.0;
    double y = 0.0;
};

// The box's magenta tint: red and blue clearly above green. The sphere is grey and none of its
// markers has both.
inline bool isMagenta(const float* bgra)
{
    return bgra[2] - bgra[1] > 0.15f && bgra[0] - bgra[1] > 0.15f;
}

inline Blob findBlob(const std::vector<float>& bgra, int width, int height,
                     const std::function<bool(const float*)>& pick)
{
    Blob blob;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (pick(&bgra[(static_cast<size_t>(y) * width + x) * 4])) {
                ++blob.count;
                blob.x += x;
                blob.y += y;
            }
        }
    }
    if (blob.count > 0) {
        blob.x /= blob.count;
        blob.y /= blob.count;
    }
    return blob;
}

// Pixels of a marker of the given colour (R, G, B) on the grey sphere: the marker mixes half its
// colour into the grey, so the channels it lifts stand clear of the ones it does not.
inline std::function<bool(const float*)> markerPicker(const float* colour)
{
    return [colour](const float* bgra) {
        const float rgb[3] = {bgra[2], bgra[1], bgra[0]};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const bool lifted = colour[i] > 0.5f;
                const bool other = colour[j] > 0.5f;
                if (lifted && !other && !(rgb[i] - rgb[j] > 0.2f)) {
                    return false;
                }
                if (lifted == other && std::fabs(rgb[i] - rgb[j]) > 0.1f) {
                    return false;
                }
            }
        }
        return true;
    };
}
