/*
 * Checks that EXR images reach the output frame as the right samples, and that refused files give
 * the right error text. The fixture writes its images once per suite from a formula with a seed,
 * so the decoded numbers also tell which file was opened. A read takes a frame from the pool the
 * reader is set to, lets the reader fill it, and the test compares the bytes with the same
 * formula, converted to 16 bits or left as floats. The output layout has to be set before the
 * first read, because the pool is null until then.
 */
#include "ExrReader.h"
#include "ExrImageWriter.h"
#include "ExrReaderTicketSection.h"
#include "FramePool.h"
#include "HalfConverter.h"
#include "J2kEngineTestSupport.h"
#include "MediaReaderFactory.h"
#include "MediaTestSupport.h"
#include "ReadableFrame.h"
#include "StillReaderTicketSection.h"
#include "WritableFrame.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libswscale/swscale.h>
}

using namespace mediatest;
using Channels = std::vector<ExrImageWriter::Channel>;

namespace {

Dimensions dimensionsOf(int layout, int channels, int containerBits, int bitDepth, int w, int h,
                        int sampleType = Dimensions::UInt)
{
    Dimensions d;
    d.width = w;
    d.height = h;
    d.channels = channels;
    d.layout = layout;
    d.containerBits = containerBits;
    d.bitDepth = bitDepth;
    d.sampleType = sampleType;
    return d;
}

// Values of image seed: a ramp that reaches past 1.0 and below 0.
std::vector<float> ramp(int w, int h, int channels, int seed)
{
    std::vector<float> values(size_t(w) * h * channels);
    for (size_t i = 0; i < values.size(); ++i) {
        // The remainder runs from 0 to 96, so values run from -8/64 = -0.125 to 88/64 = 1.375.
        // Multiples of 1/64 in this range are exact in half too, so storing them loses nothing.
        // The cast to int has to come before the subtraction: in size_t, 0 - 8 would wrap to a
        // huge number. With seed 0, i = 3 gives 111 % 97 = 14 and so 6/64.
        values[i] = float(int((i * 37 + size_t(seed) * 11) % 97) - 8) / 64.0f;
    }
    return values;
}

const Channels rgb = {{"R"}, {"G"}, {"B"}};

// EXR images written once through the OpenEXR API.
struct ExrFiles : ::testing::Test
{
    // GoogleTest runs this once before the first test of the suite. The files are shared, so a
    // test that needs a changed file writes it under another name.
    static void SetUpTestSuite()
    {
        folder = new TempFolder;
        for (int n = 0; n < 8; ++n) {
            // The number in the name is also the seed, so opening the wrong file of the eight
            // gives other samples.
            write(QString::asprintf("rgb_%03d.exr", n), 8, 4, rgb, ramp(8, 4, 3, n));
        }
        write("rgba.exr", 8, 4, {{"R"}, {"G"}, {"B"}, {"A"}}, ramp(8, 4, 4, 1));
        write("big.exr", 16, 8, rgb, ramp(16, 8, 3, 2));
        write("bigrgba.exr", 16, 8, {{"R"}, {"G"}, {"B"}, {"A"}}, ramp(16, 8, 4, 2));
        // G alone is not stored as half; one such channel is enough for a refusal.
        write("float.exr", 8, 4, {{"R"}, {"G", true}, {"B"}}, ramp(8, 4, 3, 3));
        write("offset.exr", 8, 4, rgb, ramp(8, 4, 3, 4), 0, 4);
        write("depth.exr", 2048, 2048, {{"Z"}}, ramp(2048, 2048, 1, 5));
        write("depth6.exr", 6, 6, {{"Z"}}, ramp(6, 6, 1, 6));
        write("wide.exr", 40000, 1, {{"Z"}}, std::vector<float>(40000, 0.5f));
    }
    static void write(const QString& name, int w, int h, const Channels& channels, const std::vector<float>& values,
                      int minX = 0, int minY = 0)
    {
        // ASSERT_TRUE leaves only this function: after a failed write the set-up goes on with the
        // next file.
        ASSERT_TRUE(ExrImageWriter::write(folder->path(name), w, h, channels, values, minX, minY).isEmpty())
            << name.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static QString path(const char* name) { return folder->path(QString::fromUtf8(name)); }

    void useOutput(const Dimensions& d)
    {
        // Frame and reader must use the same pool. A test may call this again to change the layout
        // while the reader object stays the same.
        pool = j2kenginetest::planePool("Exr", d, 1);
        reader.outputPool = pool;
    }
    Ticket ticket(const char* pattern, int frameNumber) const
    {
        Ticket t;
        t.clipName = folder->bytes(QString::fromUtf8(pattern)).toStdString();
        t.frameNumber = frameNumber;
        return t;
    }
    // Returns the reader's error, or an empty string after a good read, which is why tests compare
    // with QString(). Either way the frame has been handed back with readDone before the return.
    QString read(Ticket t, QByteArray* bytes = nullptr)
    {
        auto frame = pool->getFreeFrame(-1);
        // A known non-zero pattern, so that samples the reader leaves unwritten can't pass for
        // zeros or for the result of an earlier read.
        std::memset(frame->hostData(), 0xCD, frame->byteSize());
        const ReadResult result = reader.read(t, frame);
        if (!result.error.isEmpty()) {
            // After a failed read the caller has to finish the write. The success path has no
            // writeDone, because there the reader has made the frame ready itself.
            frame->writeDone(true);
            pool->getReadyFrame()->readDone();
            return result.error;
        }
        EXPECT_TRUE(result.proceed);
        auto ready = pool->getReadyFrame();
        if (bytes) {
            *bytes = QByteArray(static_cast<const char*>(ready->hostData()), int(ready->byteSize()));
        }
        EXPECT_EQ(ready->ticket().frameNumber, t.frameNumber);
        ready->readDone();
        return QString();
    }
    // Sends the values through float, half and 16 bits with the converter itself. Tests that use
    // it check the file, the channel order and the scale; the rounding is pinned down by the
    // HalfConverter test.
    static std::vector<uint16_t> expected16(const std::vector<float>& values, float scale)
    {
        std::vector<half> halves(values.begin(), values.end());
        std::vector<uint16_t> out(values.size());
        HalfConverter::halfToUInt16(out.data(), halves.data(), out.size(), scale);
        return out;
    }
    static std::vector<uint16_t> words(const QByteArray& bytes)
    {
        std::vector<uint16_t> out(size_t(bytes.size()) / 2);
        std::memcpy(out.data(), bytes.constData(), out.size() * 2);
        return out;
    }
    static std::vector<float> floats(const QByteArray& bytes)
    {
        std::vector<float> out(size_t(bytes.size()) / 4);
        std::memcpy(out.data(), bytes.constData(), out.size() * 4);
        return out;
    }

    static TempFolder* folder;
    std::shared_ptr<FramePool> pool;
    ExrReader reader;
};
TempFolder* ExrFiles::folder = nullptr;

TEST(ExrReader, TakesOnlyExrPaths)
{
    // The extension counts with its case and has to end the path.
    for (const auto& row : std::vector<std::pair<const char*, bool>>{
             {"a_%04d.exr", true}, {"a.exr", true}, {"a.EXR", false}, {"a.exr.png", false}, {"a.dpx", false}}) {
        Ticket t;
        t.clipName = row.first;
        EXPECT_EQ(ExrReader::canRead(t), row.second) << row.first;
    }
    EXPECT_TRUE(dynamic_cast<ExrReader*>(MediaReaderFactory::create(ClipSelector::ExrKind).get()));
}

TEST(ExrReader, FillsOnlyTheFirstNumberConversionOfThePath)
{
    // The number is formatted as printf would do it: %4d pads with spaces, and %05d counts the
    // minus sign in its width, so -3 becomes -0003. The rest of the pattern stays as it is,
    // including %s, %n, %x, a second %02d and the double %% that printf would turn into one.
    const struct
    {
        const char* pattern;
        int number;
        const char* name;
    } rows[] = {
        {"a_%04d.exr", 7, "a_0007.exr"},        {"a_%d.exr", 7, "a_7.exr"},
        {"a_%4d.exr", 7, "a_   7.exr"},         {"a.exr", 7, "a.exr"},
        {"%s_%03d.exr", 7, "%s_007.exr"},       {"a_%02d_%02d.exr", 3, "a_03_%02d.exr"},
        {"100%%_%03d.exr", 7, "100%%_007.exr"}, {"a_%05d.exr", -3, "a_-0003.exr"},
        {"%n%x%d.exr", 12, "%n%x12.exr"},
    };
    for (const auto& row : rows) {
        QString error;
        EXPECT_EQ(ExrReader::fileName(row.pattern, row.number, &error), QString::fromUtf8(row.name)) << row.pattern;
        EXPECT_TRUE(error.isEmpty());
    }
    QString error;
    // The limit applies to the finished name: 1014 letters plus the nine of _0001.exr make 1023
    // bytes. One letter more gives an empty name and an error.
    const QByteArray longest = QByteArray(1014, 'x') + "_%04d.exr";
    EXPECT_EQ(ExrReader::fileName(longest, 1, &error).size(), 1023);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(ExrReader::fileName(QByteArray(1015, 'x') + "_%04d.exr", 1, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("EXR file name for frame 1 is longer than 1023 bytes")) << "no cut name";
}

TEST(HalfConverter, RoundsAndLimitsSixteenBitSamples)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // The limit is the 16-bit range, not the bit depth behind the scale: 2.0 x 4095 gives 8190,
    // while 1.5 x 65535 = 98302.5 is cut to 65535. Negative values and NaN become 0.
    const struct
    {
        float value;
        float scale;
        uint16_t sample;
    } rows[] = {
        // 0.5 x 4095 lies halfway between 2047 and 2048: lroundf goes away from zero.
        {0.5f, 4095.0f, 2048},
        {2.0f, 4095.0f, 8190},
        {1.5f, 65535.0f, 65535},
        {0.25f, 65535.0f, 16384},
        // A full scale of 0 counts as 0.000001.
        {0.001f, 65535.0f / 0.000001f, 65535},
        {0.0f, 65535.0f, 0},
        {-0.5f, 4095.0f, 0},
        {std::nanf(""), 4095.0f, 0},
        {infinity, 4095.0f, 65535},
        {-infinity, 4095.0f, 0},
    };
    for (const auto& row : rows) {
        const half in(row.value);
        // Starts at 1 so that rows expecting 0 pass only if the converter writes the sample.
        uint16_t out = 1;
        HalfConverter::halfToUInt16(&out, &in, 1, row.scale);
        EXPECT_EQ(out, row.sample) << row.value << " x " << row.scale;
    }
}

TEST_F(ExrFiles, ReadsRgbAtTheFramesBitDepthAndFullScale)
{
    useOutput(dimensionsOf(Dimensions::Packed, 3, 16, 12, 8, 4));
    QByteArray bytes;
    ASSERT_EQ(read(ticket("rgb_%03d.exr", 2), &bytes), QString());
    EXPECT_EQ(words(bytes), expected16(ramp(8, 4, 3, 2), 4095.0f)) << "no section: full scale 1, file = index";

    // The start number 5 is added to frame number 2, so rgb_007 is opened. A full scale of 2
    // lowers the factor to 2047.5, which makes 2.0 in the file the largest 12-bit code, 4095.
    Ticket scaled = ticket("rgb_%03d.exr", 2);
    auto section = std::make_shared<ExrReaderTicketSection>();
    section->fullScale = 2.0f;
    scaled.addSection(section);
    auto start = std::make_shared<StillReaderTicketSection>();
    start->startNumber = 5;
    scaled.addSection(start);
    ASSERT_EQ(read(scaled, &bytes), QString());
    EXPECT_EQ(words(bytes), expected16(ramp(8, 4, 3, 7), 4095.0f / 2.0f)) << "file 5 + 2";

    // The ticket shares the section object, so this change reaches the next read. The factor
    // becomes about 4.1e9: even the smallest positive value, 1/64, goes far past 65535, so samples
    // come out as 0 or 65535.
    section->fullScale = 0.0f;
    ASSERT_EQ(read(scaled, &bytes), QString());
    EXPECT_EQ(words(bytes), expected16(ramp(8, 4, 3, 7), 4095.0f / 0.000001f));
}

TEST_F(ExrFiles, ReadsRgbaIntoFourChannelFrames)
{
    useOutput(dimensionsOf(Dimensions::Packed, 4, 16, 16, 8, 4));
    QByteArray bytes;
    ASSERT_EQ(read(ticket("rgba.exr", 0), &bytes), QString());
    EXPECT_EQ(words(bytes), expected16(ramp(8, 4, 4, 1), 65535.0f));
    EXPECT_EQ(read(ticket("rgb_000.exr", 0)), QStringLiteral("Channel A is missing from %1.").arg(path("rgb_000.exr")));
    // The size differs from the frame's, and with four channels that is refused, where big.exr of
    // the same size is scaled.
    EXPECT_EQ(read(ticket("bigrgba.exr", 0)), QStringLiteral("Can't scale exr input that is not rgb"));
}

TEST_F(ExrFiles, HalvesA2048DepthImageByTakingEverySecondSample)
{
    // Depth goes out as 32-bit floats without a scale, so values below 0 and above 1 survive.
    useOutput(dimensionsOf(ExrReader::singleChannelLayout, 1, 32, 32, 1024, 1024, Dimensions::Float));
    QByteArray bytes;
    ASSERT_EQ(read(ticket("depth.exr", 0), &bytes), QString());
    const std::vector<float> values = ramp(2048, 2048, 1, 5);
    const std::vector<float> got = floats(bytes);
    ASSERT_EQ(got.size(), size_t(1024 * 1024));
    // Mismatches are counted, so a wrong read gives one failure and not up to a million.
    size_t wrong = 0;
    for (int y = 0; y < 1024; ++y) {
        for (int x = 0; x < 1024; ++x) {
            // Samples are picked, not averaged: frame sample (3, 1) is file index 2 x 2048 + 6 =
            // 4102.
            wrong += got[size_t(y) * 1024 + x] != float(half(values[size_t(2 * y) * 2048 + 2 * x]));
        }
    }
    EXPECT_EQ(wrong, 0u) << "unscaled, sample (2x, 2y)";
}

TEST_F(ExrFiles, ResamplesOtherSizesToNearestNeighboursOrBicubic)
{
    useOutput(dimensionsOf(ExrReader::singleChannelLayout, 1, 32, 32, 4, 4, Dimensions::Float));
    QByteArray bytes;
    ASSERT_EQ(read(ticket("depth6.exr", 0), &bytes), QString());
    const std::vector<float> values = ramp(6, 6, 1, 6);
    const std::vector<float> got = floats(bytes);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Integer division rounds down, so positions 0, 1, 2, 3 take 0, 1, 3, 4 of the six.
            // Row 3, column 2 of the frame is file index 4 x 6 + 3 = 27.
            EXPECT_EQ(got[size_t(i) * 4 + j], float(half(values[size_t(i * 6 / 4) * 6 + j * 6 / 4]))) << i << "," << j;
        }
    }

