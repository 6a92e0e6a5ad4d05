#pragma once

#include <cstdint>

// The kind of source and output a ticket is for. It picks the clip selector's output pool, and its
// names also make up frame-pool names, so values and names must stay as they are.
enum class InputKind : std::int32_t
{
    Invalid = 0,
    All = 1,
    Mov = 2,
    Dpx = 3,
    // A ticket for a camera that is not selected: answered with a synthetic frame, never read from a file.
    SolidColor = 4,
    MovPreview = 5,
    MovQuarterPreview = 6,
    Exr = 7,
    SphericalDpx = 8,
    SphericalExr = 9,
};

// The kind's name ("Invalid", "All", "Mov", ...); a value outside the enumeration reads as "Invalid".
const char* inputKindName(InputKind kind);
