/*
 * Checks a codec that carries a metadata record and camera code-streams in a 1920 x 1080 frame of
 * 32-bit words. Encoding cuts the bits into ten-bit symbols, 960 to a chunk, and adds parity and
 * check values; decoding repairs single flipped bits, reports what it cannot repair and gives the
 * streams back through readSubFrame. The fixture encodes one pristine frame for a suite and hands
 * each test a copy to damage, because decodeFrame rewrites the buffer it accepts. Damage is
 * therefore done at positions as sent, before decoding. Other tests compare with words worked out
 * by hand or with digests of a second writer.
 */
#include "SdiMetadataCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using Codec = SdiMetadataCodec;

// Frame word of payload word k in a frame as the camera sends it (rows 0-19 carry 16 header words).
int sentFrameWord(int k)
{
    // Payload word 1264 is the first of the second row and lands at 1280 + 16 = 1296. From word
    // 25280 on there are no header words in the rows, and 320 + 25280 = 25600 is just the start of
    // row 20.
    if (k < 20 * 1264)
        return (k / 1264) * 1280 + 16 + k % 1264;
    return 320 + k;
}

// Flips bit l of symbol j of chunk c in a frame as sent.
void flipSymbolBit(std::vector<uint32_t>& frame, int c, int j, int l)
{
    // A chunk takes 341 payload words, with three symbols in a word from the low end. Symbol 77,
    // bit 4 is in word 25 of the chunk, at bit 10 * 2 + 4 = 24.
    frame[std::size_t(sentFrameWord(341 * c + j / 3))] ^= 1u << (10 * (j % 3) + l);
}

// Flips one bit of chunk c's parity words (word 320 + w, bit b of the word).
void flipParityBit(std::vector<uint32_t>& frame, int c, int w, int b)
{
    // The 960 symbols fill 320 words, so parity starts at word 320 and takes the remaining 21.
    frame[std::size_t(sentFrameWord(341 * c + 320 + w))] ^= 1u << b;
}

// Symbol j of a group-local data index d in group g.
int symbolIndex(int g, int d)
{
    // Symbols are dealt to eight groups in turn, so neighbours in a group lie 8 apart: in group 2,
    // index 5 is symbol 42 and index 9 is symbol 74.
    return g + 8 * d;
}

struct Part
{
    int camera;
    int letter;
    std::vector<uint8_t> bytes;
    int firstChunk;
    int chunkCount;
};

class SdiMetadataCodecTest : public testing::Test
{
protected:
    // Suites of classes derived from this fixture run this again for themselves, so the static
    // pointers get new objects each time.
    static void SetUpTestSuite()
    {
        // The fixed seed makes the same streams in each run, so a failure can be repeated.
        std::mt19937 random(1234);
        parts = new std::vector<Part>();
        // The parts lie back to back from chunk 10, between the metadata in chunks 0 to 3 and the
        // end of the part area at chunk 4035.
        int nextChunk = 10;
        for (int camera = 0; camera < 8; ++camera) {
            for (int letter = 0; letter < 4; ++letter) {
                Part part{camera, letter, {}, 0, 0};
                // Sizes run from 1500 to 3859 bytes. As 37 is odd, cameras with an odd number get
                // odd sizes, whose last byte fills only half of an output word.
                part.bytes.resize(std::size_t(1500 + 700 * letter + 37 * camera));
                for (uint8_t& b : part.bytes)
                    b = uint8_t(random());
                // runs of 0x00 and 0xFF make 9-bit symbols
                std::fill(part.bytes.begin() + 10, part.bytes.begin() + 40, uint8_t(0));
                std::fill(part.bytes.begin() + 50, part.bytes.begin() + 90, uint8_t(0xFF));
                // One chunk more than the data needs, so that reading a part also runs through a
                // chunk with no data in it.
                part.chunkCount = Codec::chunksForBytes(part.bytes.data(), part.bytes.size()) + 1;
                part.firstChunk = nextChunk;
                nextChunk += part.chunkCount;
                parts->push_back(std::move(part));
            }
        }
        record = new SdiMetadata();
        // Word 0 of the area holds the magic value, so the first block starts at word 1.
        record->blockStart[0] = 1;
        SdiDeviceBlock device = SdiDeviceBlock::create();
        device.setU32(4, 2);
        device.setU32(8, 42);
        device.setI64(16, 1234567890123);
        ASSERT_TRUE(record->appendBlock(device));
        for (int camera = 0; camera < 8; ++camera) {
            SdiCameraBlock block = SdiCameraBlock::create(camera);
            for (const Part& p : *parts)
                if (p.camera == camera)
                    block.setLocation(p.letter, p.firstChunk, p.chunkCount);
            ASSERT_TRUE(record->appendBlock(block));
        }
        SdiMetadataBlock motion;
        motion.setHeader(14, SdiMetadataBlock::TypeMotion, 1);
        motion.setI16(28, -300);
        ASSERT_TRUE(record->appendBlock(motion));

        // All 320 words differ, so that a header word put in the wrong place is noticed.
        header = new std::vector<uint32_t>(320);
        for (int i = 0; i < 320; ++i)
            (*header)[std::size_t(i)] = 0x10000000u + uint32_t(i);

        std::vector<SdiCodedPart> coded;
        for (const Part& p : *parts)
            coded.push_back({p.firstChunk, p.chunkCount, p.bytes.data(), p.bytes.size()});
        pristine = new std::vector<uint32_t>(Codec::frameWords);
        ASSERT_EQ(Codec::encodeFrame(pristine->data(), Codec::frameBytes, *record, coded, header->data()), 0);
    }

    static void TearDownTestSuite()
    {
        delete parts;
        delete record;
        delete header;
        delete pristine;
    }

    // A fresh copy for each test, which may then flip bits or have the frame rewritten by decoding
    // without harm to the next.
    void SetUp() override { frame = *pristine; }

