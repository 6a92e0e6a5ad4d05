/*
 * Derives a packed two-dimensional float format from a source format.
 */
#include "IntermediateFormat.h"

namespace IxaIsp {

Format intermediateFormat(const Format& source, uint32_t channels)
{
    // A 16-bit float source stays at 16 bits; an 8-bit normalised one becomes 32.
    const uint32_t bits = source.dataKind() == DataKind::FLOAT ? source.bitsPerChannel() : 32;
    return Format::packed2d(source.width(), source.height(), findDataType(channels, bits, DataKind::FLOAT));
}

} // namespace IxaIsp
