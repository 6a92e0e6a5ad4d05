/*
 * Checks how a metadata record packs typed blocks into a fixed array of words, and how block
 * fields are read, written and converted between layout versions. A block is a header word, with
 * length in the low byte, type from bit 8 and version from bit 16, followed by that many payload
 * words. Most record tests either append blocks or write headers by hand, then look at the
 * directory of start offsets and the block count. The camera and device tests work on single
 * blocks, and expect fields past a block's length to read as zero.
 */
#include "SdiMetadata.h"

#include <gtest/gtest.h>

namespace {

// Gives every payload word a value made from type and index, for example 0x1005 for word 5 of a
// type 1 block. A test can then tell a copied word from a zeroed one and see where it came from.
SdiMetadataBlock blockOf(int type, int length, int version = 0)
{
    SdiMetadataBlock block;
    block.setHeader(length, type, version);
    for (int w = 1; w <= length; ++w)
        block.words[w] = uint32_t(0x1000 * type + w);
    return block;
}

// A record as the codec leaves it before the directory is rebuilt: only the area is set.
SdiMetadata areaOnly(const SdiMetadata& built)
{
    // The count and start offsets keep their initial state here, so whatever the tests find in
    // them afterwards was derived by parseDirectory from the words alone.
    SdiMetadata record;
    std::copy(built.area(), built.area() + SdiMetadata::areaWords, record.area());
    return record;
}

} // namespace

TEST(SdiMetadata, ParseDirectoryRebuildsWhatAppendBlockBuilt)
{
    SdiMetadata built;
    // The first block goes to word 1, so this entry must be set before the first append. Each
    // append places its block at blockStart[blockCount] and stores the following offset in the
    // next entry.
    built.blockStart[0] = 1;
    ASSERT_TRUE(built.appendBlock(SdiDeviceBlock::create()));
    ASSERT_TRUE(built.appendBlock(SdiCameraBlock::create(0)));
    ASSERT_TRUE(built.appendBlock(blockOf(SdiMetadataBlock::TypeMotion, 14)));

    SdiMetadata parsed = areaOnly(built);
    ASSERT_EQ(parsed.parseDirectory(), 0);
    EXPECT_EQ(parsed.blockCount, 3u);
    // Each start is the previous one plus a header word plus the payload: 1 + 1 + 9 = 11, 11 + 1 +
    // 120 = 132, 132 + 1 + 14 = 147. The fourth entry is the end of the list, not a block, which
    // is why block(3) below is null.
    const uint32_t expectedStarts[4] = {1, 11, 132, 147};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(parsed.blockStart[i], expectedStarts[i]) << i;
    ASSERT_NE(parsed.block(1), nullptr);
    EXPECT_EQ(parsed.block(1)->type(), SdiMetadataBlock::TypeCamera);
    EXPECT_EQ(parsed.block(3), nullptr);
}

struct DirectoryCase
{
    // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    int blocks;
    // Payload words of each block except the last, headers not counted.
    int lengthEach;
    int lastLength;
    // Return value of parseDirectory: 0 when the list is accepted, -5 when it is refused.
    int expected;
};

class SdiMetadataDirectoryLimits : public testing::TestWithParam<DirectoryCase>
{
};

TEST_P(SdiMetadataDirectoryLimits, ParseDirectoryKeepsToTheBlockAndAreaLimits)
{
    const DirectoryCase& c = GetParam();
    SdiMetadata record;
    record.magic = SdiMetadata::magicValue;
    int offset = 1;
    for (int i = 0; i < c.blocks; ++i) {
        // written by hand: appendBlock refuses lists beyond the limits
        const int length = i == c.blocks - 1 ? c.lastLength : c.lengthEach;
        // Only headers are written. The payload stays zero, and the untouched word after the last
        // block acts as the zero header that ends the list.
        record.area()[offset] = uint32_t(length) | SdiMetadataBlock::TypeAudio << 8;
        offset += length + 1;
        // Keeps the next header write inside the array when a case describes more than the area
        // can hold.
        if (offset >= SdiMetadata::areaWords)
            break;
    }
    // A count that no case expects, so a refused parse can be seen to leave it alone and an
    // accepted one to replace it.
    record.blockCount = 7;
    EXPECT_EQ(record.parseDirectory(), c.expected);
    if (c.expected == 0)
        EXPECT_EQ(record.blockCount, uint32_t(c.blocks));
    else
        EXPECT_EQ(record.blockCount, 7u) << "a failed parse leaves the count";
}

