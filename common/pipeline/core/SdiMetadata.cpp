/*
 * Reads and writes a metadata record whose blocks lie back to back behind a magic word, each a
 * header word and its payload. Fields are copied at byte offsets in the host's byte order and
 * bounded by the length in the block's header, so the header must be set before any field.
 * parseDirectory finds the blocks by stepping from header to header, block() turns a directory
 * entry into a pointer into the record, and appendBlock extends both the blocks and the directory.
 * The lift functions carry older blocks into newer layouts.
 */
#include "SdiMetadata.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void SdiMetadataBlock::setHeader(int length, int type, int version)
{
    // Length 9, type 1 and version 2 give 0x00020109; larger values are cut to their 8, 8 and 16
    // bits.
    words[0] = uint32_t(length & 0xFF) | (uint32_t(type & 0xFF) << 8) | (uint32_t(version & 0xFFFF) << 16);
}

uint8_t SdiMetadataBlock::u8(int byteOffset) const
{
    if (!holds(byteOffset, 1))
        return 0;
    return reinterpret_cast<const uint8_t*>(words)[byteOffset];
}

uint16_t SdiMetadataBlock::u16(int byteOffset) const
{
    // Stays 0 when the field would cross the block's end: a block of length 9 has 40 bytes, so
    // offset 38 is read and 39 is not.
    uint16_t value = 0;
    if (holds(byteOffset, 2))
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(words) + byteOffset, 2);
    return value;
}

int16_t SdiMetadataBlock::i16(int byteOffset) const
{
    return int16_t(u16(byteOffset));
}

uint32_t SdiMetadataBlock::u32(int byteOffset) const
{
    uint32_t value = 0;
    if (holds(byteOffset, 4))
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(words) + byteOffset, 4);
    return value;
}

int64_t SdiMetadataBlock::i64(int byteOffset) const
{
    // memcpy, because words is only sure to be four-byte aligned and an eight-byte field must not
    // be read through a cast pointer.
    int64_t value = 0;
    if (holds(byteOffset, 8))
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(words) + byteOffset, 8);
    return value;
}

float SdiMetadataBlock::f32(int byteOffset) const
{
    float value = 0.0f;
    if (holds(byteOffset, 4))
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(words) + byteOffset, 4);
    return value;
}

bool SdiMetadataBlock::setU8(int byteOffset, uint8_t value)
{
    if (!holds(byteOffset, 1))
        return false;
    reinterpret_cast<uint8_t*>(words)[byteOffset] = value;
    return true;
}

bool SdiMetadataBlock::setU16(int byteOffset, uint16_t value)
{
    if (!holds(byteOffset, 2))
        return false;
    std::memcpy(reinterpret_cast<uint8_t*>(words) + byteOffset, &value, 2);
    return true;
}

bool SdiMetadataBlock::setU32(int byteOffset, uint32_t value)
{
    if (!holds(byteOffset, 4))
        return false;
    std::memcpy(reinterpret_cast<uint8_t*>(words) + byteOffset, &value, 4);
    return true;
}

bool SdiMetadataBlock::setI64(int byteOffset, int64_t value)
{
    if (!holds(byteOffset, 8))
        return false;
    std::memcpy(reinterpret_cast<uint8_t*>(words) + byteOffset, &value, 8);
    return true;
}

bool SdiMetadataBlock::setF32(int byteOffset, float value)
{
    if (!holds(byteOffset, 4))
        return false;
    std::memcpy(reinterpret_cast<uint8_t*>(words) + byteOffset, &value, 4);
    return true;
}

void SdiMetadataBlock::liftLayout(const SdiMetadataBlock& from)
{
    if (from.type() != type())
        return;
    // From 7 words into 9, words 1 to 7 are copied and 8 and 9 zeroed. Word 0 is left out, so this
    // block keeps its own version and length.
    const int copied = std::min(from.length(), length());
    for (int w = 1; w <= length(); ++w)
        words[w] = w <= copied ? from.words[w] : 0;
}

SdiDeviceBlock SdiDeviceBlock::create()
{
    SdiDeviceBlock block;
    block.setHeader(currentLength, TypeDevice, currentVersion);
    return block;
}

SdiDeviceBlock SdiDeviceBlock::liftVersion0To1(const SdiMetadataBlock& from)
{
    SdiDeviceBlock block;
    // The header comes first, since liftLayout takes the target's type and length from it.
    block.setHeader(8, TypeDevice, 1);
    block.liftLayout(from);
    // Clears the new word even if the source was long enough to have filled it.
    block.words[8] = 0;
    return block;
}

SdiDeviceBlock SdiDeviceBlock::liftVersion1To2(const SdiMetadataBlock& from)
{
    SdiDeviceBlock block;
    block.setHeader(9, TypeDevice, 2);
    block.liftLayout(from);
    block.words[9] = 0;
    return block;
}

