/*
 * Checks the code-stream writer, and the encoder that wraps it, by feeding them coding-pass
 * records and comparing result, length, bytes and printed messages. Sources come as record lists
 * or reference files, usually go through the encode helpers, and end up in an Output that the
 * tests compare with another stream, with the fallback stream or with decoded samples. Writers
 * carry state from one code-stream to the next, so a reset has to follow an encode before the
 * writer is used again. Several tests reuse a writer after a failure on purpose, to show that
 * nothing of it leaks into the next stream.
 */
#include "J2kCodestreamWriter.h"
#include "J2IConversionEngine.h"
#include "J2kEncoder.h"
#include "J2kTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using j2ktest::Record;

namespace {

// Large enough for the reference planes, so with this capacity the records and not the room decide
// the result.
constexpr std::size_t ample = 400000;

// On failure the stream stays empty; only the result and the captured messages then say what
// happened.
struct Output
{
    int result = 0;
    std::vector<uint8_t> stream; // the code-stream written, when complete
    std::string out;
    std::string err;
};

// The writer is handed the capacity without the 16 guard bytes that follow it, so a write past the
// end shows up as a changed 0xA5 and not as heap damage.
Output encode(J2kCodestreamWriter& writer, const std::vector<uint8_t>& source, std::size_t capacity, int option)
{
    Output o;
    std::vector<uint8_t> destination(capacity + 16, 0xA5);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    o.result = writer.encode(source.data(), source.size(), destination.data(), capacity, option);
    // The capture collects what reaches the redirected stdout, so text still held in the stdio
    // buffer is pushed out before the capture ends.
    std::fflush(stdout);
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    // Nothing beyond the capacity is touched.
    EXPECT_TRUE(
        std::all_of(destination.begin() + long(capacity), destination.end(), [](uint8_t b) { return b == 0xA5; }));
    if (o.result == 0) {
        o.stream.assign(destination.begin(), destination.begin() + long(writer.codestreamLength()));
    }
    // Done after the length has been read and the bytes copied, and after failures too, so the
    // caller may encode again with the same writer.
    writer.reset();
    return o;
}

// Mind the order: both options come before the capacity here, while encode takes the capacity
// first.
Output encodeFresh(const std::vector<uint8_t>& source, int writerOption = 0, int option = 0,
                   std::size_t capacity = ample)
{
    auto writer = J2kCodestreamWriter::create(writerOption);
    return encode(*writer, source, capacity, option);
}

// Three zero bytes are an end mark with no record before it.
std::vector<uint8_t> emptySource()
{
    return {0, 0, 0};
}

struct ResultCase
{
    const char* name;
    std::vector<Record> records;
    // The writer's own option sets its room for passes, 31 slots with 0 and 34 with 1. The option
    // given to encode decides whether code-blocks 0-3 are lifted by three passes. They are
    // separate so that a lift can be tested against either room.
    int writerOption;
    int option;
    // Capacity: this many bytes, or, when relative, the complete code-stream's length plus this many.
    long capacity;
    // The relative cases encode once with ample room to learn the length. The writer wants 2 bytes
    // beyond its stream, so length + 1 fails and length + 2 succeeds. The fixed sizes show the
    // same for the empty stream of 104 bytes: 105 is refused and 106 is enough.
    bool relative;
    int expected;
    const char* out;
    const char* err;
};

const char* const zeroPasses = "More than two zero-passes can not be!\n";
const char* const notDivisible = "Data is corrupted: first pass index must be divisible by three\n";

// Records are code-block, pass and length, with passes counting down. From pass 6 to 3, passes 5
// and 4 are missing and get filled; from 6 to 2 three are missing, which is refused. A first pass
// p must be divisible by three and needs p + 1 slots: 30 fills 31, while 36 needs 37. Option 1
// turns pass 33 of code-block 1 into 36, which exceeds 34 slots, but leaves code-block 4 at 33,
// which just fits.
const ResultCase resultCases[] = {
    {"no records", {}, 0, 0, long(ample), false, 0, "", ""},
    {"two missing passes are filled", {{5, 6, 4}, {5, 3, 9}}, 0, 0, long(ample), false, 0, "", ""},
    {"three missing passes", {{5, 6, 4}, {5, 2, 9}}, 0, 0, long(ample), false, -1, zeroPasses, ""},
    {"first pass 7", {{9, 7, 4}}, 0, 0, long(ample), false, -1, notDivisible, ""},
    {"first pass 30 fills 31 slots", {{9, 30, 4}, {9, 29, 2}}, 0, 0, long(ample), false, 0, "", ""},
    {"first pass 36 needs 37 slots", {{9, 36, 4}}, 0, 0, long(ample), false, -1, "", ""},
    {"a later pass above the first", {{9, 6, 4}, {9, 9, 4}}, 0, 0, long(ample), false, -1, "", ""},
    {"option 1 lifts code-block 1 beyond 34 slots", {{1, 33, 4}}, 1, 1, long(ample), false, -1, "", ""},
    {"option 1 leaves code-block 4 at 34 slots", {{4, 33, 4}}, 1, 1, long(ample), false, 0, "", ""},
    {"length + 1", {{70, 9, 300}, {70, 8, 1023}}, 0, 0, 1, true, -1, "", "destination buffer overflow\n"},
    {"length + 2", {{70, 9, 300}, {70, 8, 1023}}, 0, 0, 2, true, 0, "", ""},
    {"no room for SOC", {}, 0, 0, 1, false, -1, "", "cannot write SOC marker\n"},
    {"no room for SIZ", {}, 0, 0, 44, false, -1, "", "cannot write SIZ marker\n"},
    {"no room for COD", {}, 0, 0, 58, false, -1, "", "cannot write COD marker\n"},
    {"no room for QCD", {}, 0, 0, 83, false, -1, "", ""},
    {"no room for SOT", {}, 0, 0, 95, false, -1, "", "cannot write SOT marker\n"},
    {"no room for SOD", {}, 0, 0, 97, false, -1, "", "cannot write SOD marker\n"},
    {"no room for the packets", {{70, 9, 300}}, 0, 0, 200, false, -1, "", "destination buffer overflow\n"},
    {"no room for EOI", {}, 0, 0, 103, false, -1, "", "cannot write EOI marker\n"},
    {"EOI without 2 bytes to spare", {}, 0, 0, 105, false, -1, "", "destination buffer overflow\n"},
    {"EOI with 2 bytes to spare", {}, 0, 0, 106, false, 0, "", ""},
};

} // namespace