    // The bytes readSubFrame gives for a part: its data, then 0xFF up to the asked size.
    static void expectPartReads(Codec& codec, const Part& p, int expectedResult)
    {
        const int byteCount = p.chunkCount * Codec::maxChunkBytes;
        // The filler 0x1234 does not pass the checks on the tail below, so a word there that the
        // codec leaves unwritten is noticed.
        std::vector<uint16_t> out(std::size_t(byteCount / 2), 0x1234);
        EXPECT_EQ(codec.readSubFrame(out.data(), byteCount, p.firstChunk, p.chunkCount), expectedResult);
        std::vector<uint8_t> bytes(static_cast<std::size_t>(byteCount));
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Taken apart by shifts, low byte first, so that the stream order comes out the same
            // on any machine.
            bytes[2 * i] = uint8_t(out[i]);
            bytes[2 * i + 1] = uint8_t(out[i] >> 8);
        }
        ASSERT_TRUE(std::equal(p.bytes.begin(), p.bytes.end(), bytes.begin()))
            << "camera " << p.camera << " part " << p.letter;
        // behind the data: padding 1 bits, the stream's last bits as one word (1s from bit 0 up),
        // then 0xFFFF up to the asked size
        int partialWords = 0;
        // Starts at the first word without a data byte. With 1537 bytes that is word 769; word 768
        // holds the last data byte and a filler, which is checked at the end.
        for (std::size_t i = (p.bytes.size() + 1) / 2; i < out.size(); ++i) {
            if (out[i] == 0xFFFF)
                continue;
            ++partialWords;
            // The result is 0 only when the 1 bits run without a gap from bit 0: 0x00FF & 0x0100
            // is 0, but 0x01FE & 0x01FF is not.
            EXPECT_EQ(out[i] & (out[i] + 1), 0) << "word " << i << " is " << out[i];
        }
        EXPECT_LE(partialWords, 1);
        if (p.bytes.size() % 2) {
            EXPECT_EQ(bytes[p.bytes.size()], 0xFF);
        }
    }

    static void expectRecordEquals(const SdiMetadata& decoded)
    {
        // Compares the whole object, so unused words of the area have to come back as well, not
        // only the blocks.
        EXPECT_EQ(std::memcmp(&decoded, record, sizeof(SdiMetadata)), 0);
    }

    static std::vector<Part>* parts;
    static SdiMetadata* record;
    static std::vector<uint32_t>* header;
    static std::vector<uint32_t>* pristine;
    std::vector<uint32_t> frame;
};

std::vector<Part>* SdiMetadataCodecTest::parts = nullptr;
SdiMetadata* SdiMetadataCodecTest::record = nullptr;
std::vector<uint32_t>* SdiMetadataCodecTest::header = nullptr;
std::vector<uint32_t>* SdiMetadataCodecTest::pristine = nullptr;

} // namespace

// Worked out by hand from the format (bit lists and modular powers, not this encoder): 960 symbols
// of 0x200 except 0x155 at 0, 0x2AB at 9, 0x3F0 at 500 and 0x123 at 959.
TEST(SdiMetadataCodecFixture, ChunkParityAndCheckValuesMatchAWorkedExample)
{
    uint16_t symbols[960];
    std::fill(std::begin(symbols), std::end(symbols), uint16_t(0x200));
    symbols[0] = 0x155;
    symbols[9] = 0x2AB;
    symbols[500] = 0x3F0;
    symbols[959] = 0x123;
    const uint32_t expectedParity[21] = {0x1C06AAAA, 0x20884220, 0x24680604, 0x28040155, 0x2108FE40, 0x28E80A08,
                                         0x100AAE01, 0x2209FA80, 0x11C81210, 0x20080602, 0x240A0100, 0x23882620,
                                         0x20180A04, 0x28040200, 0x27084A40, 0x20281208, 0x10080201, 0x2E089280,
                                         0x20482210, 0x20078603, 0x18092100};
    const Codec::CheckPair check = Codec::checkValues(symbols);
    EXPECT_EQ(check.s0, 0x15C33u);
    EXPECT_EQ(check.s1, 0x1D558u);

    uint32_t chunk[341];
    Codec::encodeChunk(symbols, chunk);
    // Symbols 0, 1 and 2 from the low end: 0x155 + (0x200 << 10) + (0x200 << 20) = 0x20080155.
    // Word 3 begins with symbol 9 in the same way.
    EXPECT_EQ(chunk[0], 0x20080155u);
    EXPECT_EQ(chunk[3], 0x200802ABu);
    for (int w = 0; w < 21; ++w)
        EXPECT_EQ(chunk[320 + w], expectedParity[w]) << "parity word " << w;

    // and decoded from the expected words alone
    uint32_t sent[341];
    std::memcpy(sent, chunk, sizeof(sent));
    std::memcpy(sent + 320, expectedParity, sizeof(expectedParity));
    uint16_t decoded[960];
    // Starts at a value no count can have, which shows that decodeChunk sets it.
    int detected = -1;
    sent[166] ^= 1u << 17; // symbol 500, bit 7
    EXPECT_EQ(Codec::decodeChunk(sent, {0x15C33, 0x1D558}, decoded, detected), Codec::Corrected);
    EXPECT_EQ(detected, 1);
    EXPECT_TRUE(std::equal(std::begin(symbols), std::end(symbols), decoded));
}

TEST(SdiMetadataCodecFixture, CheckWordsMatchAWorkedExample)
{
    const uint32_t expected[4] = {0x10F755CD, 0x2D573607, 0x1CD41D0F, 0x20743ED5};
    uint32_t words[4];
    Codec::encodeCheckWords({0x1ABCD, 0x00F0F}, words);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(words[i], expected[i]) << i;
    // Reads the expected words and not the encoder's, so each direction is tested for itself.
    EXPECT_EQ(Codec::decodeCheckWords(expected), (Codec::CheckPair{0x1ABCD, 0x00F0F}));
}

namespace {

// The inputs of testing/sdiframe/reference_frame.py, made by the same generator.
struct ReferenceInputs
{
    uint32_t x = 2024;
    // Unsigned overflow gives the modulus of 2^32. Each value follows from the one before, so a
    // draw added, left out or moved changes all later inputs, and the digests no longer match.
    uint32_t next() { return x = x * 1103515245u + 12345u; }

    SdiMetadata record;
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<SdiCodedPart> parts;
    std::vector<uint32_t> header;