    // Three-channel images are scaled bicubically instead. From here the fixture's pool is the new
    // one while its reader still has the old one, so the read helper can't be used.
    ExrReader scaler;
    pool = j2kenginetest::planePool("Scaled", dimensionsOf(Dimensions::Packed, 3, 16, 16, 8, 4), 1);
    scaler.outputPool = pool;
    auto frame = pool->getFreeFrame(-1);
    Ticket t = ticket("big.exr", 0);
    ASSERT_EQ(scaler.read(t, frame).error, QString());
    auto ready = pool->getReadyFrame();
    // The order matters for exact equality: samples are rounded and limited to 16 bits first and
    // scaled afterwards. Scaling first would mix values below 0 and above 1 into their neighbours.
    const std::vector<uint16_t> source = expected16(ramp(16, 8, 3, 2), 65535.0f);
    std::vector<uint16_t> reference(8 * 4 * 3);
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(source.data())};
    // Strides are in bytes: 16 pixels x 3 channels x 2 bytes = 96 here, and 48 for the output.
    const int inStride[1] = {16 * 3 * 2};
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(reference.data())};
    const int outStride[1] = {8 * 3 * 2};
    SwsContext* context =
        sws_getContext(16, 8, AV_PIX_FMT_RGB48LE, 8, 4, AV_PIX_FMT_RGB48LE, SWS_BICUBIC, nullptr, nullptr, nullptr);
    sws_scale(context, in, inStride, 0, 8, out, outStride);
    sws_freeContext(context);
    const auto* host = static_cast<const uint16_t*>(ready->hostData());
    EXPECT_EQ(std::vector<uint16_t>(host, host + reference.size()), reference);
    ready->readDone();
}

