/*
 * Checks that the still reader turns numbered image sequences into pool frames with exactly the
 * expected bytes. The suite writes its sequences once into a shared temporary folder, and since
 * every picture is generated from a seed equal to its file number, a test can rebuild the expected
 * samples without decoding anything. A test first gives the reader an output pool, whose
 * dimensions decide whether pictures are copied or converted, then sends tickets through the
 * fixture's read helper. That helper returns the frame to the pool after success and failure
 * alike, so one test can read repeatedly. Other tests look into the reader's streams and
 * conversion state to see what a read or a drain left behind.
 */
#include "StillReader.h"
#include "FramePool.h"
#include "J2kEngineTestSupport.h"
#include "MediaReaderFactory.h"
#include "MediaTestSupport.h"
#include "ReadableFrame.h"
#include "SdiMetadataTicketSection.h"
#include "StillImageWriter.h"
#include "StillReaderTicketSection.h"
#include "WritableFrame.h"

#include <QDir>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

using namespace mediatest;
using Format = StillImageWriter::Format;
using Samples = StillImageWriter::Samples;

namespace {

// Both sizes are even, so a 4:2:0 chroma plane halves without rounding: 8x4, or 32 samples against
// 128 of luma.
constexpr int width = 16;
constexpr int height = 8;

Dimensions dimensionsOf(int layout, int channels, int containerBits, int bitDepth, int w = width, int h = height)
{
    Dimensions d;
    d.width = w;
    d.height = h;
    d.channels = channels;
    d.layout = layout;
    d.containerBits = containerBits;
    d.bitDepth = bitDepth;
    return d;
}

// Sequences written once through libavcodec's encoders; the picture of file n has seed n.
struct Sequences : ::testing::Test
{
    // Runs once before the first test of the suite, so the tests share the files and must not
    // change them.
    static void SetUpTestSuite()
    {
        folder = new TempFolder;
        // An ASSERT returns from the enclosing function, here just the lambda. One file that
        // cannot be written is therefore recorded as a failure while the remaining files are still
        // written.
        const auto write = [](const char* pattern, int number, Format format, Samples samples, int w, int h) {
            const int channels = samples == Samples::Grey16 ? 1 : 3;
            const int bits = samples == Samples::Rgb24 ? 8 : 16;
            // The number goes through the same printf pattern the tickets carry: "rgb_%04d.dpx"
            // with 5 gives "rgb_0005.dpx".
            const QString name = QString::asprintf(pattern, number);
            ASSERT_TRUE(StillImageWriter::write(folder->path(name), format, samples, w, h,
                                                StillImageWriter::picture(w, h, channels, number, bits))
                            .isEmpty())
                << name.toStdString();
        };
        // Numbering begins at 5, so tickets for this sequence have to bring a start number.
        for (int n = 5; n < 10; ++n) {
            write("rgb_%04d.dpx", n, Format::Dpx, Samples::Rgb48, width, height);
        }
        for (int n = 0; n < 3; ++n) {
            write("grey_%02d.tiff", n, Format::Tiff, Samples::Grey16, width, height);
            // The same sample format as the grey sequence but 10x10, so it differs from a 16x8
            // output in size alone.
            write("small_%d.tiff", n, Format::Tiff, Samples::Grey16, 10, 10);
        }
        for (int n = 0; n < 2; ++n) {
            write("colour_%d.png", n, Format::Png, Samples::Rgb24, width, height);
        }
        // A sequence whose sole file has number 1, leaving nothing at number 0.
        write("late_%d.png", 1, Format::Png, Samples::Rgb24, width, height);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    // Reader and fixture must share one pool, because read() takes the free frame from it and
    // later picks up the delivered frame there. Calling this again replaces the pool for both.
    void useOutput(const Dimensions& d)
    {
        pool = j2kenginetest::planePool("Still", d, 1);
        reader.outputPool = pool;
    }
    // A negative start number adds no section, which leaves the choice of the first file to the
    // reader. A start number of 0 would still be passed explicitly.
    Ticket ticket(const char* pattern, int frameNumber, int startNumber = -1) const
    {
        Ticket t;
        t.clipName = folder->bytes(QString::fromUtf8(pattern)).toStdString();
        t.frameNumber = frameNumber;
        if (startNumber >= 0) {
            auto section = std::make_shared<StillReaderTicketSection>();
            section->startNumber = startNumber;
            t.addSection(section);
        }
        return t;
    }
    // The read's error; on success the frame's host bytes and its ticket.
    QString read(Ticket t, QByteArray* bytes = nullptr, Ticket* delivered = nullptr)
    {
        auto frame = pool->getFreeFrame(-1);
        const ReadResult result = reader.read(t, frame);
        if (!result.error.isEmpty()) {
            EXPECT_FALSE(result.proceed);
            // After an error the frame is still held for writing. Finishing it here and then
            // taking and releasing it as a ready frame returns it to the pool, so the next read
            // finds a free one.
            frame->writeDone(true);
            pool->getReadyFrame()->readDone();
            return result.error;
        }
        EXPECT_TRUE(result.proceed);
        // There is no writeDone on this path: a successful read has already delivered the frame,
        // which is why it can be taken as ready straight away.
        auto ready = pool->getReadyFrame();
        // Bytes and ticket are copied out before readDone, because the frame may be written again
        // once it is released. This QByteArray constructor makes a deep copy.
        if (bytes) {
            *bytes = QByteArray(static_cast<const char*>(ready->hostData()), int(ready->byteSize()));
        }
        if (delivered) {
            *delivered = ready->ticket();
        }
        ready->readDone();
        return QString();
    }
    // Reinterprets the generated 16-bit values as bytes in host order, two per sample: a 16x8
    // picture with three channels has 384 values and gives 768 bytes.
    static QByteArray samples16(int w, int h, int channels, int seed)
    {
        const std::vector<uint16_t> values = StillImageWriter::picture(w, h, channels, seed, 16);
        return QByteArray(reinterpret_cast<const char*>(values.data()), int(values.size() * 2));
    }
    // The generator returns 16-bit elements even for 8-bit pictures, so each value is narrowed to
    // one byte; reinterpreting the vector as above would put a second byte beside every sample.
    static QByteArray samples8(int w, int h, int channels, int seed)
    {
        QByteArray bytes;
        for (uint16_t v : StillImageWriter::picture(w, h, channels, seed, 8)) {
            bytes.append(char(v));
        }
        return bytes;
    }
    static QString path(const char* name) { return folder->path(QString::fromUtf8(name)); }

    // Static because googletest builds a new fixture object for each test, while the files have to
    // last for the whole suite.
    static TempFolder* folder;
    std::shared_ptr<FramePool> pool;
    // New for each test, so no stream or conversion carries over from another one.
    StillReader reader;
};
TempFolder* Sequences::folder = nullptr;

// The extension must match in full and in case, and it must be the last one: "a.tif", "a.DPX" and
// "a.png.txt" are all refused.
TEST(StillReader, TakesDpxTiffAndPngByExactExtension)
{
    const struct
    {
        const char* path;
        bool taken;
    } rows[] = {{"a_%04d.dpx", true}, {"a.tiff", true}, {"a_%d.png", true},  {"a.DPX", false},
                {"a.tif", false},     {"a.jpg", false}, {"a.png.txt", false}};
    for (const auto& row : rows) {
        Ticket t;
        t.clipName = row.path;
        EXPECT_EQ(StillReader::canRead(t), row.taken) << row.path;
    }
    EXPECT_TRUE(dynamic_cast<StillReader*>(MediaReaderFactory::create(ClipSelector::StillKind).get()));
}

// A ticket's frame number is an index into the sequence: index 3 with start number 5 reads file 8.
// The order 3, 0, 4, 1 makes the reader go backwards as well as forwards, and the delivered ticket
// keeps the index, not the file number.
TEST_F(Sequences, ReadsTheFileOfStartNumberPlusFrameIndex)
{
    useOutput(dimensionsOf(Dimensions::Packed, 3, 16, 16));
    QByteArray bytes;
    Ticket delivered;
    for (int index : {3, 0, 4, 1}) {
        ASSERT_EQ(read(ticket("rgb_%04d.dpx", index, 5), &bytes, &delivered), QString()) << index;
        EXPECT_EQ(bytes, samples16(width, height, 3, 5 + index)) << "file " << 5 + index;
        EXPECT_EQ(delivered.frameNumber, index);
    }
    EXPECT_TRUE(reader.conversion) << "48 bits per pixel are not a 16-bit depth: RGB48LE is converted to";
    // The stream keeps the start number it was opened with.
    ASSERT_EQ(read(ticket("rgb_%04d.dpx", 0, 7), &bytes), QString());
    // Index 0 with start number 7 would be file 7 on a newly opened stream. The stream already
    // open for this pattern still counts from 5, so file 5 arrives.
    EXPECT_EQ(bytes, samples16(width, height, 3, 5));
}

// One 16-bit channel in the file and in the pool leaves nothing to convert, so the samples arrive
// byte for byte. Reading index 2 and then 0 also covers a step back without a conversion.
TEST_F(Sequences, CopiesGreySixteenBitPicturesWithoutConversion)
{
    useOutput(dimensionsOf(Dimensions::Planar, 1, 16, 16));
    QByteArray bytes;
    Ticket delivered;
    ASSERT_EQ(read(ticket("grey_%02d.tiff", 2), &bytes, &delivered), QString());
    EXPECT_EQ(bytes, samples16(width, height, 1, 2));
    EXPECT_FALSE(reader.conversion);
    ASSERT_EQ(read(ticket("grey_%02d.tiff", 0), &bytes), QString());
    EXPECT_EQ(bytes, samples16(width, height, 1, 0));
}

TEST_F(Sequences, RefusesAnUnconvertedPictureOfAnotherSize)
{
    useOutput(dimensionsOf(Dimensions::Planar, 1, 16, 16));
    EXPECT_EQ(read(ticket("small_%d.tiff", 0)),
              QStringLiteral("Still frame of 10x10 gray16le does not fit the 16x8 frame"));
    EXPECT_TRUE(reader.streams.begin()->second->pending.empty()) << "the failed frame is not waited for";
    // Prepared to copy grey pictures as they are, the reader refuses colour ones of the same size.
    EXPECT_EQ(read(ticket("grey_%02d.tiff", 0)), QString());
    // The message names the same size twice because here the pixel format is what does not fit.
    EXPECT_EQ(read(ticket("colour_%d.png", 0)),
              QStringLiteral("Still frame of 16x8 rgb24 does not fit the 16x8 frame"));
}

TEST_F(Sequences, ConvertsEightBitColourToPackedAndToPlanarYuv420)
{
    useOutput(dimensionsOf(Dimensions::Packed, 3, 8, 8));
    QByteArray bytes;
    ASSERT_EQ(read(ticket("colour_%d.png", 1), &bytes), QString());
    EXPECT_EQ(bytes, samples8(width, height, 3, 1));

    // The 4:2:0 planes: luma over the first plane, each chroma plane at the start of its own.
    StillReader yuv;
    // The fixture's pool now belongs to the second reader, which prepares its own conversion for
    // the new layout. The first reader is not used again in this test.
    pool = j2kenginetest::planePool("Yuv", dimensionsOf(Dimensions::PlanarYUV420, 3, 8, 8), 1);
    yuv.outputPool = pool;
    auto frame = pool->getFreeFrame(-1);
    // A known fill value shows afterwards which bytes the reader left alone.
    std::memset(frame->hostData(), 0xAB, frame->byteSize());
    Ticket t = ticket("colour_%d.png", 0);
    ASSERT_EQ(yuv.read(t, frame).error, QString());
    auto ready = pool->getReadyFrame();
    const auto* host = static_cast<const uint8_t*>(ready->hostData());
    const QByteArray rgb = samples8(width, height, 3, 0);
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(rgb.constData())};
    const int inStride[1] = {width * 3};
    std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(width * height), std::vector<uint8_t>(width * height / 4),
                                      std::vector<uint8_t>(width * height / 4)};
    uint8_t* out[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    const int outStride[3] = {width, width / 2, width / 2};
    // The expected planes come from libswscale directly, with bicubic scaling at unchanged size.
    // The comparison is exact, so a change of the reader's scaling flags can break it even when
    // the picture looks the same.
    SwsContext* reference = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                                           SWS_BICUBIC, nullptr, nullptr, nullptr);
    sws_scale(reference, in, inStride, 0, height, out, outStride);
    sws_freeContext(reference);
    // Each plane starts at a multiple of the full luma size, here 128 bytes. The first chroma
    // plane thus fills bytes 128 to 159, byte 160 must still hold the fill value, and the second
    // begins at 256.
    const size_t plane = size_t(width) * height;
    for (int p = 0; p < 3; ++p) {
        const std::vector<uint8_t> got(host + p * plane, host + p * plane + planes[p].size());
        EXPECT_EQ(got, planes[p]) << "plane " << p;
        if (p > 0) {
            EXPECT_EQ(host[p * plane + planes[p].size()], 0xAB) << "the rest of a chroma plane is not written";
        }
    }
    ready->readDone();
}