TEST(J2kCodestreamWriter, EdgeCasesAnswerAndReportAsTheyShould)
{
    // The yardstick for reuse: what a new writer makes of records whose code-blocks, 0 and 200,
    // occur in none of the cases.
    const Output good = encodeFresh(j2ktest::records({{0, 3, 10}, {0, 2, 5}, {200, 0, 7}}));
    ASSERT_EQ(good.result, 0);
    for (const ResultCase& c : resultCases) {
        SCOPED_TRACE(c.name);
        // The records are built without an end mark, so the filler of the work buffer has to end
        // them.
        const std::vector<uint8_t> source = j2ktest::workBuffer(j2ktest::records(c.records, false));
        std::size_t capacity = std::size_t(c.capacity);
        if (c.relative) {
            const Output full = encodeFresh(source, c.writerOption, c.option);
            ASSERT_EQ(full.result, 0);
            capacity = full.stream.size() + std::size_t(c.capacity);
        }
        auto writer = J2kCodestreamWriter::create(c.writerOption);
        const Output o = encode(*writer, source, capacity, c.option);
        EXPECT_EQ(o.result, c.expected);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, c.err);
        // A stream reported as complete must also be readable by a decoder. Only the dimensions
        // are compared here; sample values are checked against the reference planes further down.
        if (o.result == 0) {
            std::string error;
            std::vector<uint16_t> samples;
            int w = 0;
            int h = 0;
            EXPECT_TRUE(j2ktest::decode(o.stream.data(), o.stream.size(), samples, w, h, error)) << error;
            EXPECT_EQ(w, 1024);
            EXPECT_EQ(h, 1024);
        }
        // After a reset the writer goes on as a new one would.
        const Output next = encode(*writer, j2ktest::records({{0, 3, 10}, {0, 2, 5}, {200, 0, 7}}), ample, 0);
        EXPECT_EQ(next.stream, good.stream);
    }
}

// The fallback array has 108 bytes, of which the first 104 are compared; the last four are its
// padding.
TEST(J2kCodestreamWriter, SourceWithoutRecordsGivesTheFallbackStreamWithoutItsPadding)
{
    for (const std::vector<uint8_t>& source : {emptySource(), std::vector<uint8_t>(j2ktest::workBufferSize, 0xFF)}) {
        const Output o = encodeFresh(source);
        ASSERT_EQ(o.result, 0);
        ASSERT_EQ(o.stream.size(), 104u);
        EXPECT_TRUE(std::equal(o.stream.begin(), o.stream.end(), J2IConversionEngine::fallbackCodestream));
    }
}