// Unlike the two lifts, this clears nothing after the copy, so a source of 10 or more words keeps
// its last word, the flags.
SdiDeviceBlock SdiDeviceBlock::version3Copy(const SdiMetadataBlock& from)
{
    SdiDeviceBlock block;
    block.setHeader(10, TypeDevice, 3);
    block.liftLayout(from);
    return block;
}

// Fields not set here stay 0 from the zeroed words. That includes the coding mode, so a new block
// does not pass checkCameraBlocks until one is set.
SdiCameraBlock SdiCameraBlock::create(int sensorIndex, int version)
{
    SdiCameraBlock block;
    block.setHeader(currentLength, TypeCamera, version);
    block.setU32(8, uint32_t(sensorIndex));
    block.setU16(12, 256);
    block.setF32(56, 1024.0f);
    block.setF32(60, 1024.0f);
    block.setF32(64, 590.9091f);
    block.setF32(68, 590.9091f);
    block.setF32(72, 0.001f);
    block.setF32(456, 195.0f);
    return block;
}

void SdiCameraBlock::setNominalOrientation()
{
    // Yaw, pitch and roll in degrees: the ring of four lenses around the horizon, two looking up
    // and two looking down.
    static constexpr float rig[8][3] = {
        {90.0f, 0.0f, 180.0f},    {30.0f, 0.0f, 0.0f},       {-30.0f, 0.0f, 180.0f}, {-90.0f, 0.0f, 0.0f},
        {60.0f, -54.34f, -90.0f}, {-60.0f, -55.04f, -90.0f}, {60.0f, 55.44f, 90.0f}, {-60.0f, 54.44f, 90.0f},
    };
    const uint32_t sensor = sensorIndex();
    if (sensor >= 8) {
        return;
    }
    setF32(32, rig[sensor][0]);
    setF32(36, rig[sensor][1]);
    setF32(40, rig[sensor][2]);
}

std::pair<int, int> SdiCameraBlock::location(int index) const
{
    if (index < 0 || index > 3)
        return {0, 0};
    // Each location takes four bytes from byte 16 on: index 2 reads its first chunk at byte 24 and
    // its count at byte 26.
    return {u16(16 + 4 * index), u16(18 + 4 * index)};
}

void SdiCameraBlock::setLocation(int index, int firstChunk, int chunkCount)
{
    if (index < 0 || index > 3)
        return;
    // Only the low 16 bits are kept, so 65536 would be stored as 0.
    setU16(16 + 4 * index, uint16_t(firstChunk));
    setU16(18 + 4 * index, uint16_t(chunkCount));
}

SdiCameraBlock SdiCameraBlock::liftVersion0To1(const SdiMetadataBlock& from)
{
    SdiCameraBlock block;
    block.setHeader(currentLength, TypeCamera, 1);
    block.liftLayout(from);
    // The last 24 bytes of the 484-byte block get their defaults after the lift, which would
    // otherwise overwrite them with source words or zeros.
    block.setI32(460, -1);
    block.setU32(464, 0xFFFF);
    block.setU32(468, 0xFFFF);
    for (int offset = 472; offset < 484; offset += 4)
        block.setU32(offset, 0);
    return block;
}

void SdiMetadata::clear()
{
    *this = SdiMetadata();
}

int SdiMetadata::parseDirectory()
{
    if (magic != magicValue)
        return -5;
    const uint32_t* area = this->area();
    int offset = 1;
    int i = 0;
    // offset never exceeds the area's last word here, so every header read stays in the record
    while (((area[offset] >> 8) & 0xFF) != SdiMetadataBlock::TypeEnd) {
        // Tested before the write, so at most 62 blocks are entered.
        if (i >= maxBlocks)
            return -5;
        blockStart[i] = uint32_t(offset);
        // A block at word 1 with 9 payload words puts the next header at word 11.
        offset += int(area[offset] & 0xFF) + 1;
        ++i;
        if (offset > areaWords - 1)
            return -5;
    }
    // The position of the end header is kept too, because appendBlock continues there. After 62
    // blocks it goes into entry 62 of the 64.
    blockStart[i] = uint32_t(offset);
    blockCount = uint32_t(i);
    return 0;
}

const SdiMetadataBlock* SdiMetadata::block(int i) const
{
    // The directory may come from a record filled by hand: keep every block inside the area.
    if (i < 0 || i >= int(std::min<uint32_t>(blockCount, maxBlocks)))
        return nullptr;
    const uint32_t start = blockStart[i];
    if (start < 1 || start >= uint32_t(areaWords))
        return nullptr;
    const uint32_t length = area()[start] & 0xFF;
    // The block may end exactly with the area: 9 payload words starting at word 1070 reach 1080
    // and pass, while a start at 1071 gives null.
    if (start + length + 1 > uint32_t(areaWords))
        return nullptr;
    return reinterpret_cast<const SdiMetadataBlock*>(area() + start);
}