// Both limits are tested from each side: 62 blocks pass and 63 fail, even though empty blocks take
// one word each, and a list must leave a word free for its closing zero.
INSTANTIATE_TEST_SUITE_P(Cases, SdiMetadataDirectoryLimits,
                         testing::Values(DirectoryCase{"SixtyTwoBlocks", 62, 0, 0, 0},
                                         DirectoryCase{"SixtyThreeBlocks", 63, 0, 0, -5},
                                         DirectoryCase{"NoBlocks", 0, 0, 0, 0},
                                         // 1 + 4 x 256 + 54 = 1079: the area's last word closes the list
                                         DirectoryCase{"EndsAtLastWord", 5, 255, 53, 0},
                                         // 1 + 4 x 256 + 55 = 1080
                                         DirectoryCase{"EndsAtAreaEnd", 5, 255, 54, -5},
                                         // 1 + 5 x 256 = 1281
                                         DirectoryCase{"RunsFarPastArea", 5, 255, 255, -5}),
                         [](const testing::TestParamInfo<DirectoryCase>& info) { return info.param.name; });

TEST(SdiMetadata, ParseDirectoryRefusesAWrongMagic)
{
    SdiMetadata record;
    // The area is otherwise an empty list, which parses successfully with the right magic, so the
    // refusal comes from this value alone.
    record.magic = 0x3130444E;
    record.blockCount = 2;
    EXPECT_EQ(record.parseDirectory(), -5);
    EXPECT_EQ(record.blockCount, 2u);
}

TEST(SdiMetadata, AppendBlockRefusesToLeaveTheArea)
{
    SdiMetadata record;
    record.blockStart[0] = 1;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(record.appendBlock(blockOf(SdiMetadataBlock::TypeAudio, 255))) << i;
    // 1 + 4 * 256 = 1025: 53 payload words would end at 1079, 54 would end beyond
    EXPECT_FALSE(record.appendBlock(blockOf(SdiMetadataBlock::TypeAudio, 54)));
    // The refused append must have left the count and end offset unchanged, or this block would
    // not fit at 1025.
    EXPECT_TRUE(record.appendBlock(blockOf(SdiMetadataBlock::TypeAudio, 53)));
    EXPECT_EQ(record.blockCount, 5u);
    EXPECT_EQ(areaOnly(record).parseDirectory(), 0);

    // These blocks take two words each, so it is the number of blocks and not the space that stops
    // the last append.
    SdiMetadata full;
    full.blockStart[0] = 1;
    for (int i = 0; i < SdiMetadata::maxBlocks; ++i)
        ASSERT_TRUE(full.appendBlock(blockOf(SdiMetadataBlock::TypeAudio, 1)));
    EXPECT_FALSE(full.appendBlock(blockOf(SdiMetadataBlock::TypeAudio, 1)));
}

TEST(SdiMetadata, BlockFieldsBeyondAShortBlockReadAsZero)
{
    // A camera block that claims 3 payload words at the very end of the area: its far fields
    // lie outside the record and must not be read.
    SdiMetadata record;
    record.magic = SdiMetadata::magicValue;
    const int start = SdiMetadata::areaWords - 6; // 1074: 4 x 256 + 49 words of audio blocks before it
    for (int i = 0; i < 4; ++i)
        record.area()[1 + 256 * i] = 255 | SdiMetadataBlock::TypeAudio << 8;
    record.area()[1025] = 48 | SdiMetadataBlock::TypeAudio << 8;
    // The payload covers words 1075 to 1077, and the zero at 1078 closes the list. The version 2
    // in the header matters as well, since it selects the colour matrix layout read below.
    record.area()[start] = 3 | SdiMetadataBlock::TypeCamera << 8 | 2 << 16;
    record.area()[start + 2] = 5;
    ASSERT_EQ(record.parseDirectory(), 0);
    ASSERT_EQ(record.blockCount, 6u);
    const auto* camera = static_cast<const SdiCameraBlock*>(record.block(5));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->sensorIndex(), 5u);
    EXPECT_EQ(camera->fieldOfView(), 0.0f);
    EXPECT_EQ(camera->location(3), std::make_pair(0, 0));
    int key = -1;
    float matrix[9];
    // The number of matrices follows from the version and not from the block's length, so index 11
    // is accepted although its bytes lie far past the three payload words. The call succeeds with
    // zeros.
    EXPECT_TRUE(SdiMetadata::colorMatrix(*camera, 11, key, matrix));
    EXPECT_EQ(key, 0);
}