    ReferenceInputs()
    {
        uint32_t* area = record.area();
        area[0] = SdiMetadata::magicValue;
        int offset = 1;
        const int blocks[4][3] = {{9, 1, 2}, {120, 2, 2}, {120, 2, 2}, {14, 4, 1}};
        for (const auto& b : blocks) {
            // Length, type and version share one word from the low byte up: {9, 1, 2} gives
            // 0x00020109.
            area[offset] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
            for (int i = 0; i < b[0]; ++i)
                area[offset + 1 + i] = next();
            offset += b[0] + 1;
        }
        // A zero word ends the blocks, here at 1 + 10 + 121 + 121 + 15 = 268, each block taking
        // its length plus a header word. The rest of the area gets further draws, so the
        // comparison after decoding covers unused words too.
        area[offset] = 0;
        for (int i = offset + 1; i < SdiMetadata::areaWords; ++i)
            area[i] = next();
        // First chunk, chunk count and bytes. The first part begins at 4, the lowest chunk a part
        // may use. The second has a chunk to spare: 3001 bytes are 24008 bits, which fit in three
        // chunks even as nine-bit symbols.
        const int layout[3][3] = {{4, 3, 2500}, {9, 4, 3001}, {20, 2, 1777}};
        for (const auto& l : layout) {
            std::vector<uint8_t> data(static_cast<std::size_t>(l[2]));
            // Takes the top byte, as the low bits of such a generator repeat after a short period.
            for (uint8_t& b : data)
                b = uint8_t(next() >> 24);
            std::fill(data.begin() + 10, data.begin() + 40, uint8_t(0x00));
            std::fill(data.begin() + 50, data.begin() + 90, uint8_t(0xFF));
            // Read from the low bit, 0x03 and 0xFC give 11000000 00111111, so runs of eight equal
            // bits cross the byte borders. Such a run is long enough to make the middle seven bits
            // of a symbol all alike.
            for (int i = 100; i < 120; ++i)
                data[std::size_t(i)] = i % 2 ? 0xFC : 0x03;
            bytes.push_back(std::move(data));
        }
        // The entries point into bytes, so this comes after the last push_back, and a copy of the
        // struct would still point into the original.
        for (std::size_t i = 0; i < 3; ++i)
            parts.push_back({layout[i][0], layout[i][1], bytes[i].data(), bytes[i].size()});
        for (uint32_t i = 0; i < 320; ++i)
            header.push_back(0x3000000u + 7 * i);
    }
};

template <class T>
uint64_t fnv1a(const std::vector<T>& values)
{
    // Folds in whole elements and not single bytes, so the digest depends on the element type: two
    // 16-bit words do not give the result of one 32-bit word.
    uint64_t h = 0xCBF29CE484222325ull;
    for (T v : values)
        h = (h ^ v) * 0x100000001B3ull;
    return h;
}

} // namespace

// The whole frame against a second writer of the format (testing/sdiframe/reference_frame.py),
// so that a mistake shared by our encoder and decoder cannot pass unseen.
TEST(SdiMetadataCodecFixture, WholeFrameMatchesAnIndependentlyWrittenReference)
{
    ReferenceInputs in;
    std::vector<uint32_t> frame(Codec::frameWords);
    ASSERT_EQ(Codec::encodeFrame(frame.data(), Codec::frameBytes, in.record, in.parts, in.header.data()), 0);
    const uint32_t checkWords[4] = {0x23571197, 0x2C465E6D, 0x1975B635, 0x26D8D6C4};
    // Compared one by one ahead of the digest, which could only tell that some word in the frame
    // is different.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frame[std::size_t(Codec::checkWordsIndex + i)], checkWords[i]) << i;
    EXPECT_EQ(fnv1a(frame), 0x74E6230B9272172Dull);

    Codec codec;
    // Decoding moves words within the frame, so the digest of the encoded frame has to be taken
    // before this.
    ASSERT_EQ(codec.decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080), 0);
    EXPECT_EQ(codec.metadata().blockCount, 4u);
    EXPECT_EQ(std::memcmp(codec.metadata().area(), in.record.area(), SdiMetadata::areaBytes), 0);
    const uint64_t partDigests[3] = {0x4E082E91BB523E2Eull, 0x6CBA5804EB2C3489ull, 0x72E9F023D75F2406ull};
    for (std::size_t i = 0; i < 3; ++i) {
        // more than the chunks hold, so the tail's packing is checked too
        std::vector<uint16_t> out(std::size_t(in.parts[i].chunkCount) * 650);
        EXPECT_EQ(codec.readSubFrame(out.data(), int(out.size() * 2), in.parts[i].firstChunk, in.parts[i].chunkCount),
                  0);
        EXPECT_EQ(fnv1a(out), partDigests[i]) << "part " << i;
    }
}

struct CheckWordDamage
{
    const char* name;
    int word;  // 0-3: check word 1,382,393 + word
    int field; // field whose value is damaged
    bool known;
};

class CheckWordCopies : public testing::TestWithParam<CheckWordDamage>
{
};

TEST_P(CheckWordCopies, OneDamagedCopyIsOutvotedUnlessItIsTheFirst)
{
    const CheckWordDamage& c = GetParam();
    uint32_t words[4];
    Codec::encodeCheckWords({0x1ABCD, 0x00F0F}, words);
    // Flips bits 0 and 4 of one ten-bit field; for field 2 these are bits 20 and 24 of the word.
    words[c.word] ^= 0x11u << (10 * c.field);
    const Codec::CheckPair pair = Codec::decodeCheckWords(words);
    // With copy B or C damaged both values still come out whole. Damage to copy A of either value
    // makes the pair unknown, even though its other copies are intact.
    if (c.known)
        EXPECT_EQ(pair, (Codec::CheckPair{0x1ABCD, 0x00F0F}));
    else
        EXPECT_TRUE(pair.unknown());
}

