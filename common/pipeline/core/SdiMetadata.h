#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

// One block of the metadata record: a header word (payload length in words, type, layout
// version) and its payload. A block pointer may point into a record, where only the header
// and `length` payload words belong to the block; every accessor therefore reads and writes
// only inside the block's own length and answers 0 beyond it, so a short or corrupt block
// never makes a reader leave the record.
struct SdiMetadataBlock
{
    enum Type : uint8_t
    {
        TypeEnd = 0,
        TypeDevice = 1,
        TypeCamera = 2,
        TypeAudio = 3,
        TypeMotion = 4,
    };

    // A header and the longest payload a header can announce.
    static constexpr int maxWords = 256;

    uint32_t words[maxWords] = {};

    int length() const { return int(words[0] & 0xFF); }
    int type() const { return int((words[0] >> 8) & 0xFF); }
    int version() const { return int(words[0] >> 16); }
    void setHeader(int length, int type, int version);

    // Size of the block in bytes, header included.
    int byteSize() const { return (length() + 1) * 4; }

    // Field reads by byte offset from the header word; 0 when the field lies beyond the block.
    uint8_t u8(int byteOffset) const;
    uint16_t u16(int byteOffset) const;
    int16_t i16(int byteOffset) const;
    uint32_t u32(int byteOffset) const;
    int32_t i32(int byteOffset) const { return int32_t(u32(byteOffset)); }
    int64_t i64(int byteOffset) const;
    float f32(int byteOffset) const;

    // Field writes; false (and nothing written) when the field lies beyond the block.
    bool setU8(int byteOffset, uint8_t value);
    bool setU16(int byteOffset, uint16_t value);
    bool setI16(int byteOffset, int16_t value) { return setU16(byteOffset, uint16_t(value)); }
    bool setU32(int byteOffset, uint32_t value);
    bool setI32(int byteOffset, int32_t value) { return setU32(byteOffset, uint32_t(value)); }
    bool setI64(int byteOffset, int64_t value);
    bool setF32(int byteOffset, float value);

    // Copies min(lengths) payload words of a block of the same type and zero-fills the rest of
    // this block's payload; a block of another type leaves this one unchanged.
    void liftLayout(const SdiMetadataBlock& from);

private:
    bool holds(int byteOffset, int size) const { return byteOffset >= 0 && byteOffset + size <= byteSize(); }
};

// Type 1: the camera as a whole. Current layout: version 2, 9 payload words.
struct SdiDeviceBlock : SdiMetadataBlock
{
    static constexpr int currentVersion = 2;
    static constexpr int currentLength = 9;

    // A current-layout block with every field 0.
    static SdiDeviceBlock create();

    uint32_t modelCode() const { return u32(4); }
    uint32_t serialNumber() const { return u32(8); }
    uint32_t streamId() const { return u32(12); }
    int64_t timestamp() const { return i64(16); }
    uint32_t frameCounter() const { return u32(24); }
    int32_t colorTemperature() const { return i32(28); }
    // Version 3 on: bit 0 bracketing, bit 1 time-lapse; 0 in older layouts.
    uint32_t flags() const { return u32(40); }

    // Version 0 (7 words) to 1 (8 words), and version 1 to 2 (9 words); the new word is 0.
    static SdiDeviceBlock liftVersion0To1(const SdiMetadataBlock& from);
    static SdiDeviceBlock liftVersion1To2(const SdiMetadataBlock& from);
    // A version-3 block (10 payload words, flags last) holding what a device block of any layout
    // carries, word by word up to the shorter length, the rest 0; another block type gives all 0.
    static SdiDeviceBlock version3Copy(const SdiMetadataBlock& from);
};

// Type 2: one sensor. Layout versions 1 and 2 have 120 payload words; version 0 is shorter.
struct SdiCameraBlock : SdiMetadataBlock
{
    static constexpr int currentLength = 120;

    // A block as generated for dummy frames: the given version (1: float colour matrices,
    // 2: int16 matrices), sensor index, position 0, optical centre (1024, 1024), focal length
    // 590.9091, distortion (0.001, 0, 0, 0), field of view 195 and no colour matrices.
    static SdiCameraBlock create(int sensorIndex, int version = 2);
    // Writes the orientation the block's sensor has in the rig's nominal geometry (sensors 0 to 7;
    // another index is left as it is): what a camera reports of a lens that has no calibration.
    void setNominalOrientation();

    uint32_t sensorIndex() const { return u32(8); }
    uint8_t codingMode() const { return u8(14); }
    // Part locations A to D (index 0 to 3): first chunk and chunk count.
    std::pair<int, int> location(int index) const;
    void setLocation(int index, int firstChunk, int chunkCount);