TEST_F(ExrFiles, ReportsEachRefusedFileWithItsOwnText)
{
    useOutput(dimensionsOf(Dimensions::Packed, 3, 16, 16, 8, 4));
    EXPECT_EQ(read(ticket("float.exr", 0)), QStringLiteral("Currently only EXR with half values are supported"));
    EXPECT_EQ(read(ticket("offset.exr", 0)), QStringLiteral("EXR with nonzero min x/y is not supported"));
    // The error names the file with the frame number filled in, not the pattern.
    EXPECT_EQ(read(ticket("none_%d.exr", 0)),
              QStringLiteral("Reading %1 failed: Error while opening file").arg(path("none_0.exr")));
    const QString cut = path("cut.exr");
    QFile::copy(path("rgb_000.exr"), cut);
    QFile file(cut);
    ASSERT_TRUE(file.resize(200));
    EXPECT_TRUE(read(ticket("cut.exr", 0)).startsWith(QStringLiteral("Reading %1 failed: ").arg(cut)));
    useOutput(dimensionsOf(ExrReader::singleChannelLayout, 1, 32, 32, 4, 4, Dimensions::Float));
    EXPECT_EQ(read(ticket("wide.exr", 0)), QStringLiteral("EXR data window of 40000x1 is not supported"));
    // A header of 8 KiB that claims a 16384 x 16385 depth image, its line table of 32-line blocks
    // all zeros: refused before the buffer for its samples is made.
    QFile small(path("depth6.exr"));
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    QByteArray claimed = small.readAll();
    small.close();
    // Kept unpatched, because the second claimed file starts again from the intact header.
    const QByteArray depth = claimed;
    // An EXR header attribute is a name, a NUL, a type, a NUL, a 4-byte size and the value. The
    // patch skips up to the value and overwrites it with one of equal length, so later offsets
    // stay right. A failed ASSERT_GE leaves only the lambda.
    const auto patch = [&claimed](const QByteArray& attribute, const QByteArray& value) {
        const int at = claimed.indexOf(attribute);
        ASSERT_GE(at, 0) << attribute.constData();
        claimed.replace(at + attribute.size() + 4, value.size(), value);
    };
    // The length is given because the text holds NULs: 11 bytes of name and 6 of type. Without it
    // the array would end after dataWindow.
    const QByteArray windowAttribute("dataWindow\0box2i\0", 17);
    // Minimum x and y, then maximum x and y. The maxima belong to the window, so 16383 and 16384
    // make 16384 x 16385.
    const int32_t window[4] = {0, 0, 16383, 16384};
    patch(windowAttribute, QByteArray(reinterpret_cast<const char*>(window), 16));
    patch(QByteArray("compression\0compression\0", 24), QByteArray(1, char(4)));
    // The division gives 512 entries of 8 bytes. The 64 spare bytes leave room for the 513th
    // block, which holds the one line left over: 513 x 8 = 4104 of 4160 bytes.
    claimed.append(QByteArray(16385 / 32 * 8 + 64, 0));
    const auto writeClaimed = [&](const char* name) {
        QFile huge(path(name));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write(claimed);
    };
    writeClaimed("claimed.exr");
    EXPECT_EQ(read(ticket("claimed.exr", 0)), QStringLiteral("EXR data window of 16384x16385 is not supported"));
    // A window 8388625 pixels wide: refused while OpenEXR reads the header, before it makes line
    // buffers of a gigabyte for it.
    claimed = depth;
    const int32_t wide[4] = {0, 0, 8388624, 3};
    patch(windowAttribute, QByteArray(reinterpret_cast<const char*>(wide), 16));
    writeClaimed("claimed-wide.exr");
    // This prefix marks a failure while the file is being read; the reader's own window check,
    // seen above, uses other words.
    EXPECT_TRUE(read(ticket("claimed-wide.exr", 0))
                    .startsWith(QStringLiteral("Reading %1 failed: ").arg(path("claimed-wide.exr"))));
    useOutput(dimensionsOf(Dimensions::Planar, 3, 16, 16, 8, 4));
    EXPECT_EQ(read(ticket("rgb_000.exr", 0)),
              QStringLiteral("No EXR channels are read into a Planar pool of 3 channels"));
}

