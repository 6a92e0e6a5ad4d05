/*
 * Runs the trace registry and its file classes against real files in a temporary directory. A test
 * registers objects with a declare callback, selects trace letters, opens the files and then
 * writes or reads block by block. Written files are inspected after the registry or file object is
 * gone, when they are closed and complete. libsndfile acts as an independent reader and writer for
 * WAV files. Several callbacks take their direction from the globals g_rawWrite and g_write, which
 * are 0 just while files are opened or read and are then put back to 1.
 */
#include "gain/Agc.h"
#include "gain/AgcTraces.h"
#include "trace/FioFile.h"
#include "trace/FioWFile.h"
#include "trace/TraceRegistry.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A fresh directory per test under the build's temporary folder; the prefix ends with a slash.
class TraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/audio_trace_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The ending slash matters, because file names are appended to dir without a separator.
        dir = std::string(pattern) + "/";
    }
    void TearDown() override
    {
        const std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // True for any file that can be opened for reading, an empty one included.
    bool exists(const std::string& name) const { return std::ifstream(dir + name).good(); }
    std::vector<unsigned char> bytes(const std::string& name) const
    {
        std::ifstream in(dir + name, std::ios::binary);
        // Stream buffer iterators pass every byte through, whitespace too. A missing file gives an
        // empty vector, which the size checks of the callers then catch.
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir;
};

// The returned pointer owns the registry, so resetting it or leaving its scope closes the trace
// files. Tests do one or the other before they read a file back.
TraceRegistryPtr makeRegistry()
{
    TraceRegistry* raw = nullptr;
    trace_registry_create(&raw);
    return TraceRegistryPtr(raw);
}

uint32_t le32(const std::vector<unsigned char>& b, size_t at)
{
    // Bytes are promoted to int before shifting, so the top one is cast to unsigned first; a value
    // of 0x80 or more would otherwise reach the sign bit. The bytes 66 00 00 00 (hex) give 102.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t le16(const std::vector<unsigned char>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

float g_value = 1.0f;
float g_three[3] = {0.25f, -0.5f, 0.75f};

int declareLetters(TraceRecord* record)
{
    // Declares all three letters whatever was selected; the selection decides which files get
    // opened. The results are joined with |=, so one failure makes the whole callback answer
    // nonzero.
    int r = trace_open_float32(record, 'a', ".a.wav", &g_value, 1, 94, 1);
    r |= trace_open_float32(record, 'b', ".b.wav", &g_value, 1, 94, 1);
    r |= trace_open_float32(record, 'c', ".c.wav", &g_value, 1, 94, 1);
    return r;
}

struct SelectionCase
{
    const char* selection;
    bool a, b, c;
};

class TraceSelection : public TraceTest, public ::testing::WithParamInterface<SelectionCase>
{
};

TEST_P(TraceSelection, OpensTheSelectedLetters)
{
    const SelectionCase& s = GetParam();
    TraceRegistryPtr registry = makeRegistry();
    // One registration ties a name prefix, a record letter and a callback to its objects. The file
    // names come from the prefix plus the suffix in the callback: ".meta" and ".a.wav".
    trace_register(registry.get(), ".meta", 'M', declareLetters, {&g_value}, 0);
    EXPECT_EQ(trace_select(registry.get(), 'M', s.selection), 0);
    // No record carries the letter Q, so selecting it is answered with 1.
    EXPECT_EQ(trace_select(registry.get(), 'Q', s.selection), 1);
    std::string error;
    ASSERT_EQ(trace_open_all(registry.get(), dir, dir, error), 0) << error;
    // Closes the files before the directory is checked.
    registry.reset();
    EXPECT_EQ(exists(".meta.a.wav"), s.a);
    EXPECT_EQ(exists(".meta.b.wav"), s.b);
    EXPECT_EQ(exists(".meta.c.wav"), s.c);
}

// A single star opens every letter, but two stars open none, as does an empty selection. Otherwise
// each character names one trace, so "ab" leaves c closed.
INSTANTIATE_TEST_SUITE_P(Selections, TraceSelection,
                         ::testing::Values(SelectionCase{"ab", true, true, false},
                                           SelectionCase{"**", false, false, false},
                                           SelectionCase{"*", true, true, true},
                                           SelectionCase{"", false, false, false}));

int declareRaw(TraceRecord* record)
{
    // objectIndex tells the callback which of the record's objects it is declaring for. The raw
    // trace has no header to hold a sample rate and passes 0; the WAV trace passes 94 * 3, for 3
    // values per block.
    int r = trace_open_float32(record, 'b', ".x", record->objects[static_cast<size_t>(record->objectIndex)], 3, 0, 1);
    r |= trace_open_float32(record, 'b', ".w.wav", record->objects[static_cast<size_t>(record->objectIndex)], 3, 94 * 3,
                            1);
    return r;
}

TEST_F(TraceTest, RawNamesCarryTheObjectOnlyForSeveralObjects)
{
    TraceRegistryPtr registry = makeRegistry();
    float first[3] = {1, 2, 3}, second[3] = {4, 5, 6}, third[3] = {7, 8, 9};
    trace_register(registry.get(), ".agc", 'G', declareRaw, {first, second, third}, 0);
    trace_register(registry.get(), ".one", 'O', declareRaw, {first}, 0);
    trace_select(registry.get(), 'G', "*");
    trace_select(registry.get(), 'O', "*");
    std::string error;
    ASSERT_EQ(trace_open_all(registry.get(), dir, dir, error), 0) << error;
    // Raw traces get one file per object, numbered from ch1.
    EXPECT_TRUE(exists(".agc.ch1.x"));
    EXPECT_TRUE(exists(".agc.ch2.x"));
    EXPECT_TRUE(exists(".agc.ch3.x"));
    // A WAV trace puts all objects of the record in one file, as its channels, so the name needs
    // no channel part.
    EXPECT_TRUE(exists(".agc.w.wav"));
    EXPECT_FALSE(exists(".agc.ch1.w.wav"));
    EXPECT_TRUE(exists(".one.x"));
    // The openers give raw traces no formatter, so writing them is refused, not silently skipped.
    EXPECT_EQ(trace_write_all(registry.get(), 0, error), 1);
    // rfind with position 0 can match at the start alone, which makes this a prefix test.
    EXPECT_EQ(error.rfind("Internal trace_write error", 0), 0u) << error;
    registry.reset();
    const std::vector<unsigned char> wav = bytes(".agc.w.wav");
    // 44 bytes is a bare WAV header: the refused write put no samples in the file.
    ASSERT_EQ(wav.size(), 44u);
    // The channel count is the 16-bit field at byte 22 of the header.
    EXPECT_EQ(le16(wav, 22), 3) << "one channel per object";
}

// Each object of the record is a pair of int32 values, traced raw.
int g_rawWrite = 1;

int declareRawValues(TraceRecord* record)
{
    // g_rawWrite is read each time the callback runs, so its value while the files are being
    // opened decides between writing and reading.
    return trace_open_raw(record, 'b', ".v", record->objects[static_cast<size_t>(record->objectIndex)], 2,
                          sizeof(int32_t), g_rawWrite);
}

TEST_F(TraceTest, RawValueTracesWriteTheirBytesEachBlockAndReadThemBack)
{
    int32_t first[2] = {0, 0}, second[2] = {0, 0};
    {
        // The inner scope ends the registry's life, so the files are closed before their bytes are
        // read below.
        TraceRegistryPtr registry = makeRegistry();
        trace_register(registry.get(), ".r", 'R', declareRawValues, {first, second}, 0);
        trace_register(registry.get(), ".one", 'O', declareRawValues, {first}, 0);
        trace_select(registry.get(), 'R', "b");
        trace_select(registry.get(), 'O', "*");
        std::string error;
        ASSERT_EQ(trace_open_all(registry.get(), dir, dir, error), 0) << error;
#ifdef __GLIBC__
        // The stream has its buffer before the first block, so that writing a block allocates nothing.
        EXPECT_NE(registry->records[1]->files[0][0]->file->_IO_buf_base, nullptr);
#endif
        for (int32_t block = 0; block < 3; ++block) {
            // Each block gets values that can be told apart by block and by object: in block 2,
            // first is {2, -2} and second is {102, 1 << 22}.
            first[0] = block;
            first[1] = -block;
            second[0] = 100 + block;
            second[1] = 1 << (block + 20);
            ASSERT_EQ(trace_write_all(registry.get(), block, error), 0) << error;
        }
        // Changes the value first, so a write made by mistake would leave a 77 and extra bytes in
        // the file.
        first[0] = 77;
        ASSERT_EQ(trace_write_all(registry.get(), -1, error), 0) << "a negative index writes nothing";
    }
    // The bytes of each block in order, with no header.
    std::vector<int32_t> expected;
    for (int32_t block = 0; block < 3; ++block) {
        expected.insert(expected.end(), {block, -block});
    }
    const std::vector<unsigned char> one = bytes(".one.v");
    // 3 blocks of 2 values of 4 bytes, 24 bytes in all.
    ASSERT_EQ(one.size(), 3u * 2u * 4u);
    for (size_t v = 0; v < expected.size(); ++v) {
        EXPECT_EQ(static_cast<int32_t>(le32(one, 4 * v)), expected[v]) << v;
    }
    // Both records trace the same object, so the two files must match byte for byte.
    EXPECT_EQ(bytes(".r.ch1.v"), one);
    const std::vector<unsigned char> two = bytes(".r.ch2.v");
    ASSERT_EQ(two.size(), 24u);
    // Each block takes 8 bytes, so block 2 starts at byte 16 with its 102, and 1 << 22 follows at
    // byte 20.
    EXPECT_EQ(le32(two, 16), 102u);
    EXPECT_EQ(le32(two, 20), 1u << 22);

    // Read back into the objects, block by block, then the end of the file.
    TraceRegistryPtr registry = makeRegistry();
    trace_register(registry.get(), ".r", 'R', declareRawValues, {first, second}, 0);
    trace_select(registry.get(), 'R', "*");
    // Set after registering and before opening, because trace_open_all is where the callback sees
    // the direction. It goes back to 1 right after, for the tests that write.
    g_rawWrite = 0;
    std::string error;
    ASSERT_EQ(trace_open_all(registry.get(), dir, dir, error), 0) << error;
    g_rawWrite = 1;
    for (int32_t block = 0; block < 3; ++block) {
        ASSERT_EQ(trace_read_all(registry.get(), block, error), 0) << error;
        EXPECT_EQ(first[0], block);
        EXPECT_EQ(first[1], -block);
        EXPECT_EQ(second[0], 100 + block);
    }
    // The fourth read finds no data. The answer 2 means end of file, as distinct from 1 for an
    // error, and the message names ch1 because the first object runs out first.
    EXPECT_EQ(trace_read_all(registry.get(), 3, error), 2);
    EXPECT_EQ(error, "End of file " + dir + ".r.ch1.v");
}

TEST_F(TraceTest, RawValueTraceOfAMissingFileFailsAtOpenAndLater)
{
    int32_t value = 0;
    TraceRegistryPtr registry = makeRegistry();
    trace_register(registry.get(), ".r", 'R', declareRawValues, {&value}, 0);
    trace_select(registry.get(), 'R', "*");
    g_rawWrite = 0;
    std::string error;
    EXPECT_EQ(trace_open_all(registry.get(), dir, dir, error), 1);
    g_rawWrite = 1;
    // With a single object the raw name has no channel part, so the file is .r.v and not .r.ch1.v.
    EXPECT_EQ(error, "Cannot open file " + dir + ".r.v");
    EXPECT_EQ(trace_read_all(registry.get(), 0, error), 1) << "a failed file stays and fails later";
    EXPECT_EQ(error, "Internal FIO_FILE::read_trace error: " + dir + ".r.v");
}

int declareFloatTrace(TraceRecord* record)
{
    // Three values per block at 94 blocks per second make the file's rate 282, which the test
    // reads back.
    return trace_open_float32(record, 'b', ".f.wav", g_three, 3, 94 * 3, 1);
}

TEST_F(TraceTest, FloatTraceHasItsHeaderAndLibsndfileReadsIt)
{
    TraceRegistryPtr registry = makeRegistry();
    trace_register(registry.get(), ".meta", 'M', declareFloatTrace, {g_three}, 0);
    trace_select(registry.get(), 'M', "b");
    std::string error;
    ASSERT_EQ(trace_open_all(registry.get(), dir, dir, error), 0) << error;
    for (int block = 0; block < 10; ++block) {
        // Changes the first of the three values alone, so sample 3 * block must equal the block
        // number and the one after it stays at -0.5.
        g_three[0] = static_cast<float>(block);
        ASSERT_EQ(trace_write_all(registry.get(), block, error), 0) << error;
    }
    // The size fields checked below are read after the registry has closed the file.
    registry.reset();
    const std::vector<unsigned char> b = bytes(".meta.f.wav");
    // The 44-byte header plus 10 blocks of 3 floats of 4 bytes: 44 + 120 = 164.
    ASSERT_EQ(b.size(), 164u);
    // Format tag 3 marks IEEE float samples in a WAV file.
    EXPECT_EQ(le16(b, 20), 3);
    EXPECT_EQ(le16(b, 22), 1);
    // One frame is a single 4-byte float.
    EXPECT_EQ(le16(b, 32), 4);
    EXPECT_EQ(le32(b, 40), 120u);
    // The RIFF size leaves out the 8 bytes up to and including itself: 164 - 8 = 156.
    EXPECT_EQ(le32(b, 4), 156u);

    SF_INFO info{};
    SNDFILE* file = sf_open((dir + ".meta.f.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.frames, 30);
    EXPECT_EQ(info.samplerate, 282);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<float> samples(30);
    EXPECT_EQ(sf_readf_float(file, samples.data(), 30), 30);
    sf_close(file);
    for (int block = 0; block < 10; ++block) {
        EXPECT_EQ(samples[static_cast<size_t>(3 * block)], static_cast<float>(block));
        EXPECT_EQ(samples[static_cast<size_t>(3 * block + 1)], -0.5f);
    }

    // Only PCM is read back.
    FIO_WFILE reader(2, 3);
    EXPECT_EQ(reader.open(dir, dir, ".meta.f.wav", "rb", 'b', nullptr, error), 1);
    EXPECT_EQ(error, "Cannot read wav file " + dir + ".meta.f.wav");
}

// Two objects of 4 values per block, as int16 or int32.
int16_t g_left16[4], g_right16[4];
int32_t g_left32[4], g_right32[4];
// Read by both integer callbacks whenever they run, so it must hold the wanted direction while the
// files are opened.
int g_write = 1;

int declareInt16(TraceRecord* record)
{
    // The buffers are chosen by objectIndex and not taken from record->objects. The registered
    // pointers therefore serve for their number, and the 32-bit runs can register the 16-bit
    // arrays as well.
    void* values = record->objectIndex == 0 ? static_cast<void*>(g_left16) : static_cast<void*>(g_right16);
    // 376 is 94 blocks per second times 4 values per block.
    return trace_open_int16(record, 'b', ".i16.wav", values, 4, 376, g_write);
}

int declareInt32(TraceRecord* record)
{
    void* values = record->objectIndex == 0 ? static_cast<void*>(g_left32) : static_cast<void*>(g_right32);
    return trace_open_int32(record, 'b', ".i32.wav", values, 4, 376, g_write);
}

template <typename Sample>
void fill(Sample* left, Sample* right, int block, Sample scale)
{
    // Left is a ramp and right is its negative less 1, so the channels differ even at the first
    // sample. Block 1, i = 2 and scale 100 give 600 and -601.
    for (int i = 0; i < 4; ++i) {
        left[i] = static_cast<Sample>((block * 4 + i) * scale);
        right[i] = static_cast<Sample>(-(block * 4 + i) * scale - 1);
    }
}

TEST_F(TraceTest, IntegerTracesRoundTripThroughLibsndfileBothWays)
{
    for (int width : {16, 32}) {
        SCOPED_TRACE(width);
        const std::string name = width == 16 ? ".m.i16.wav" : ".m.i32.wav";
        TraceOpenCallback declare = width == 16 ? declareInt16 : declareInt32;
        // Ours written, libsndfile reads.
        {
            TraceRegistryPtr registry = makeRegistry();
            // The same two objects are registered for both widths; the callback alone decides
            // which arrays are traced.
            trace_register(registry.get(), ".m", 'M', declare, {g_left16, g_right16}, 0);
            trace_select(registry.get(), 'M', "*");
            g_write = 1;
            std::string error;
            ASSERT_EQ(trace_open_all(registry.get(), dir, dir, error), 0) << error;
            for (int block = 0; block < 5; ++block) {
                // Both pairs are filled for either width, and the one the callback declared is
                // written. The scale of 100000 pushes the 32-bit values past the 16-bit range, up
                // to 1900000, so the upper bytes are tested too.
                fill<int16_t>(g_left16, g_right16, block, 100);
                fill<int32_t>(g_left32, g_right32, block, 100000);
                ASSERT_EQ(trace_write_all(registry.get(), block, error), 0) << error;
            }
        }
        SF_INFO info{};
        SNDFILE* file = sf_open((dir + name).c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(info.channels, 2);
        // 5 blocks of 4 values per channel; with two channels interleaved that is 40 integers.
        EXPECT_EQ(info.frames, 20);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | (width == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_32));
        std::vector<int> frames(40);
        EXPECT_EQ(sf_readf_int(file, frames.data(), 20), 20);
        sf_close(file);
        for (int f = 0; f < 20; ++f) {
            const int scale = width == 16 ? 100 : 100000;
            const int shift = width == 16 ? 16 : 0; // libsndfile scales to full 32-bit range
            // Frame 7 of the 16-bit file arrives as 700 << 16 and shifts back to 700; its right
            // channel gives -701.
            EXPECT_EQ(frames[static_cast<size_t>(2 * f)] >> shift, f * scale);
            EXPECT_EQ(frames[static_cast<size_t>(2 * f + 1)] >> shift, -f * scale - 1);
        }

        // libsndfile written (with an extra chunk before the samples), ours reads.
        SF_INFO out{};
        out.channels = 2;
        out.samplerate = 376;
        out.format = SF_FORMAT_WAV | (width == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_32);
        SNDFILE* writer = sf_open((dir + name).c_str(), SFM_WRITE, &out);
        ASSERT_NE(writer, nullptr);
        // The title is stored as a chunk of its own, so the reader has to find the data chunk.
        // Reading from a fixed offset of 44 would take the text for samples.
        sf_set_string(writer, SF_STR_TITLE, "trace fixture");
        std::vector<int> written(40);
        for (int f = 0; f < 20; ++f) {
            // libsndfile takes full-range integers and keeps the top 16 bits for a 16-bit file.
            // Frame 19 is thus stored as 133 there, and as 133 * 256 = 34048 in the 32-bit file.
            const int scale = width == 16 ? 1 << 16 : 1 << 8;
            written[static_cast<size_t>(2 * f)] = f * 7 * scale;
            written[static_cast<size_t>(2 * f + 1)] = -f * 7 * scale;
        }
        EXPECT_EQ(sf_writef_int(writer, written.data(), 20), 20);
        sf_close(writer);
        TraceRegistryPtr registry = makeRegistry();
        trace_register(registry.get(), ".m", 'M', declare, {g_left16, g_right16}, 0);
        trace_select(registry.get(), 'M', "b");
        g_write = 0;
        std::string error;
        ASSERT_EQ(trace_open_all(registry.get(), dir, dir, error), 0) << error;
        for (int block = 0; block < 5; ++block) {
            ASSERT_EQ(trace_read_all(registry.get(), block, error), 0) << error;
            for (int i = 0; i < 4; ++i) {
                const int f = block * 4 + i;
                if (width == 16) {
                    EXPECT_EQ(g_left16[i], f * 7);
                    EXPECT_EQ(g_right16[i], -f * 7);
                } else {
                    EXPECT_EQ(g_left32[i], f * 7 * 256);
                    EXPECT_EQ(g_right32[i], -f * 7 * 256);
                }
            }
        }
        // All 20 frames went into five blocks, so the sixth read reports the end of the file.
        EXPECT_EQ(trace_read_all(registry.get(), 5, error), 2);
        EXPECT_EQ(error, "End of file " + dir + name);
    }
    // The last pass leaves the direction on reading, which later tests that write must not
    // inherit.
    g_write = 1;
}

TEST_F(TraceTest, ReadingChecksChunksAndChannelsAtOpen)
{
    // A data chunk that claims more bytes than the file holds.
    {
        FIO_WFILE writer(0, 1);
        std::string error;
        ASSERT_EQ(writer.open(dir, dir, "short.wav", "wb", 'b', nullptr, error), 0);
        ASSERT_EQ(writer.write_header(1, 8000, error), 0);
        const int16_t samples[2] = {1, 2};
        const int16_t* channels[1] = {samples};
        ASSERT_EQ(writer.write_int16(channels, 2, error), 0);
        // Two 16-bit samples are 4 bytes.
        EXPECT_EQ(writer.dataBytes, 4u);
    }
    {
        // Opening with both in and out keeps the existing contents, so just the four patched bytes
        // change. The writer's scope has already ended, so nothing rewrites the header afterwards.
        std::fstream patch(dir + "short.wav", std::ios::in | std::ios::out | std::ios::binary);
        // Byte 40 holds the size of the data chunk in the 44-byte header.
        patch.seekp(40);
        // Little-endian 0x00010000: the chunk now claims 65536 bytes while the file holds 4.
        const char huge[4] = {'\x00', '\x00', '\x01', '\x00'};
        patch.write(huge, 4);
    }
    FIO_WFILE reader(0, 1);
    std::string error;
    EXPECT_EQ(reader.open(dir, dir, "short.wav", "rb", 'b', nullptr, error), 1);
    EXPECT_EQ(error, "Cannot read wav file " + dir + "short.wav");

    // A two-channel file for a record of one object.
    {
        FIO_WFILE writer(0, 1);
        ASSERT_EQ(writer.open(dir, dir, ".m.i16.wav", "wb", 'b', nullptr, error), 0);
        // A header alone is enough here, since the channel count is compared at open, before any
        // samples are read.
        ASSERT_EQ(writer.write_header(2, 8000, error), 0);
    }
    TraceRegistryPtr registry = makeRegistry();
    // One object means one expected channel, against the two in the header.
    trace_register(registry.get(), ".m", 'M', declareInt16, {g_left16}, 0);
    trace_select(registry.get(), 'M', "b");
    g_write = 0;
    EXPECT_EQ(trace_open_all(registry.get(), dir, dir, error), 1);
    g_write = 1;
    EXPECT_EQ(error, "Channel count does not match between wav file and trace variable: " + dir + ".m.i16.wav");
}

TEST_F(TraceTest, OpenRefusesUnknownModesAndMissingFiles)
{
    FIO_FILE file;
    std::string error;
    // A mode needs its b or t, so a bare "r" is refused. This message carries the name alone,
    // while the one for a missing file has the directory in front.
    EXPECT_EQ(file.open(dir, dir, "x.raw", "r", 'b', nullptr, error), 1);
    EXPECT_EQ(error, "Use modes rb, rt, wb, wt, ab, or at. Cannot open file x.raw");
    EXPECT_EQ(file.open(dir, dir, "missing.raw", "rb", 'b', nullptr, error), 1);
    EXPECT_EQ(error, "Cannot open file " + dir + "missing.raw");
    EXPECT_EQ(file.read_trace(0, nullptr, error), 1) << "a failed file stays and fails later";
}

size_t overflowingFormatter(int64_t, void*, char*, size_t capacity)
{
    // Claims one byte more than fits but writes nothing, so the overflow must be noticed from the
    // returned size and the buffer stays intact.
    return capacity + 1;
}

size_t g_seenCapacity = 0;

size_t recordingFormatter(int64_t index, void*, char* buffer, size_t capacity)
{
    // Keeps the capacity for the test to compare, then emits the 8 bytes of the block index as the
    // trace data. memcpy is used because a char buffer need not be aligned for an int64_t.
    g_seenCapacity = capacity;
    std::memcpy(buffer, &index, sizeof index);
    return sizeof index;
}

int readIndex(int64_t, void* object, FILE* stream)
{
    // A short read answers 2, the same code that read_trace gives for the end of a file.
    return std::fread(object, sizeof(int64_t), 1, stream) == 1 ? 0 : 2;
}

TEST_F(TraceTest, RawTracesGoThroughTheirFormatterWithTheBufferCapacity)
{
    std::vector<char> buffer(64);
    std::string error;
    {
        FIO_FILE file;
        const FioFormatter formatter{recordingFormatter, readIndex};
        ASSERT_EQ(file.open(dir, dir, "r.raw", "wb", 'b', &formatter, error), 0);
        EXPECT_EQ(file.trace_write(41, nullptr, buffer.data(), buffer.size(), error), 0);
        EXPECT_EQ(g_seenCapacity, 64u);
        // The null object would be written to if the reader function ran, so this also shows that
        // a writing file never calls it.
        EXPECT_EQ(file.read_trace(0, nullptr, error), 0) << "not a reading file";
        const FioFormatter overflow{overflowingFormatter, nullptr};
        FIO_FILE bad;
        ASSERT_EQ(bad.open(dir, dir, "o.raw", "wb", 'b', &overflow, error), 0);
        EXPECT_EQ(bad.trace_write(0, nullptr, buffer.data(), buffer.size(), error), 1);
        EXPECT_EQ(error, "Trace buffer overflow" + dir + "o.raw");
    }
    // A new object opens r.raw after the inner scope has closed it, so the 8 bytes written there
    // are on disk.
    FIO_FILE file;
    const FioFormatter formatter{recordingFormatter, readIndex};
    ASSERT_EQ(file.open(dir, dir, "r.raw", "rb", 'b', &formatter, error), 0);
    int64_t value = 0;
    // The first read returns the index 41 given to trace_write, and the second finds the file used
    // up.
    EXPECT_EQ(file.read_trace(0, &value, error), 0);
    EXPECT_EQ(value, 41);
    EXPECT_EQ(file.read_trace(0, &value, error), 2);
    EXPECT_EQ(error, "End of file " + dir + "r.raw");
}

TEST_F(TraceTest, FailedWriteIsNotCountedAsData)
{
    // The second argument is the number of values per block: 4 of 16 bits need 8 bytes of buffer.
    FIO_WFILE writer(0, 4);
    std::string error;
    ASSERT_EQ(writer.open(dir, dir, "d.wav", "wb", 'b', nullptr, error), 0);
    ASSERT_EQ(writer.write_header(1, 8000, error), 0);
    int16_t values[4] = {1, 2, 3, 4};
    // The writer takes its samples through this pointer, so the object argument of trace_write can
    // be null.
    writer.channels[0] = values;
    std::vector<char> small(4);
    // 4 bytes cannot hold the 8-byte block, so the write fails and dataBytes must stay at 0.
    EXPECT_EQ(writer.trace_write(0, nullptr, small.data(), small.size(), error), 1);
    EXPECT_EQ(error, "Trace buffer error");
    EXPECT_EQ(writer.dataBytes, 0u);
    std::vector<char> enough(8);
    EXPECT_EQ(writer.trace_write(0, nullptr, enough.data(), enough.size(), error), 0);
    EXPECT_EQ(writer.dataBytes, 8u);
    // The count stays at 8, as no sample was added.
    EXPECT_EQ(writer.trace_write(-1, nullptr, enough.data(), enough.size(), error), 0);
    EXPECT_EQ(writer.dataBytes, 8u) << "a negative index writes nothing";
}

// Gives a record without traces, which the listing must still show as a heading of its own.
int declareNothing(TraceRecord*)
{
    return 0;
}

TEST_F(TraceTest, ListingPrintsRecordsAndTheirTraces)
{
    TraceRegistryPtr registry = makeRegistry();
    trace_register(registry.get(), ".empty", 'X', declareNothing, {&g_value}, 0);
    trace_register(registry.get(), ".meta", 'M', declareLetters, {&g_value}, 0);
    // Records keep the order of registration, so index 1 is the second one.
    EXPECT_EQ(trace_record_letter(registry.get(), 1), 'M');
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    trace_list(registry.get(), out);
    // open_memstream guarantees text and length once the stream is flushed or closed, so the close
    // has to come before they are used. The buffer then belongs to the caller and is freed after
    // being copied.
    std::fclose(out);
    const std::string listing(text, length);
    std::free(text);
    EXPECT_EQ(listing, "Available algorithms and traces:\n"
                       "\n-X   .empty\n"
                       "\n-M   .meta\n"
                       "   a\twb\t.a.wav\n"
                       "   b\twb\t.b.wav\n"
                       "   c\twb\t.c.wav\n");
    std::string error;
    EXPECT_EQ(trace_open_all(registry.get(), dir, dir, error), 0);
    EXPECT_FALSE(exists(".meta.a.wav")) << "listing and opening without a selection open nothing";
}

TEST_F(TraceTest, AgcTracesWriteOneValueSetPerBlock)
{
    const int edges[32] = {1,  2,  3,  4,  5,  7,   9,   11,  13,  16,  19,  22,  26,  31,  36,  42,
                           49, 56, 65, 75, 87, 100, 115, 133, 152, 175, 201, 231, 264, 303, 347, 512};
    Agc* agcRaw = nullptr;
    // Made for 3 sources and 32 bands, the numbers behind the frame and channel counts below. No
    // audio is processed, so the test checks the shape of the files and not their values.
    agc_create(&agcRaw, 1024, 512, 48000, 3, 2, 32, edges, 1);
    AgcPtr agc(agcRaw);
    TraceRegistryPtr registry = makeRegistry();
    agc_register_traces(agc.get(), registry.get());
    ASSERT_EQ(registry->records.size(), 2u);
    // Registering the AGC adds two records, with letters G and E; each is selected on its own, all
    // traces of the first and trace b of the second.
    EXPECT_EQ(trace_select(registry.get(), 'G', "*"), 0);
    EXPECT_EQ(trace_select(registry.get(), 'E', "b"), 0);
    std::string error;
    ASSERT_EQ(trace_open_all(registry.get(), dir, dir, error), 0) << error;
    for (int block = 0; block < 4; ++block) {
        ASSERT_EQ(trace_write_all(registry.get(), block, error), 0) << error;
    }
    registry.reset();
    SF_INFO info{};
    SNDFILE* file = sf_open((dir + ".agc.sat.gain.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    // 4 blocks of 3 values each.
    EXPECT_EQ(info.frames, 12);
    sf_close(file);
    file = sf_open((dir + ".agc.pwBand.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.channels, 3) << "one channel per source";
    // Each block adds one value per band to every channel: 4 * 32 = 128 frames.
    EXPECT_EQ(info.frames, 4 * 32);
    sf_close(file);
    EXPECT_TRUE(exists(".agc.out.gain.wav"));
}

} // namespace
