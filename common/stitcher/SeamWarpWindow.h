#pragma once

#include "LensModel.h"
#include "SeamViewWindow.h"

#include <cstddef>

// The part of a seam view's forward warp that can reach its band: the source pixels (the view's
// grid over a camera's prepared view) that may land on a pixel the band's mask marks inside, and
// the flow pixels those sources read. The warp drops every other source, so the warp and the
// upscaling of its flow run only there. Plain values.
struct SeamWarpWindow
{
    // The sources of a side x side view, seen through lens, that may land in band when the warp
    // moves each by at most largestShift view pixels; on whole 32 x 8 groups (the warp's) within
    // the view. The whole view for a shift that is not finite.
    static SeamViewWindow sources(const SeamViewWindow& band, const LensDescriptor& lens, size_t side,
                                  float largestShift);
    // The pixels of a flowWidth x flowHeight flow that the warp's linear reads and its groups'
    // tiles take for the sources of a side x side view.
    static SeamViewWindow flowPixels(const SeamViewWindow& sources, size_t side, size_t flowWidth, size_t flowHeight);
    // The smallest window holding both.
    static SeamViewWindow enclosing(const SeamViewWindow& a, const SeamViewWindow& b);
};

// Where the seam warps of a camera pair can reach the bands of the eyes drawn: each eye's
// sources of each side's warp (side 0 camera A with its flow to B, side 1 camera B), and the
// upscaled flow pixels of each side that those sources read. Not windowed: the whole views.
struct SeamPairWindows
{
    bool windowed = false;
    SeamViewWindow sources[2][2];
    SeamViewWindow flows[2];
};