TEST(J2kCodestreamWriter, EquivalentRecordsGiveTheSameCodestream)
{
    struct Pair
    {
        const char* name;
        std::vector<uint8_t> a;
        int optionA;
        std::vector<uint8_t> b;
        int optionB;
    };
    // Pass 4 has length zero, and the two code-blocks start at different passes, so the pairs
    // built from this list also cover an empty pass.
    const std::vector<Record> some = {{4, 6, 20}, {4, 5, 11}, {4, 4, 0}, {4, 3, 9}, {130, 3, 700}, {130, 2, 1023}};
    std::vector<uint8_t> truncated = j2ktest::records(some, false);
    // A last record whose header announces more data than the three bytes that follow it.
    truncated.insert(truncated.end(), {70, 0x00, 200, 1, 2, 3});
    const Pair pairs[] = {
        {"the filler ends the records as the end mark does", j2ktest::workBuffer(j2ktest::records(some, false)), 0,
         j2ktest::records(some), 0},
        {"a record running past the source is ignored", truncated, 0, j2ktest::records(some, false), 0},
        {"a zero-length record is a pass without bytes",
         j2ktest::records({{4, 6, 20}, {4, 5, 0}, {4, 4, 13}, {4, 3, 9}}), 0,
         j2ktest::records({{4, 6, 20}, {4, 4, 13}, {4, 3, 9}}), 0},
        {"code-blocks may interleave", j2ktest::records({{130, 3, 5}, {4, 6, 20}, {130, 2, 6}, {4, 5, 7}}), 0,
         j2ktest::records({{4, 6, 20}, {4, 5, 7}, {130, 3, 5}, {130, 2, 6}}), 0},
        {"option 1 lifts code-blocks 0-3 by three passes", j2ktest::records({{2, 9, 30}, {2, 8, 3}, {5, 3, 4}}), 1,
         j2ktest::records({{2, 12, 30}, {2, 11, 3}, {5, 3, 4}}), 0},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        // Both sides use a writer with option 1, so they have the same 34 slots and only the
        // option given to encode can make a difference. In the lift pair, passes 9 and 8 of
        // code-block 2 become 12 and 11, while code-block 5 stays at 3.
        const Output a = encodeFresh(p.a, 1, p.optionA);
        const Output b = encodeFresh(p.b, 1, p.optionB);
        ASSERT_EQ(a.result, 0);
        ASSERT_EQ(b.result, 0);
        // 104 is the length without any records, so this rules out two streams that are equal only
        // because both dropped everything.
        EXPECT_GT(a.stream.size(), 104u);
        EXPECT_EQ(a.stream, b.stream);
    }
    // And the lift is not a no-op: without it the code-block starts three passes lower.
    EXPECT_NE(encodeFresh(j2ktest::records({{2, 9, 30}}), 1, 0).stream,
              encodeFresh(j2ktest::records({{2, 9, 30}}), 1, 1).stream);
}