TEST(SdiMetadata, BlockRefusesADirectoryPointingOutsideTheArea)
{
    SdiMetadata record;
    record.blockCount = 2;
    record.blockStart[0] = 1;
    record.blockStart[1] = 5000;
    EXPECT_NE(record.block(0), nullptr);
    EXPECT_EQ(record.block(1), nullptr);
    // Index 70 is below this claimed count, so comparing with blockCount is not enough: the
    // directory's own capacity has to bound the index too.
    record.blockCount = 1000;
    EXPECT_EQ(record.block(70), nullptr);
    // Here the start is inside the area but the block is not: 1078 + 1 + 9 = 1088, past the 1080
    // words.
    record.blockStart[0] = SdiMetadata::areaWords - 2;
    record.area()[SdiMetadata::areaWords - 2] = 9 | SdiMetadataBlock::TypeDevice << 8;
    EXPECT_EQ(record.block(0), nullptr);
}

TEST(SdiMetadata, AppendBlockRefusesADirectoryEndBeyondTheArea)
{
    SdiMetadata record;
    record.blockCount = 1;
    record.blockStart[1] = 0xFFFFFFFFu; // start + length wraps round to a small end offset
    EXPECT_FALSE(record.appendBlock(blockOf(SdiMetadataBlock::TypeAudio, 1)));
    EXPECT_EQ(record.blockCount, 1u);
}

TEST(SdiMetadata, ColorMatrixReadsBothLayouts)
{
    // In version 2 an entry takes 20 bytes from offset 216: a 16-bit key, then nine signed 16-bit
    // values in steps of 1/4096. So 4096 reads as 1.0 and -2048 as -0.5.
    SdiCameraBlock v2 = SdiCameraBlock::create(0, 2);
    ASSERT_TRUE(v2.setU16(216 + 20 * 3, 5600));
    ASSERT_TRUE(v2.setI16(216 + 20 * 3 + 2, 4096));
    ASSERT_TRUE(v2.setI16(216 + 20 * 3 + 4, -2048));
    int key = 0;
    float matrix[9];
    EXPECT_EQ(SdiMetadata::colorMatrixCount(v2), 12);
    ASSERT_TRUE(SdiMetadata::colorMatrix(v2, 3, key, matrix));
    EXPECT_EQ(key, 5600);
    EXPECT_FLOAT_EQ(matrix[0], 1.0f);
    EXPECT_FLOAT_EQ(matrix[1], -0.5f);
    EXPECT_FLOAT_EQ(matrix[2], 0.0f);
    EXPECT_FALSE(SdiMetadata::colorMatrix(v2, 12, key, matrix));

    // Version 1 stores the key and the nine values as floats, 40 bytes an entry. Six of these fill
    // the same 240 bytes as twelve version 2 entries, so the version must be known before
    // indexing.
    SdiCameraBlock v1 = SdiCameraBlock::create(0, 1);
    ASSERT_TRUE(v1.setF32(216 + 40 * 5, 6499.6f));
    ASSERT_TRUE(v1.setF32(216 + 40 * 5 + 4 * 9, 0.25f));
    EXPECT_EQ(SdiMetadata::colorMatrixCount(v1), 6);
    ASSERT_TRUE(SdiMetadata::colorMatrix(v1, 5, key, matrix));
    // The float key is rounded to the nearest integer; cutting off the fraction would give 6499.
    EXPECT_EQ(key, 6500);
    EXPECT_FLOAT_EQ(matrix[8], 0.25f);
    EXPECT_FALSE(SdiMetadata::colorMatrix(v1, 6, key, matrix));

    SdiCameraBlock v0 = SdiCameraBlock::create(0, 0);
    EXPECT_FALSE(SdiMetadata::colorMatrix(v0, 0, key, matrix));

    // 7.99 is close to the top of the range, as a signed 16-bit value in steps of 1/4096 ends just
    // below 8. The tolerance of 1/8192 is half a step, the most that rounding to nearest can lose.
    const float written[9] = {1.5f, -0.25f, 0, 0, 1, 0, 0, 0, 7.99f};
    ASSERT_TRUE(SdiMetadata::setColorMatrix(v2, 11, 3200, written));
    ASSERT_TRUE(SdiMetadata::colorMatrix(v2, 11, key, matrix));
    EXPECT_EQ(key, 3200);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(matrix[k], written[k], 1.0 / 8192) << k;
}