INSTANTIATE_TEST_SUITE_P(Copies, CheckWordCopies,
                         testing::Values(CheckWordDamage{"S0CopyB", 3, 0, true}, CheckWordDamage{"S0CopyC", 0, 0, true},
                                         CheckWordDamage{"S1CopyB", 3, 1, true}, CheckWordDamage{"S1CopyC", 1, 0, true},
                                         CheckWordDamage{"S0CopyA", 1, 2, false},
                                         CheckWordDamage{"S0CopyALow", 1, 1, false},
                                         CheckWordDamage{"S1CopyA", 2, 1, false}),
                         [](const testing::TestParamInfo<CheckWordDamage>& info) { return info.param.name; });

TEST_F(SdiMetadataCodecTest, EncodedFrameCarriesWorkedOutSymbolsAndSignature)
{
    // The record's first 9 area bytes (magic, device header 0x00020109 ...) as 9-bit symbols,
    // worked out by hand from the bit stream; the device header is length 9, type 1, version 2.
    SdiMetadata small;
    small.blockStart[0] = 1;
    SdiMetadataBlock block;
    block.setHeader(5, 1, 2);
    block.words[1] = 0xAA;
    ASSERT_TRUE(small.appendBlock(block));
    const uint8_t data[7] = {0x00, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A};
    std::vector<uint32_t> f(Codec::frameWords);
    ASSERT_EQ(Codec::encodeFrame(f.data(), Codec::frameBytes, small, {{100, 1, data, sizeof(data)}}), 0);
    // Chunk 0 begins at frame word 16, behind the header words of the first row, so symbol 7 is
    // found in word 18, ten bits up.
    const uint16_t metadataSymbols[8] = {0x29A, 0x110, 0x181, 0x110, 0x2A0, 0x240, 0x100, 0x2AA};
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ((f[std::size_t(16 + j / 3)] >> (10 * (j % 3))) & 0x3FF, metadataSymbols[j]) << j;
    // Eight 0 bits of 0x00 and two 1 bits of 0xFF give 0x300. The other six 1 bits and the low
    // four bits of 0x12 give 0x3F + 0x80 = 0x0BF. The sixth symbol has six data bits left, 0x26,
    // and is filled up with 1 bits to 0x3E6. The last is padding: nine 1 bits with bit 9 clear.
    const uint16_t streamSymbols[7] = {0x300, 0x0BF, 0x341, 0x158, 0x278, 0x3E6, 0x1FF};
    for (int j = 0; j < 7; ++j)
        EXPECT_EQ((f[std::size_t(320 + 341 * 100 + j / 3)] >> (10 * (j % 3))) & 0x3FF, streamSymbols[j]) << j;
    EXPECT_EQ(f[1382397], 0x6C337551u);
    EXPECT_EQ(f[1382398], 0x2F43506Du);
    EXPECT_EQ(f[1382399], 0x30302E31u);

    Codec codec;
    ASSERT_EQ(codec.decodeFrame(f.data(), Codec::frameBytes, 1920, 1080), 0);
    uint16_t out[6];
    EXPECT_EQ(codec.readSubFrame(out, 12, 100, 1), 0);
    // The low byte comes first, so 0x00 and 0xFF read as 0xFF00. The seventh byte, 0x9A, has no
    // partner and gets 0xFF above it; after that only filler follows.
    const uint16_t expectedOut[6] = {0xFF00, 0x3412, 0x7856, 0xFF9A, 0xFFFF, 0xFFFF};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], expectedOut[i]) << i;
}

TEST_F(SdiMetadataCodecTest, CleanFrameDecodesRecordAndEveryPart)
{
    Codec codec;
    ASSERT_EQ(codec.decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080), 0);
    EXPECT_TRUE(codec.isOpenForReading());
    EXPECT_EQ(codec.correctedErrorCount(), 0u);
    expectRecordEquals(codec.metadata());
    for (const Part& p : *parts)
        expectPartReads(codec, p, 0);
    // Asked again because chunks of parts are checked when they are read, so an error there would
    // not have shown in the count after decodeFrame.
    EXPECT_EQ(codec.correctedErrorCount(), 0u);
    codec.close();
    EXPECT_FALSE(codec.isOpenForReading());
}

TEST_F(SdiMetadataCodecTest, DecodeFrameCompactsTheHeaderRows)
{
    Codec codec;
    ASSERT_EQ(codec.decodeFrame(frame.data(), 1920, 1080), 0);
    // The 16 header words from each of the first 20 rows now lie together in words 0 to 319, and
    // the payload follows from 320 without gaps: payload word 1264, sent at 1296, is now at 320 +
    // 1264 = 1584.
    for (int i = 0; i < 320; ++i)
        ASSERT_EQ(frame[std::size_t(i)], (*header)[std::size_t(i)]) << i;
    EXPECT_EQ(frame[320], (*pristine)[16]);
    for (int k = 0; k < 20 * 1264; k += 97)
        ASSERT_EQ(frame[std::size_t(320 + k)], (*pristine)[std::size_t(sentFrameWord(k))]) << k;
    // From row 20 on the rows have no header words, so nothing there moves.
    EXPECT_TRUE(std::equal(frame.begin() + 25600, frame.end(), pristine->begin() + 25600));
}

struct Injection
{
    const char* name;
    // One flip for each group and bit position can be repaired. Symbols 0, 9, 18 and so on to 63
    // fall in groups 0 to 7, so eight flips in one chunk still pass, while two at the same bit of
    // the same group do not.
    std::vector<std::array<int, 3>> symbolBits; // chunk, symbol, bit
    std::vector<std::array<int, 3>> parityBits; // chunk, parity word, bit of the word
    int frameResult;
    // The count right after decodeFrame, before a part is read.
    uint32_t correctedAfterOpen;
};

class SdiMetadataCodecInjection : public SdiMetadataCodecTest, public testing::WithParamInterface<Injection>
{
};

TEST_P(SdiMetadataCodecInjection, DecodeFrameCorrectsOrReports)
{
    const Injection& c = GetParam();
    // The flips use positions as sent, so they must come before decodeFrame moves the payload.
    for (const auto& s : c.symbolBits)
        flipSymbolBit(frame, s[0], s[1], s[2]);
    for (const auto& s : c.parityBits)
        flipParityBit(frame, s[0], s[1], s[2]);
    Codec codec;
    EXPECT_EQ(codec.decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080), c.frameResult);
    EXPECT_EQ(codec.correctedErrorCount(), c.correctedAfterOpen);
    if (c.frameResult == 0) {
        expectRecordEquals(codec.metadata());
        for (const Part& p : *parts)
            expectPartReads(codec, p, 0);
    }
}