namespace {

struct ReferenceCase
{
    // Base name of the .j2i records, the .j2k stream and, where samples is set, the .raw file; it
    // also becomes the test's name, so it has to be alphanumeric.
    const char* name;
    bool samples; // plane<k>.raw holds OpenJPEG's samples of the reference
    // Records for every code-block. A writer keeps the zero bit-planes of code-blocks from the last
    // code-stream that had records for them, and they enter the tag trees of their precincts: only
    // a code-stream that has records for every code-block is the same whatever the writer made before.
    bool everyBlock;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReferenceCase; otherwise failures would print the struct's raw bytes.
void PrintTo(const ReferenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class J2kReferenceStreams : public testing::TestWithParam<ReferenceCase>
{
};

} // namespace

TEST_P(J2kReferenceStreams, WriterGivesTheReferenceStreamAndItsSamples)
{
    const std::string name = GetParam().name;
    const std::vector<uint8_t> records = j2ktest::referenceFile(name + ".j2i");
    const std::vector<uint8_t> reference = j2ktest::referenceFile(name + ".j2k");
    ASSERT_FALSE(records.empty());
    ASSERT_FALSE(reference.empty());
    const std::vector<uint8_t> source = j2ktest::workBuffer(records);

    // A writer that has made other code-streams, and failed one, gives the same.
    auto writer = J2kCodestreamWriter::create(0);
    // Cases without records for every code-block must start from a new writer, because zero
    // bit-planes kept from plane1 could change their stream.
    if (GetParam().everyBlock) {
        ASSERT_EQ(encode(*writer, j2ktest::referenceFile("plane1.j2i"), ample, 0).result, 0);
        ASSERT_EQ(encode(*writer, j2ktest::records({{9, 7, 4}}), ample, 0).result, -1);
    }

    // Capacity bytes after the end marker hold what the buffer held before.
    const std::size_t capacity = reference.size() + 5000;
    std::vector<uint8_t> destination(capacity);
    for (std::size_t i = 0; i < capacity; ++i) {
        // Non-zero remains are a harder test for the decoder than zeros. As 37 is odd, the pattern
        // runs through all 256 byte values before it repeats; i = 7 gives 270, stored as 14.
        destination[i] = uint8_t(i * 37 + 11);
    }
    ASSERT_EQ(writer->encode(source.data(), source.size(), destination.data(), capacity, 0), 0);
    ASSERT_EQ(writer->codestreamLength(), reference.size());
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), destination.begin()));
    writer->reset();

    if (!GetParam().samples) {
        return;
    }
    const std::vector<uint8_t> raw = j2ktest::referenceFile(name + ".raw");
    ASSERT_EQ(raw.size(), 2u * 1024 * 1024);
    // Decoded once at the exact length and once with the 5000 leftover bytes behind the end
    // marker, since the conversion engine sizes a part to its capacity and not to its stream.
    for (std::size_t length : {reference.size(), capacity}) {
        SCOPED_TRACE(length);
        std::vector<uint16_t> samples;
        int w = 0;
        int h = 0;
        std::string error;
        ASSERT_TRUE(j2ktest::decode(destination.data(), length, samples, w, h, error)) << error;
        ASSERT_EQ(w, 1024);
        ASSERT_EQ(h, 1024);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // The raw file stores the low byte first: 0x34, 0x12 is sample 0x1234. Differences are
            // counted so that a bad plane gives one failure and not a million.
            differing += samples[i] != uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
        }
        EXPECT_EQ(differing, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Planes, J2kReferenceStreams,
                         testing::Values(ReferenceCase{"plane0", true, true}, ReferenceCase{"plane1", true, true},
                                         ReferenceCase{"plane2", true, true}, ReferenceCase{"gap1", false, true},
                                         ReferenceCase{"gap2", false, true}, ReferenceCase{"stuffed", false, false}),
                         [](const testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

TEST(J2kEncoder, ResetsItsWriterAfterEveryEncodeAndRemakesItOnlyForANewOption)
{
    J2kEncoder encoder;
    EXPECT_EQ(encoder.option(), 0);
    const std::vector<uint8_t> plane = j2ktest::workBuffer(j2ktest::referenceFile("plane0.j2i"));
    const std::vector<uint8_t> reference = j2ktest::referenceFile("plane0.j2k");
    std::vector<uint8_t> destination(ample);
    // The sequence covers keeping an option, changing it, and coming back to 0, where the
    // reference must still be met.
    for (int option : {0, 0, 1, 1, 0}) {
        SCOPED_TRACE(option);
        encoder.setOption(option);
        EXPECT_EQ(encoder.option(), option);
        // A failed encode leaves nothing behind either.
        testing::internal::CaptureStderr();
        // A capacity of 50 has room for SIZ but not for COD, so the encode stops partway through
        // the main header.
        EXPECT_EQ(encoder.encode(plane.data(), 40, destination.data(), 50), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot write COD marker\n");
        // The reference was made with option 0; option 1 would lift code-blocks 0-3 and give
        // another stream.
        if (option == 0) {
            ASSERT_EQ(encoder.encode(plane.data(), plane.size(), destination.data(), destination.size()), 0);
            ASSERT_EQ(encoder.codestreamLength(), reference.size());
            EXPECT_TRUE(std::equal(reference.begin(), reference.end(), destination.begin()));
        }
    }
    // With option 1 the writer has 34 slots: a code-block of level 1 may start at pass 33.
    const std::vector<uint8_t> high = j2ktest::records({{4, 33, 5}});
    encoder.setOption(0);
    // Pass 33 needs 34 slots, three more than a writer with option 0 has.
    EXPECT_EQ(encoder.encode(high.data(), high.size(), destination.data(), destination.size()), -1);
    encoder.setOption(1);
    EXPECT_EQ(encoder.encode(high.data(), high.size(), destination.data(), destination.size()), 0);
}