TEST_F(ExrFiles, ReadsTheSameFileForEveryFrameOfAPathWithoutNumber)
{
    useOutput(dimensionsOf(Dimensions::Packed, 3, 16, 16, 8, 4));
    QByteArray first;
    QByteArray later;
    ASSERT_EQ(read(ticket("rgb_003.exr", 0), &first), QString());
    // Frame 6 leads to the same file, and the read helper also checks that the ticket keeps its
    // number 6.
    ASSERT_EQ(read(ticket("rgb_003.exr", 6), &later), QString());
    EXPECT_EQ(first, later);
    EXPECT_EQ(words(first), expected16(ramp(8, 4, 3, 3), 65535.0f));
}

TEST_F(ExrFiles, ProbesChannelsAndSizes)
{
    EXPECT_EQ(exrCheckChannels(path("rgb_000.exr"), QStringLiteral("RGB")), QString());
    EXPECT_EQ(exrCheckChannels(path("rgb_000.exr"), QStringLiteral("RGBA")),
              QStringLiteral("Channel A is missing from %1.").arg(path("rgb_000.exr")));
    EXPECT_EQ(exrCheckChannels(path("float.exr"), QStringLiteral("RG")),
              QStringLiteral("Currently only EXR with half values are supported"));
    const ExrImageSize size = exrImageSize(path("offset.exr"));
    EXPECT_TRUE(size.error.isEmpty());
    EXPECT_EQ(size.width, 8);
    EXPECT_EQ(size.height, 4);
    EXPECT_EQ(exrImageSize(path("gone.exr")).error,
              QStringLiteral("Reading %1 failed: Error while opening file").arg(path("gone.exr")));
}

} // namespace
