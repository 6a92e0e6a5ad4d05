#pragma once

#include "SdiMetadata.h"

#include <cstdint>

// The metadata fields the ISP adapters read that the blocks have no accessor for; byte offsets
// count from the block's header word, as the block accessors do.
namespace CameraBlockFields {

inline uint8_t referenceSizeFlag(const SdiCameraBlock& block)
{
    return block.u8(15);
}
inline uint16_t whiteOffset(const SdiCameraBlock& block)
{
    return block.u16(460);
}
inline uint16_t blackSample(const SdiCameraBlock& block)
{
    return block.u16(462);
}
inline uint16_t blackOffset(const SdiCameraBlock& block)
{
    return block.u16(464);
}
inline uint16_t mappingSelector(const SdiCameraBlock& block)
{
    return block.u16(466);
}

// The device's identity: the serial number and the word after it.
inline uint32_t identityFirst(const SdiDeviceBlock& block)
{
    return block.u32(8);
}
inline uint32_t identitySecond(const SdiDeviceBlock& block)
{
    return block.u32(12);
}
inline int32_t fixedPatternNoiseSelector(const SdiDeviceBlock& block)
{
    return block.i32(36);
}

} // namespace CameraBlockFields