TEST_F(Sequences, CannotPrepareAThreeChannelPlanarPool)
{
    useOutput(dimensionsOf(Dimensions::Planar, 3, 16, 16));
    // The second round must give the same error, which shows that the failed preparation was not
    // mistaken for a finished one.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(read(ticket("rgb_%04d.dpx", 0, 5)), QStringLiteral("Could not allocate temp frame.")) << i;
        EXPECT_FALSE(reader.decodePicture) << "the next read prepares again";
    }
}

TEST_F(Sequences, RefusesFramesPastTheEndAndSequencesNotAtTheStartNumber)
{
    useOutput(dimensionsOf(Dimensions::Packed, 3, 8, 8));
    // The sequence has files 0 and 1, so index 2 is the first one past the end. Only the beginning
    // of the message is compared; the text after the colon is left open.
    EXPECT_TRUE(read(ticket("colour_%d.png", 2))
                    .startsWith(QStringLiteral("Failed to seek %1 to frame 2: ").arg(path("colour_%d.png"))));
    EXPECT_TRUE(reader.streams.begin()->second->pending.empty()) << "nothing is queued";
    // The only start number tried is 0, and this sequence starts at 1.
    EXPECT_TRUE(read(ticket("late_%d.png", 0))
                    .startsWith(QStringLiteral("Failed to open input %1: ").arg(path("late_%d.png"))));
    // The same reader opens the same pattern once the start number is right, so the failed attempt
    // left no stream behind that would block it.
    EXPECT_EQ(read(ticket("late_%d.png", 0, 1)), QString());
}