// Chunk 4052's symbols 944 and 952 (group 0, data indices 118 and 119) are unused padding.
INSTANTIATE_TEST_SUITE_P(
    Errors, SdiMetadataCodecInjection,
    testing::Values(
        Injection{"MetadataDataBit", {{1, 77, 4}}, {}, 0, 1},
        Injection{"MetadataBitInEveryGroup",
                  {{0, 0, 0}, {0, 9, 1}, {0, 18, 2}, {0, 27, 3}, {0, 36, 9}, {0, 45, 5}, {0, 54, 6}, {0, 63, 7}},
                  {},
                  0,
                  8},
        // known check values verify the data at once: a parity error is never looked at
        Injection{"MetadataParityBit", {}, {{2, 5, 13}}, 0, 0},
        Injection{"CheckRegionDataBit", {{4040, 300, 8}}, {}, 0, 1},
        Injection{"LastChunkDataBit", {{4052, 10, 0}}, {}, 0, 1},
        Injection{"LastChunkParityBit", {}, {{4052, 20, 1}}, 0, 0},
        Injection{"MetadataDoubleErrorInOnePlane", {{3, symbolIndex(2, 5), 3}, {3, symbolIndex(2, 9), 3}}, {}, -3, 0},
        Injection{"CheckRegionDoubleErrorInOnePlane",
                  {{4037, symbolIndex(6, 40), 0}, {4037, symbolIndex(6, 41), 0}},
                  {},
                  -3,
                  0}),
    [](const testing::TestParamInfo<Injection>& info) { return info.param.name; });

TEST_F(SdiMetadataCodecTest, SingleBitErrorsInPartsAreCorrectedWhenRead)
{
    const Part& p = (*parts)[13];
    flipSymbolBit(frame, p.firstChunk, 5, 2);
    flipSymbolBit(frame, p.firstChunk + 1, 800, 9);
    // Part 13 has 2311 bytes, so at least 1849 symbols and two chunks; with the spare chunk there
    // is a third one to damage.
    flipParityBit(frame, p.firstChunk + 2, 0, 25);
    Codec codec;
    ASSERT_EQ(codec.decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080), 0);
    expectPartReads(codec, p, 0);
    // Three bits were flipped but two are counted: the check values accept the symbols of the
    // third chunk, so its parity is not looked at.
    EXPECT_EQ(codec.correctedErrorCount(), 2u);
}

TEST_F(SdiMetadataCodecTest, UncorrectablePartChunkIsReportedAndOutputStillFilled)
{
    const Part& p = (*parts)[3];
    // Symbols 25 and 481 are both in group 1, and the same bit is flipped in each, which is more
    // than the code can repair.
    flipSymbolBit(frame, p.firstChunk, symbolIndex(1, 3), 4);
    flipSymbolBit(frame, p.firstChunk, symbolIndex(1, 60), 4);
    Codec codec;
    // Succeeds because decodeFrame does not verify the chunks of parts; the damage comes out in
    // readSubFrame.
    ASSERT_EQ(codec.decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080), 0);
    std::vector<uint16_t> out(std::size_t(p.chunkCount * 600), 0x1234);
    EXPECT_EQ(codec.readSubFrame(out.data(), int(out.size() * 2), p.firstChunk, p.chunkCount), Codec::Uncorrectable);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0x1234), 0);
    // The last word belongs to the spare chunk, which holds only 1 bits.
    EXPECT_EQ(out.back(), 0xFFFF);
}

TEST(SdiMetadataCodecChunk, ParityErrorIsDetectedAndChangesNoSymbol)
{
    uint16_t symbols[960];
    for (int j = 0; j < 960; ++j)
        symbols[j] = uint16_t(0x100 + (j * 37) % 0x200);
    uint32_t chunk[341];
    Codec::encodeChunk(symbols, chunk);
    const Codec::CheckPair check = Codec::checkValues(symbols);
    uint16_t decoded[960];
    int detected = 0;
    EXPECT_EQ(Codec::decodeChunk(chunk, check, decoded, detected), Codec::Ok);
    EXPECT_EQ(detected, 0);

    // Word 333 is parity word 13, so no symbol is touched.
    chunk[333] ^= 1u << 12;
    // with unknown check values only the Hamming code can tell
    EXPECT_EQ(Codec::decodeChunk(chunk, {}, decoded, detected), Codec::Corrected);
    EXPECT_EQ(detected, 1);
    EXPECT_TRUE(std::equal(std::begin(symbols), std::end(symbols), decoded));

    chunk[333] ^= 1u << 12;
    // Bit 25 of word 100 is bit 5 of symbol 302. The parity flip has been undone before, so this
    // is the only error, and this time the check values show that a symbol is wrong.
    chunk[100] ^= 1u << 25;
    EXPECT_EQ(Codec::decodeChunk(chunk, check, decoded, detected), Codec::Corrected);
    EXPECT_EQ(detected, 1);
    EXPECT_TRUE(std::equal(std::begin(symbols), std::end(symbols), decoded));
}

struct DamagedCheckWordCase
{
    const char* name;
    // A negative number leaves the check words as they were sent.
    int word;
    int field;
    int expected;
};

class SdiMetadataCodecCheckWords : public SdiMetadataCodecTest, public testing::WithParamInterface<DamagedCheckWordCase>
{
};

