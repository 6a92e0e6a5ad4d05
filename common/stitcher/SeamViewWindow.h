#pragma once

#include <cstddef>

// The window of a seam view (the square, equidistant view a seam is synthesised in) where its
// interpolation mask can mark pixels inside the band, so that the steps whose results the mask
// keeps need not run over the whole view. A plain value.
struct SeamViewWindow
{
    size_t x = 0;
    size_t y = 0;
    size_t width = 0;
    size_t height = 0;

    // All of a side x side view.
    static SeamViewWindow whole(size_t side);
    // The pixels of a side x side view whose circle reaches fov (radians) off its axis that the
    // mask of the band [low, high] (degrees of horizontal angle) may mark inside, with a few
    // pixels to spare; the whole view for a band without width or reaching near a quarter turn.
    static SeamViewWindow ofBand(size_t side, float fov, float low, float high);

    // Widened by by pixels on every side, its edges on whole work groups of 32 x 8 columns and
    // rows (the blurs' tiles), within the side x side view.
    SeamViewWindow widened(size_t by, size_t side) const;
};