// Files that are no whole image, each read by a reader of its own into a pool it converts into: the
// read fails with its text and delivers nothing, and the reader still drains.
TEST_F(Sequences, DamagedImagesFailTheirReadWithAnErrorText)
{
    const struct
    {
        const char* what;
        const char* pattern;
        QByteArray bytes;
        Dimensions output;
        const char* error;
    } cases[] = {
        {"an empty TIFF file", "empty_%d.tiff", QByteArray(), dimensionsOf(Dimensions::PlanarYUV, 3, 16, 16),
         "Could not initialize the conversion context"},
        {"a PNG cut inside its header chunk", "cut_%d.png",
         QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000100000d62618c9"),
         dimensionsOf(Dimensions::Packed, 3, 8, 8), "Could not initialize the conversion context"},
    };
    for (const auto& c : cases) {
        // The sequence's one file, number 0.
        QFile file(folder->path(QString::fromUtf8(c.pattern).replace(QStringLiteral("%d"), QStringLiteral("0"))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << c.what;
        file.write(c.bytes);
        file.close();
        useOutput(c.output);
        // A new reader for each case, so that the stream and error of one damaged file cannot
        // influence the next.
        StillReader damaged;
        damaged.outputPool = pool;
        // Reading twice checks that the first failure does not change the outcome of the second.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto frame = pool->getFreeFrame(-1);
            Ticket t = ticket(c.pattern, 0);
            const ReadResult result = damaged.read(t, frame);
            EXPECT_EQ(result.error, QString::fromUtf8(c.error)) << c.what << ", read " << attempt;
            EXPECT_FALSE(result.proceed) << c.what;
            // The failed read leaves the frame with the caller, so it is passed through the pool
            // by hand to be free for the next attempt.
            frame->writeDone(true);
            pool->getReadyFrame()->readDone();
        }
        // Draining must complete for a stream that never gave a picture too.
        damaged.finish();
        for (const auto& entry : damaged.streams) {
            EXPECT_EQ(entry.second->state, StillReader::Stream::Drained) << c.what;
        }
    }
}

TEST_F(Sequences, StampsTheTimecodeAndChecksTheTicketsMetadata)
{
    useOutput(dimensionsOf(Dimensions::Planar, 1, 16, 16));
    Ticket delivered;
    Ticket t = ticket("grey_%02d.tiff", 1);
    ASSERT_EQ(read(t, nullptr, &delivered), QString());
    EXPECT_EQ(delivered.timecode, (std::array<uint8_t, 4>{{0, 0, 0, 1}}));
    Reader::setTimecode(t, 45, reader.frameRate);
    // The last two elements are seconds and frames: 45 frames become 1 second and 15 frames, so
    // the reader's rate counts 30 frames to the second.
    EXPECT_EQ(t.timecode, (std::array<uint8_t, 4>{{0, 0, 1, 15}}));
    Ticket withoutMetadata = ticket("grey_%02d.tiff", 0);
    // The same kind of file reads without error above. Adding this section makes image metadata a
    // requirement, which the TIFF cannot meet.
    withoutMetadata.addSection(std::make_shared<SdiMetadataTicketSection>());
    EXPECT_EQ(read(withoutMetadata), QStringLiteral("No image metadata"));
}

TEST_F(Sequences, FinishDrainsEveryStream)
{
    useOutput(dimensionsOf(Dimensions::Planar, 1, 16, 16));
    ASSERT_EQ(read(ticket("grey_%02d.tiff", 0)), QString());
    // This read fails on the 10x10 size, but its stream has been opened, so the drain has two
    // streams to deal with, one of them after an error.
    ASSERT_EQ(read(ticket("small_%d.tiff", 0)).isEmpty(), false);
    reader.finish();
    for (const auto& entry : reader.streams) {
        EXPECT_EQ(entry.second->state, StillReader::Stream::Drained) << entry.first.constData();
    }
    // After the drain a read queues its request but reads no packet.
    auto frame = pool->getFreeFrame(-1);
    Ticket t = ticket("grey_%02d.tiff", 1);
    // Calls the reader directly, because the read helper would go on to take a ready frame after a
    // result without error, and none is delivered here.
    EXPECT_EQ(reader.read(t, frame).error, QString());
    EXPECT_EQ(reader.streams.begin()->second->pending.size(), 1u);
}

// Counts matching names, not a gapless run: 1, 2 and 100 give three, while the other prefix and
// the other extension are left out. A name without a placeholder counts as its own single file.
// The files are empty, so their content plays no part.
TEST(StillReaderBase, CountsTheFilesOfAPattern)
{
    TempFolder folder;
    for (const char* name : {"a_0001.dpx", "a_0002.dpx", "a_0100.dpx", "b_0001.dpx", "a_0003.png"}) {
        QFile file(folder.path(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(StillReaderBase::frameCount(folder.bytes("a_%04d.dpx")), 3);
    EXPECT_EQ(StillReaderBase::frameCount(folder.bytes("a_0001.dpx")), 1);
}

} // namespace
