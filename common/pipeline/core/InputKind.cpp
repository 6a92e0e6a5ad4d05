#include "InputKind.h"

const char* inputKindName(InputKind kind)
{
    switch (kind) {
    case InputKind::Invalid:
        return "Invalid";
    case InputKind::All:
        return "All";
    case InputKind::Mov:
        return "Mov";
    case InputKind::Dpx:
        return "Dpx";
    case InputKind::SolidColor:
        return "SolidColor";
    case InputKind::MovPreview:
        return "MovPreview";
    case InputKind::MovQuarterPreview:
        return "MovQuarterPreview";
    case InputKind::Exr:
        return "Exr";
    case InputKind::SphericalDpx:
        return "SphericalDpx";
    case InputKind::SphericalExr:
        return "SphericalExr";
    }
    // Kinds arrive as plain integers from tickets; an unknown one must not index past a table.
    return "Invalid";
}