// A double error in chunk 4052 is caught by its check values; once they are unknown, the
// chunk passes on Hamming correction alone.
TEST_P(SdiMetadataCodecCheckWords, DamagedCopyDecidesWhetherLastChunkIsVerified)
{
    const DamagedCheckWordCase& c = GetParam();
    flipSymbolBit(frame, 4052, symbolIndex(0, 118), 0);
    flipSymbolBit(frame, 4052, symbolIndex(0, 119), 0);
    // Flips bits 0 and 2 of one ten-bit field in the stored check words.
    if (c.word >= 0)
        frame[std::size_t(1382393 + c.word)] ^= 0x5u << (10 * c.field);
    Codec codec;
    // To a Hamming code alone a double error can look like a single one in another place. The
    // result is -3 as long as the check values can be read, and 0 once a first copy is damaged and
    // there is nothing left to compare with. The record is intact either way, as the flipped
    // symbols carry no data.
    EXPECT_EQ(codec.decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080), c.expected);
    if (c.expected == 0)
        expectRecordEquals(codec.metadata());
}

INSTANTIATE_TEST_SUITE_P(Copies, SdiMetadataCodecCheckWords,
                         testing::Values(DamagedCheckWordCase{"Undamaged", -1, 0, -3},
                                         DamagedCheckWordCase{"S0CopyBDamaged", 3, 0, -3},
                                         DamagedCheckWordCase{"S1CopyCDamaged", 0, 2, -3},
                                         DamagedCheckWordCase{"S0FirstCopyDamaged", 1, 2, 0},
                                         DamagedCheckWordCase{"S1FirstCopyDamaged", 2, 0, 0}),
                         [](const testing::TestParamInfo<DamagedCheckWordCase>& info) { return info.param.name; });

TEST_F(SdiMetadataCodecTest, SignatureToleratesThirtyFlippedBitsButNotThirtyOne)
{
    for (int flipped : {0, 1, 30, 31, 96}) {
        // Restored for each count, because decoding rewrites a frame it accepts.
        frame = *pristine;
        // As 3 and 32 have no common factor, the 96 pairs of word and bit are all different and no
        // flip undoes another. With 96 every bit of the signature is inverted.
        for (int b = 0; b < flipped; ++b)
            frame[std::size_t(1382397 + (b * 7) % 3)] ^= 1u << ((b * 13) % 32);
        int differing = 0;
        for (int i = 0; i < 3; ++i)
            differing += __builtin_popcount(frame[std::size_t(1382397 + i)] ^ (*pristine)[std::size_t(1382397 + i)]);
        ASSERT_EQ(differing, flipped);
        EXPECT_EQ(Codec::signatureMismatch(frame.data()), flipped > 30) << flipped;
        Codec codec;
        const int result = codec.decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080);
        EXPECT_EQ(result, flipped > 30 ? Codec::SignatureMismatch : Codec::Ok) << flipped;
        if (result == Codec::SignatureMismatch) {
            // The last three words are left out since the test itself has changed them; the rest
            // shows that the signature is tested before words are moved.
            EXPECT_TRUE(std::equal(frame.begin(), frame.end() - 3, pristine->begin())) << "frame left untouched";
        }
    }
}

TEST_F(SdiMetadataCodecTest, WrongSizesAndGeometriesAreRefused)
{
    // Nothing, one word short, one byte short and one word too many: only the exact size is
    // accepted.
    for (std::size_t bytes : {std::size_t(0), Codec::frameBytes - 4, Codec::frameBytes - 1, Codec::frameBytes + 4}) {
        Codec codec;
        EXPECT_EQ(codec.decodeFrame(frame.data(), bytes, 1920, 1080), Codec::InvalidArgument) << bytes;
        EXPECT_EQ(codec.openMetadataOnly(frame.data(), bytes, 1920, 1080), Codec::InvalidArgument) << bytes;
        EXPECT_TRUE(Codec::signatureMismatch(frame.data(), bytes));
        EXPECT_FALSE(codec.isOpenForReading());
    }
    Codec codec;
    EXPECT_EQ(codec.decodeFrame(frame.data(), 1920, 1079), Codec::InvalidArgument);
    // 3840 x 540 has as many pixels as 1920 x 1080, so comparing the area alone would let it
    // through.
    EXPECT_EQ(codec.decodeFrame(frame.data(), 3840, 540), Codec::InvalidArgument);
    EXPECT_EQ(codec.decodeFrame(nullptr, 1920, 1080), Codec::InvalidArgument);
    // None of the refused calls may have started to move the header words.
    EXPECT_TRUE(frame == *pristine);
    EXPECT_FALSE(Codec::signatureMismatch(frame.data(), Codec::frameBytes));
}

TEST_F(SdiMetadataCodecTest, RandomBytesGiveAnErrorCode)
{
    std::mt19937 random(99);
    for (int round = 0; round < 2; ++round) {
        for (uint32_t& w : frame)
            w = uint32_t(random());
        Codec codec;
        // Random words differ from the 96 signature bits in about 48 places, well above the 30
        // that are tolerated.
        EXPECT_EQ(codec.decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080), Codec::SignatureMismatch);
        // with a valid signature the check region cannot verify
        for (uint32_t& w : frame)
            w = uint32_t(random()) & 0x3FFFFFFF;
        std::copy(pristine->end() - 3, pristine->end(), frame.end() - 3);
        Codec signed_;
        const int result = signed_.decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080);
        // Both codes are accepted, since noise may fail in the chunks or only later in the block
        // directory.
        EXPECT_TRUE(result == Codec::Uncorrectable || result == Codec::InvalidDirectory) << result;
    }
}

TEST_F(SdiMetadataCodecTest, ChunkRangesOutsideTheDataAreRefused)
{
    Codec codec;
    uint16_t out[8];
    EXPECT_EQ(codec.readSubFrame(out, 16, 10, 1), Codec::InvalidArgument) << "not open";
    ASSERT_EQ(codec.decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080), 0);
    const struct
    {
        int first;
        int count;
        // Chunk 4035 is the last a part may use, so {4035, 2} runs one past it. The large pair,
        // the negative count and the negative size have to be refused without touching memory
        // outside the buffer.
        int bytes;
    } bad[] = {{-1, 2, 16}, {4035, 2, 16}, {4036, 1, 16}, {65535, 65535, 16}, {10, -1, 16}, {10, 1, -2}};
    for (const auto& b : bad) {
        // Filled anew for each case, or the 0xFFFF of the case before would satisfy the check.
        std::fill(std::begin(out), std::end(out), uint16_t(0x1234));
        EXPECT_EQ(codec.readSubFrame(out, b.bytes, b.first, b.count), Codec::InvalidArgument) << b.first;
        if (b.bytes > 0) {
            // Even a refused read fills the buffer with 1 bits when the size is positive, so a
            // caller does not find old data in it.
            EXPECT_TRUE(std::all_of(std::begin(out), std::end(out), [](uint16_t w) { return w == 0xFFFF; }));
        }
    }
    EXPECT_EQ(codec.readSubFrame(out, 16, 4035, 1), 0);
    // A count of 0 is accepted just behind the last chunk and gives filler only.
    EXPECT_EQ(codec.readSubFrame(out, 16, 4036, 0), 0);
    EXPECT_EQ(out[0], 0xFFFF);
}