TEST(SdiMetadata, LiftingDeviceVersion0GivesVersion2WithNewWordsZero)
{
    // Version 0 has seven payload words. The lifts run one version at a time, and the old words
    // must keep their positions while the length grows to nine.
    SdiMetadataBlock v0 = blockOf(SdiMetadataBlock::TypeDevice, 7, 0);
    const SdiDeviceBlock v1 = SdiDeviceBlock::liftVersion0To1(v0);
    const SdiDeviceBlock v2 = SdiDeviceBlock::liftVersion1To2(v1);
    EXPECT_EQ(v2.length(), 9);
    EXPECT_EQ(v2.version(), 2);
    EXPECT_EQ(v2.type(), SdiMetadataBlock::TypeDevice);
    for (int w = 1; w <= 7; ++w)
        EXPECT_EQ(v2.words[w], v0.words[w]) << w;
    EXPECT_EQ(v2.words[8], 0u);
    EXPECT_EQ(v2.words[9], 0u);
    EXPECT_EQ(v2.serialNumber(), v0.words[2]);
}

TEST(SdiMetadata, Version3CopyOfADeviceBlockOfAnyLengthEndsInTheFlagsWord)
{
    struct Case
    {
        int length;
        int type;
        uint32_t flags; // what the copy reads in its last word
    };
    // blockOf fills word w with a value of its own, so the flags word shows what was copied.
    const SdiMetadataBlock tenWords = blockOf(SdiMetadataBlock::TypeDevice, 10, 3);
    const Case cases[] = {
        {9, SdiMetadataBlock::TypeDevice, 0},                   // version 2: no flags yet
        {10, SdiMetadataBlock::TypeDevice, tenWords.words[10]}, // version 3 as stored
        {14, SdiMetadataBlock::TypeDevice, tenWords.words[10]}, // a longer layout is cut
        {10, SdiMetadataBlock::TypeCamera, 0},                  // not a device block: nothing copied
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The header says version 3 in every case, even for nine words, so the expected flags
        // depend on the source's length and type and not on its version.
        const SdiMetadataBlock from = blockOf(c.type, c.length, 3);
        const SdiDeviceBlock copy = SdiDeviceBlock::version3Copy(from);
        // Version 3, type 1, length 10. The copy has this header whatever the source was, and with
        // its ten payload words takes 11 x 4 = 44 bytes.
        EXPECT_EQ(copy.words[0], 0x0003010Au);
        EXPECT_EQ(copy.byteSize(), 44);
        EXPECT_EQ(copy.flags(), c.flags);
        for (int w = 1; w <= 9 && w <= c.length; ++w) {
            EXPECT_EQ(copy.words[w], c.type == SdiMetadataBlock::TypeDevice ? from.words[w] : 0u) << w;
        }
        // The 14-word source has a nonzero word here, so a zero shows that copying stopped at the
        // tenth.
        EXPECT_EQ(copy.words[11], 0u);
    }
    EXPECT_EQ(SdiDeviceBlock::create().flags(), 0u) << "a version-2 block has no flags word";
}

TEST(SdiMetadata, LiftingCameraVersion0FillsTheDefaults)
{
    // The 100 stored words are kept and the block grows to 120. The added words are zero except
    // for three defaults: -1 once and 0xFFFF twice.
    SdiMetadataBlock v0 = blockOf(SdiMetadataBlock::TypeCamera, 100, 0);
    const SdiCameraBlock v1 = SdiCameraBlock::liftVersion0To1(v0);
    EXPECT_EQ(v1.length(), 120);
    EXPECT_EQ(v1.version(), 1);
    EXPECT_EQ(v1.words[100], v0.words[100]);
    EXPECT_EQ(v1.words[101], 0u);
    EXPECT_EQ(v1.i32(460), -1);
    EXPECT_EQ(v1.u32(464), 0xFFFFu);
    EXPECT_EQ(v1.u32(468), 0xFFFFu);
    EXPECT_EQ(v1.u32(472) | v1.u32(476) | v1.u32(480), 0u);
}