SdiMetadataBlock* SdiMetadata::block(int i)
{
    // The const overload does the checks; const may be cast away because the record is not const
    // here.
    return const_cast<SdiMetadataBlock*>(static_cast<const SdiMetadata*>(this)->block(i));
}

bool SdiMetadata::appendBlock(const SdiMetadataBlock& block)
{
    if (blockCount >= uint32_t(maxBlocks))
        return false;
    uint32_t offset = blockStart[blockCount];
    // A start of 0 is an empty directory that was never parsed; word 0 holds the magic, so blocks
    // begin at word 1.
    if (offset == 0)
        offset = 1;
    const uint32_t words = uint32_t(block.length()) + 1;
    // The end offset must leave room for the header word that closes the list; a directory filled
    // by hand may point anywhere, so the start is checked before it is added to.
    if (offset >= uint32_t(areaWords) || offset + words > uint32_t(areaWords - 1))
        return false;
    magic = magicValue;
    std::memcpy(area() + offset, block.words, words * 4);
    blockStart[blockCount] = offset;
    ++blockCount;
    // Only the position of the end is stored. In a cleared record the word there is already 0,
    // which reads as TypeEnd.
    blockStart[blockCount] = offset + words;
    return true;
}

bool SdiMetadata::checkCameraBlocks() const
{
    for (int i = 0; i < int(blockCount); ++i) {
        const SdiMetadataBlock* b = block(i);
        if (b && b->type() == SdiMetadataBlock::TypeCamera) {
            // A camera block too short to hold the mode byte reads as mode 0 and fails as well.
            const int mode = static_cast<const SdiCameraBlock*>(b)->codingMode();
            if (mode < 2 || mode > 8)
                return false;
        }
    }
    return true;
}

int SdiMetadata::colorMatrixCount(const SdiCameraBlock& block)
{
    // Both layouts fill the same 240 bytes from 216 on, 12 entries of 20 or 6 of 40, and end where
    // the field of view begins at 456.
    return block.version() == 2 ? 12 : 6;
}

bool SdiMetadata::colorMatrix(const SdiCameraBlock& block, int i, int& key, float matrix[9])
{
    if (i < 0 || i >= colorMatrixCount(block))
        return false;
    if (block.version() == 1) {
        // An entry is ten floats, the key and nine coefficients, so entry 1 starts at byte 256.
        const int base = 216 + 40 * i;
        key = int(std::lround(block.f32(base)));
        for (int k = 0; k < 9; ++k)
            matrix[k] = block.f32(base + 4 + 4 * k);
        return true;
    }
    if (block.version() == 2) {
        // An entry is ten 16-bit values, so entry 1 starts at byte 236; a stored 4096 reads as
        // 1.0.
        const int base = 216 + 20 * i;
        key = block.u16(base);
        for (int k = 0; k < 9; ++k)
            matrix[k] = float(block.i16(base + 2 + 2 * k)) * (1.0f / 4096.0f);
        return true;
    }
    return false;
}

bool SdiMetadata::setColorMatrix(SdiCameraBlock& block, int i, int key, const float matrix[9])
{
    if (i < 0 || i >= colorMatrixCount(block))
        return false;
    if (block.version() == 1) {
        const int base = 216 + 40 * i;
        bool ok = block.setF32(base, float(key));
        // The write stands before && ok, so the remaining coefficients are still tried after one
        // has failed.
        for (int k = 0; k < 9; ++k)
            ok = block.setF32(base + 4 + 4 * k, matrix[k]) && ok;
        return ok;
    }
    if (block.version() == 2) {
        const int base = 216 + 20 * i;
        bool ok = block.setU16(base, uint16_t(key));
        for (int k = 0; k < 9; ++k) {
            // 1.5 is stored as 6144. The clamp limits coefficients to -8 up to just below 8, so
            // 9.0 (36864) becomes 32767 instead of wrapping negative.
            const long scaled = std::lround(double(matrix[k]) * 4096.0);
            ok = block.setI16(base + 2 + 2 * k, int16_t(std::clamp(scaled, -32768L, 32767L))) && ok;
        }
        return ok;
    }
    return false;
}

std::pair<int, int> SdiMetadata::partLocation(const SdiCameraBlock& block, int planeLayout, int partIndex)
{
    enum
    {
        A = 0,
        B = 1,
        C = 2,
        D = 3
    };
    if (planeLayout == 7) {
        static const int rawParts[3] = {A, B, D};
        static const int codedParts[3] = {C, A, B};
        if (partIndex < 0 || partIndex > 2)
            return {0, 0};
        // In this layout the coding mode picks the table: part 0 is location A for modes 0 and 1,
        // and C from mode 2 on.
        return block.location(block.codingMode() < 2 ? rawParts[partIndex] : codedParts[partIndex]);
    }
    // Every other layout has four parts, whatever the coding mode: part 0 is location C and part 2
    // is A.
    static const int parts[4] = {C, D, A, B};
    if (partIndex < 0 || partIndex > 3)
        return {0, 0};
    return block.location(parts[partIndex]);
}