TEST_F(SdiMetadataCodecTest, MetadataOnlyOpenDecodesTheRecordButNotParts)
{
    flipSymbolBit(frame, 2, 3, 3);
    flipParityBit(frame, 0, 7, 2);
    Codec codec;
    ASSERT_EQ(codec.openMetadataOnly(frame.data(), Codec::frameBytes, 1920, 1080), 0);
    expectRecordEquals(codec.metadata());
    // Here the parity flip is counted along with the symbol flip, whereas decodeFrame passes over
    // it. A metadata-only open goes by the Hamming code and not by the check values.
    EXPECT_EQ(codec.correctedErrorCount(), 2u);
    EXPECT_FALSE(codec.isOpenForReading());
    uint16_t out[4];
    EXPECT_EQ(codec.readSubFrame(out, 8, (*parts)[0].firstChunk, 1), Codec::InvalidArgument);
}

TEST_F(SdiMetadataCodecTest, HeadDecodeReadsOnlyTheFramesFirst5584Bytes)
{
    flipSymbolBit(frame, 2, 3, 3);
    // Exactly the head in a buffer of its own: a read beyond it is a fault the sanitizer sees.
    std::vector<uint32_t> head(frame.begin(), frame.begin() + Codec::headBytes / 4);
    // The head's 5584 bytes are 1396 words: the first row's 1280 and 116 of the second. Without
    // the 2 * 16 header words 1364 are left, which is 4 * 341, just chunks 0 to 3.
    Codec codec;
    ASSERT_EQ(codec.decodeHead(head.data(), Codec::headBytes, 1920, 1080), 0);
    expectRecordEquals(codec.metadata());
    EXPECT_EQ(codec.correctedErrorCount(), 1u);
    EXPECT_FALSE(codec.isOpenForReading());
    // A whole frame is a head too; anything shorter than the head is not.
    Codec whole;
    // Decoded from the test's own frame, which still has the flipped bit, so the record must be
    // repaired here too.
    EXPECT_EQ(whole.decodeHead(frame.data(), Codec::frameBytes, 1920, 1080), 0);
    expectRecordEquals(whole.metadata());
    Codec shorter;
    EXPECT_EQ(shorter.decodeHead(head.data(), Codec::headBytes - 1, 1920, 1080), Codec::InvalidArgument);
    EXPECT_EQ(shorter.decodeHead(head.data(), Codec::headBytes, 1920, 1079), Codec::InvalidArgument);
}

TEST_F(SdiMetadataCodecTest, CorruptDirectoryGivesMinusFive)
{
    SdiMetadata corrupt = *record;
    corrupt.area()[1] = 255 | SdiMetadataBlock::TypeDevice << 8; // lengths now walk past the area
    // A block takes its length plus one header word, so a length of 255 puts the next header 256
    // words on, at 1, 257, 513, 769 and 1025.
    for (int i = 0; i < 5; ++i)
        corrupt.area()[1 + 256 * i] = 255 | SdiMetadataBlock::TypeAudio << 8;
    std::vector<uint32_t> f(Codec::frameWords);
    // Encoding accepts the broken record, so the directory is judged only when the frame is
    // decoded.
    ASSERT_EQ(Codec::encodeFrame(f.data(), Codec::frameBytes, corrupt, {}), 0);
    Codec codec;
    EXPECT_EQ(codec.decodeFrame(f.data(), Codec::frameBytes, 1920, 1080), Codec::InvalidDirectory);

    SdiMetadata noMagic = *record;
    noMagic.magic = 0;
    ASSERT_EQ(Codec::encodeFrame(f.data(), Codec::frameBytes, noMagic, {}), 0);
    Codec again;
    // Asks through the other entry point, so that both ways of opening are seen to test the
    // directory.
    EXPECT_EQ(again.openMetadataOnly(f.data(), Codec::frameBytes, 1920, 1080), Codec::InvalidDirectory);
}

TEST_F(SdiMetadataCodecTest, EncodeFrameRefusesPartsThatDoNotFit)
{
    const std::vector<uint8_t> data(5000, 0x5A);
    const int needed = Codec::chunksForBytes(data.data(), data.size());
    EXPECT_EQ(needed, 5); // 40000 bits in 10-bit symbols: 4000 symbols
    std::vector<uint32_t> f(Codec::frameWords);
    // In order: chunk 3 belongs to the metadata; 4032 with five chunks ends at 4036, one past the
    // last allowed; one chunk too few for the data; a negative count; a null pointer with a size.
    const SdiCodedPart bad[] = {{3, needed, data.data(), data.size()},
                                {4032, needed, data.data(), data.size()},
                                {100, needed - 1, data.data(), data.size()},
                                {100, -1, data.data(), 0},
                                {100, 1, nullptr, 10}};
    for (const SdiCodedPart& part : bad)
        EXPECT_EQ(Codec::encodeFrame(f.data(), Codec::frameBytes, *record, {part}), Codec::InvalidArgument)
            << part.firstChunk;
    // The first part takes chunks 100 to 104 and the second begins at 104, so they share one.
    EXPECT_EQ(Codec::encodeFrame(f.data(), Codec::frameBytes, *record,
                                 {{100, needed, data.data(), data.size()}, {104, 2, data.data(), 10}}),
              Codec::InvalidArgument)
        << "overlap";
    EXPECT_EQ(Codec::encodeFrame(f.data(), Codec::frameBytes - 4, *record, {}), Codec::InvalidArgument);
    // Five chunks from 4031 end at 4035, the last allowed, so this is the highest place that still
    // fits.
    EXPECT_EQ(Codec::encodeFrame(f.data(), Codec::frameBytes, *record, {{4031, needed, data.data(), data.size()}}), 0);
    EXPECT_EQ(Codec::encodeFrame(*record, {}).size(), int(Codec::frameBytes));
}