    float yaw() const { return f32(32); }
    float pitch() const { return f32(36); }
    float roll() const { return f32(40); }
    float positionX() const { return f32(44); }
    float positionY() const { return f32(48); }
    float positionZ() const { return f32(52); }
    float opticalCenterX() const { return f32(56); }
    float opticalCenterY() const { return f32(60); }
    float focalLengthX() const { return f32(64); }
    float focalLengthY() const { return f32(68); }
    float distortion(int i) const { return (i >= 0 && i < 4) ? f32(72 + 4 * i) : 0.0f; }
    float fieldOfView() const { return f32(456); }

    // Version 0 to 1: length 120, version 1, and the defaults of bytes 460-483.
    static SdiCameraBlock liftVersion0To1(const SdiMetadataBlock& from);
};

// Type 3: one microphone channel.
struct SdiAudioBlock : SdiMetadataBlock
{
    uint8_t channelByte() const { return u8(9); }
    uint32_t value(int i) const { return (i >= 0 && i < 4) ? u32(12 + 4 * i) : 0; }
};

// Type 4: the camera's motion.
struct SdiMotionBlock : SdiMetadataBlock
{
    // Byte offsets of the orientation (Euler angles) and linear accelerations, signed 16-bit.
    static constexpr int headingOffset = 26;
    static constexpr int pitchOffset = 28;
    static constexpr int rollOffset = 30;
    static constexpr int accelerationXOffset = 32;
    static constexpr int accelerationYOffset = 34;
    static constexpr int accelerationZOffset = 36;

    int16_t heading() const { return i16(headingOffset); }
    int16_t pitch() const { return i16(pitchOffset); }
    int16_t roll() const { return i16(rollOffset); }
    int16_t accelerationX() const { return i16(accelerationXOffset); }
    int16_t accelerationY() const { return i16(accelerationYOffset); }
    int16_t accelerationZ() const { return i16(accelerationZOffset); }
    // The 40 bytes from byte 16 on that the stitcher takes as motion data.
    static constexpr int motionDataOffset = 16;
    static constexpr int motionDataSize = 40;
};

// The decoded metadata block of a camera frame: a directory of up to 62 blocks and the blocks
// themselves behind the magic word. Words 65-1144 are what the frame carries; the directory is
// rebuilt from them by parseDirectory. A plain value of 4580 bytes.
struct SdiMetadata
{
    static constexpr int maxBlocks = 62;
    static constexpr int areaWords = 1080; // magic word and blocks
    static constexpr int areaBytes = areaWords * 4;
    static constexpr uint32_t magicValue = 0x3130444D; // "MD01"

    uint32_t blockCount = 0;
    uint32_t blockStart[64] = {};
    uint32_t magic = 0;
    uint32_t blocks[areaWords - 1] = {};

    void clear();
    // Rebuilds blockCount and blockStart from the blocks; 0, or -5 for a wrong magic or a block
    // list beyond the limits (then blockCount is unchanged and blockStart partly rewritten).
    int parseDirectory();

    // Block i, or null when i is not a block of the directory.
    const SdiMetadataBlock* block(int i) const;
    SdiMetadataBlock* block(int i);

    // Appends a block (header and payload) behind the last one. False, and the record unchanged,
    // when it would make more than 62 blocks or end beyond the area.
    bool appendBlock(const SdiMetadataBlock& block);

    // True when every camera block has a coding mode of 2-8 (no camera block passes).
    bool checkCameraBlocks() const;

    // The area of words 65-1144 as the frame carries it.
    uint32_t* area() { return &magic; }
    const uint32_t* area() const { return &magic; }

    static int colorMatrixCount(const SdiCameraBlock& block);
    // Entry i of the block's colour matrices: the key (colour temperature in kelvin) and the
    // 3 x 3 matrix row by row; false when there is no such entry.
    static bool colorMatrix(const SdiCameraBlock& block, int i, int& key, float matrix[9]);
    // Writes entry i in the block's layout (version 1 floats, version 2 in units of 1/4096).
    static bool setColorMatrix(SdiCameraBlock& block, int i, int key, const float matrix[9]);
    // (first chunk, chunk count) of a part for a plane layout; (0, 0) when there is no such part.
    static std::pair<int, int> partLocation(const SdiCameraBlock& block, int planeLayout, int partIndex);
};

static_assert(sizeof(SdiMetadata) == 4580, "the record is exactly the frame's metadata block");
static_assert(offsetof(SdiMetadata, magic) == 65 * 4, "the magic word is word 65");