TEST(SdiMetadata, LiftLayoutIgnoresABlockOfAnotherType)
{
    SdiDeviceBlock device = SdiDeviceBlock::create();
    device.words[3] = 77;
    // The camera block's word 3 is nonzero and differs from 77, so any copying would show.
    device.liftLayout(blockOf(SdiMetadataBlock::TypeCamera, 120));
    EXPECT_EQ(device.words[3], 77u);
}

struct PartCase
{
    int planeLayout;
    int codingMode;
    int expectedLetters[4]; // 0-3 = A-D, -1 = no part
};

TEST(SdiMetadata, PartLocationPicksPartsByPlaneLayoutAndCodingMode)
{
    const PartCase cases[] = {
        {7, 0, {0, 1, 3, -1}}, // raw three planes: A, B, D
        {7, 2, {2, 0, 1, -1}}, // coded three planes: C, A, B
        {5, 0, {2, 3, 0, 1}},  // four planes: C, D, A, B
        {5, 4, {2, 3, 0, 1}},
    };
    for (const PartCase& c : cases) {
        SdiCameraBlock block = SdiCameraBlock::create(0);
        block.setU8(14, uint8_t(c.codingMode));
        // Every letter gets its own nonzero pair, from (100, 5) for A to (400, 8) for D, so a
        // result of (0, 0) can only mean that there is no such part.
        for (int letter = 0; letter < 4; ++letter)
            block.setLocation(letter, 100 * (letter + 1), letter + 5);
        // Part 4 is past the last part of every layout and must give (0, 0), as must part 3 of the
        // three-plane layouts.
        for (int part = 0; part < 5; ++part) {
            const int letter = part < 4 ? c.expectedLetters[part] : -1;
            const auto expected = letter < 0 ? std::make_pair(0, 0) : std::make_pair(100 * (letter + 1), letter + 5);
            EXPECT_EQ(SdiMetadata::partLocation(block, c.planeLayout, part), expected)
                << "layout " << c.planeLayout << " mode " << c.codingMode << " part " << part;
        }
    }
}

TEST(SdiMetadata, CheckCameraBlocksWantsCodedDataInEveryCamera)
{
    // Modes 2, 5 and 8 are accepted, while 0, 1 and 9 are not. One unsuitable camera fails the
    // whole record, and a record with no camera blocks passes.
    const struct
    {
        std::vector<int> modes;
        bool expected;
    } cases[] = {{{}, true}, {{2, 8, 5}, true}, {{2, 0}, false}, {{9}, false}, {{1}, false}};
    for (const auto& c : cases) {
        SdiMetadata record;
        record.blockStart[0] = 1;
        record.appendBlock(SdiDeviceBlock::create());
        for (int mode : c.modes) {
            SdiCameraBlock camera = SdiCameraBlock::create(0);
            camera.setU8(14, uint8_t(mode));
            ASSERT_TRUE(record.appendBlock(camera));
        }
        EXPECT_EQ(record.checkCameraBlocks(), c.expected) << c.modes.size();
    }
}

TEST(SdiMetadata, GeneratedCameraBlockCarriesTheDummyValues)
{
    // The argument ends up as the sensor index, and the other values are fixed. The float
    // comparisons allow a few units in the last place, so decimal literals such as 590.9091 can be
    // used.
    const SdiCameraBlock block = SdiCameraBlock::create(6);
    EXPECT_EQ(block.sensorIndex(), 6u);
    EXPECT_EQ(block.u16(12), 256);
    EXPECT_FLOAT_EQ(block.opticalCenterX(), 1024.0f);
    EXPECT_FLOAT_EQ(block.focalLengthY(), 590.9091f);
    EXPECT_FLOAT_EQ(block.distortion(0), 0.001f);
    EXPECT_FLOAT_EQ(block.fieldOfView(), 195.0f);
}