TEST_F(SdiMetadataCodecTest, PartsReadConcurrentlyFromOneCodec)
{
    // Parts are stored by camera and then letter, so index 4 * i is the first part of camera i,
    // and each thread below meets one error.
    for (int i = 0; i < 8; ++i)
        flipSymbolBit(frame, (*parts)[std::size_t(4 * i)].firstChunk, 100 + i, 1);
    Codec codec;
    ASSERT_EQ(codec.decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080), 0);
    std::vector<std::thread> threads;
    // Each thread has its own cameras' parts and output buffers; the codec and its error counter
    // are what they share.
    for (int camera = 0; camera < 8; ++camera)
        threads.emplace_back([&codec, camera] {
            for (const Part& p : *parts)
                if (p.camera == camera)
                    expectPartReads(codec, p, 0);
        });
    for (std::thread& t : threads)
        t.join();
    // Read after the joins. A total below 8 would mean that an increment was lost between threads.
    EXPECT_EQ(codec.correctedErrorCount(), 8u);
}

namespace {

// Symbols of a code-stream counted bit by bit: ten bits least significant first, nine when the
// middle seven are all 0 or all 1, bits beyond the data read as 1.
int referenceChunks(const std::vector<uint8_t>& data)
{
    const uint64_t bits = uint64_t(data.size()) * 8;
    uint64_t at = 0;
    uint64_t symbols = 0;
    while (at < bits) {
        uint32_t v = 0;
        for (int b = 0; b < 10; ++b)
            v |= uint32_t(at + b < bits ? (data[(at + b) / 8] >> ((at + b) % 8)) & 1 : 1) << b;
        // The middle is bits 2 to 8. For 0x3FF it is 0x7F and the symbol uses nine bits, so the
        // tenth is read again as the first of the next one. For 0x300 it is 0x40, and ten bits are
        // used.
        const uint32_t middle = (v >> 2) & 0x7F;
        at += middle == 0 || middle == 0x7F ? 9 : 10;
        ++symbols;
    }
    // Rounds up, so 960 symbols give one chunk and 961 give two.
    return int((symbols + Codec::chunkSymbols - 1) / Codec::chunkSymbols);
}

struct StreamFill
{
    const char* name;
    // The byte at `at` of a stream of n bytes.
    uint8_t (*byte)(std::size_t at, std::size_t n, std::mt19937& random);
};

// On the fixture's record, which the frame decoding accepts.
class StreamEnds : public SdiMetadataCodecTest, public testing::WithParamInterface<StreamFill>
{
};

} // namespace

// Lengths around a chunk's worth of 9-bit and of 10-bit symbols, so that the last symbols of the
// stream, 9-bit ones among them, run past its end.
TEST_P(StreamEnds, GiveTheChunkCountsAndBytesOfABitByBitReading)
{
    std::mt19937 random(77);
    std::vector<uint8_t> data;
    for (std::size_t n = 1; n < 2420; n += n < 24 || (n > 1060 && n < 1100) || (n > 1190 && n < 1210) ? 1 : 37) {
        data.clear();
        for (std::size_t i = 0; i < n; ++i)
            data.push_back(GetParam().byte(i, n, random));
        ASSERT_EQ(Codec::chunksForBytes(data.data(), data.size()), referenceChunks(data)) << n << " bytes";
    }
    // The frame's own reading gives the bytes back.
    const int chunks = Codec::chunksForBytes(data.data(), data.size());
    // The data is still the loop's last stream, of 2395 bytes or 19160 bits. As ten-bit symbols
    // that is 1916, which fit in two chunks; a stream of zeros gives 2129 nine-bit symbols and
    // needs three.
    std::vector<uint32_t> frame(Codec::frameWords);
    ASSERT_EQ(Codec::encodeFrame(frame.data(), Codec::frameBytes, *record, {{100, chunks, data.data(), data.size()}}),
              0);
    Codec codec;
    ASSERT_EQ(codec.decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080), 0);
    std::vector<uint16_t> out(std::size_t(chunks * Codec::maxChunkBytes / 2));
    ASSERT_EQ(codec.readSubFrame(out.data(), int(out.size() * 2), 100, chunks), 0);
    // Compares the words as they lie in memory, which is the stream's byte order on a
    // little-endian machine.
    EXPECT_EQ(std::memcmp(out.data(), data.data(), data.size()), 0);
}

// The lambdas capture nothing, which lets them convert to the plain function pointer in
// StreamFill. The fills that end in five equal bytes put nine-bit symbols at the end of a random
// stream, and the alternating one switches every 24 bits, so that both symbol lengths are mixed.
INSTANTIATE_TEST_SUITE_P(
    SdiMetadataCodec, StreamEnds,
    testing::Values(
        StreamFill{"Zeros", [](std::size_t, std::size_t, std::mt19937&) { return uint8_t(0); }},
        StreamFill{"Ones", [](std::size_t, std::size_t, std::mt19937&) { return uint8_t(0xFF); }},
        StreamFill{"Random", [](std::size_t, std::size_t, std::mt19937& r) { return uint8_t(r()); }},
        StreamFill{"RandomEndingInZeros", [](std::size_t i, std::size_t n,
                                             std::mt19937& r) { return i + 5 >= n ? uint8_t(0) : uint8_t(r()); }},
        StreamFill{"RandomEndingInOnes", [](std::size_t i, std::size_t n,
                                            std::mt19937& r) { return i + 5 >= n ? uint8_t(0xFF) : uint8_t(r()); }},
        StreamFill{"AlternatingRuns",
                   [](std::size_t i, std::size_t, std::mt19937&) { return (i / 3) % 2 ? uint8_t(0xFF) : uint8_t(0); }}),
    [](const testing::TestParamInfo<StreamFill>& info) { return info.param.name; });
