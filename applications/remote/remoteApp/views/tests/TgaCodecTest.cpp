// The notice picture's TGA decoder and writer, against files built packet by packet here and
// against FFmpeg's TGA decoder reading the same bytes.
#include "TgaDecoder.h"
#include "TgaWriter.h"

#include <QFile>
#include <QVector>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

// The notice is compiled into the program's library; nothing loads it before this call.
static void loadNoticeResource()
{
    // Q_INIT_RESOURCE does not work inside a namespace, so this function stands outside the
    // unnamed one that holds everything else.
    Q_INIT_RESOURCE(hsw_notice);
}

namespace {

// One packet of a hand-made file: a run of one colour, or literal colours.
struct Packet
{
    bool run;
    int count;
    QVector<QRgb> colours; // one for a run, count for literal pixels
};

Packet runOf(int count, QRgb colour)
{
    return {true, count, {colour}};
}

Packet literal(QVector<QRgb> colours)
{
    const int count = colours.size();
    return {false, count, std::move(colours)};
}

struct HandMade
{
    QByteArray bytes;
    // The picture the file holds, top row first.
    QImage expected;
};

void put16(QByteArray& out, int v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void putPixel(QByteArray& out, QRgb c, int depth)
{
    // The file keeps a pixel as blue, green, red and then alpha; at depth 3 the alpha is dropped,
    // and build makes the expected pixel opaque to match.
    out.append(char(qBlue(c)));
    out.append(char(qGreen(c)));
    out.append(char(qRed(c)));
    if (depth == 4) {
        out.append(char(qAlpha(c)));
    }
}

// A file of width x height whose pixels, in file order, are what the packets give (raw pictures
// store the same pixels without packet bytes).
HandMade build(int width, int height, int bits, bool runLength, bool topDown, const QVector<Packet>& packets)
{
    // Eighteen header bytes and three id bytes come before the pixel data, so the first packet or
    // raw pixel sits at offset 21. The damage cases below rely on that offset.
    const int depth = bits / 8;
    HandMade made;
    QByteArray& out = made.bytes;
    out.append(char(3)); // an image id, to be skipped
    out.append(char(0));
    out.append(char(runLength ? 10 : 2));
    out.append(5, char(0));
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    out.append(char(bits));
    // The low four bits give the number of alpha bits, and 0x20 says that the first stored row is
    // the top one; without it rows run from the bottom up.
    out.append(char((bits == 32 ? 8 : 0) | (topDown ? 0x20 : 0)));
    out.append("id!", 3);
    QVector<QRgb> fileOrder;
    for (const Packet& p : packets) {
        if (runLength) {
            // The top bit marks a run and the low seven bits hold the count less one, so a packet
            // covers 1 to 128 pixels: a run of 128 gives 0xFF, a literal packet of 4 gives 0x03.
            out.append(char((p.run ? 0x80 : 0) | (p.count - 1)));
        }
        for (int i = 0; i < p.count; ++i) {
            const QRgb c = p.run ? p.colours[0] : p.colours[i];
            const QRgb stored = depth == 4 ? c : (c | 0xFF000000u);
            fileOrder.append(stored);
            // In a run-length file a run writes its colour once, for i == 0, however long it is; a
            // raw file needs the bytes of each pixel, even where the packet is a run.
            if (!runLength || !p.run || i == 0) {
                putPixel(out, c, depth);
            }
        }
    }
    made.expected = QImage(width, height, QImage::Format_RGBA8888);
    for (int n = 0; n < fileOrder.size() && n < width * height; ++n) {
        const int row = n / width;
        // Bottom-up files are flipped here: with a height of 3, file row 0 lands on y = 2 and file
        // row 2 on y = 0.
        const int y = topDown ? row : height - 1 - row;
        made.expected.setPixelColor(n % width, y, QColor::fromRgba(fileOrder[n]));
    }
    return made;
}

QRgb colour(int i)
{
    // The factors are odd, so each channel takes 256 different values before it repeats, which
    // makes swapped channels and misplaced pixels visible. colour(0) is (0, 11, 200, 30) and
    // colour(1) is (53, 108, 229, 101).
    return qRgba((i * 53) & 0xFF, (i * 97 + 11) & 0xFF, (i * 29 + 200) & 0xFF, (i * 71 + 30) & 0xFF);
}

QVector<QRgb> colours(int first, int count)
{
    QVector<QRgb> list;
    for (int i = 0; i < count; ++i) {
        list.append(colour(first + i));
    }
    return list;
}

// FFmpeg's reading of the same bytes, top row first, as RGBA8888.
QImage ffmpegDecode(const QByteArray& file)
{
    // The failures handled here give a null image, so that a comparison with a decoded picture
    // fails instead of being passed over.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_TARGA);
    if (!codec) {
        return QImage();
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    QImage image;
    // av_new_packet allocates the padding that FFmpeg's readers may touch past the end of the
    // data; a QByteArray gives no such promise, hence the copy.
    if (avcodec_open2(context, codec, nullptr) == 0 && av_new_packet(packet, file.size()) == 0) {
        memcpy(packet->data, file.constData(), size_t(file.size()));
        if (avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, frame) == 0) {
            const auto format = AVPixelFormat(frame->format);
            const int depth = format == AV_PIX_FMT_BGRA ? 4 : format == AV_PIX_FMT_BGR24 ? 3 : 0;
            if (depth) {
                image = QImage(frame->width, frame->height, QImage::Format_RGBA8888);
                for (int y = 0; y < frame->height; ++y) {
                    const uint8_t* in = frame->data[0] + qint64(y) * frame->linesize[0];
                    uchar* out = image.scanLine(y);
                    for (int x = 0; x < frame->width; ++x, in += depth, out += 4) {
                        out[0] = in[2];
                        out[1] = in[1];
                        out[2] = in[0];
                        out[3] = depth == 4 ? in[3] : 0xFF;
                    }
                }
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return image;
}

// The packets' counts must add up to width * height, or pixels of the expected picture stay unset.
// The name ends up in the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct FileCase
{
    const char* name;
    int width;
    int height;
    int bits;
    bool runLength;
    bool topDown;
    QVector<Packet> packets;
};

class TgaFile : public ::testing::TestWithParam<FileCase>
{
};

// A misreading of the format shared by build and the decoder would pass the first comparison and
// be caught by the one with FFmpeg. The error is asserted before the pictures are compared, so a
// refused file reports its reason.
TEST_P(TgaFile, DecodesAsBuiltAndAsFFmpegReadsIt)
{
    const FileCase& c = GetParam();
    const HandMade made = build(c.width, c.height, c.bits, c.runLength, c.topDown, c.packets);
    const TgaDecoder::Result ours = TgaDecoder::decode(made.bytes, QSize(c.width, c.height));
    ASSERT_TRUE(ours.error.isEmpty()) << ours.error.toStdString();
    EXPECT_EQ(ours.image, made.expected);
    const QImage theirs = ffmpegDecode(made.bytes);
    ASSERT_FALSE(theirs.isNull()) << "FFmpeg did not decode the file";
    EXPECT_EQ(ours.image, theirs);
}

// RunsAndLiteralsWithinRows fills its rows of 6 as 4 + 2, 1 + 5 and 6, so no packet crosses a row
// end. In PacketsAcrossRows the long run covers pixels 2 to 12 and the second literal packet 13 to
// 16, in rows of 5.
INSTANTIATE_TEST_SUITE_P(
    Packets, TgaFile,
    ::testing::Values(
        FileCase{"RawBottomUp32", 5, 3, 32, false, false, {literal(colours(0, 15))}},
        FileCase{"RawTopDown24", 4, 3, 24, false, true, {literal(colours(3, 12))}},
        FileCase{"RunsAndLiteralsWithinRows",
                 6,
                 3,
                 32,
                 true,
                 false,
                 {runOf(4, colour(1)), literal(colours(10, 2)), literal(colours(20, 1)), runOf(5, colour(2)),
                  runOf(6, colour(3))}},
        // A run from the middle of the first row to the middle of the third, and a literal packet
        // over the end of the third row.
        FileCase{"PacketsAcrossRows",
                 5,
                 4,
                 32,
                 true,
                 false,
                 {literal(colours(0, 2)), runOf(11, colour(40)), literal(colours(50, 4)), runOf(3, colour(41))}},
        FileCase{"WholePictureInOneRunTopDown", 8, 16, 32, true, true, {runOf(128, colour(7))}},
        FileCase{"FullLengthPackets24", 16, 16, 24, true, false, {literal(colours(0, 128)), runOf(128, colour(9))}}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

struct BadCase
{
    const char* name;
    QByteArray bytes;
    QSize expected;
};

class TgaBadFile : public ::testing::TestWithParam<BadCase>
{
};

TEST_P(TgaBadFile, GivesAnErrorAndNoPicture)
{
    const BadCase& c = GetParam();
    const TgaDecoder::Result result = TgaDecoder::decode(c.bytes, c.expected);
    EXPECT_TRUE(result.image.isNull());
    EXPECT_FALSE(result.error.isEmpty());
}

QByteArray truncated(const QByteArray& bytes, int drop)
{
    return bytes.left(bytes.size() - drop);
}

QByteArray withByte(QByteArray bytes, int at, char value)
{
    bytes[at] = value;
    return bytes;
}

// 59 bytes: header and id take 0 to 20, the run packet 21 to 25 (one count byte and one pixel),
// and the literal packet 26 to 58 (one count byte and eight pixels).
const HandMade FourByFour = build(4, 4, 32, true, false, {runOf(8, colour(1)), literal(colours(2, 8))});
const HandMade RawFourByFour = build(4, 4, 32, false, false, {literal(colours(2, 16))});

// Cutting to 19 bytes leaves one of the three id bytes. Dropping 5 leaves three of the four bytes
// of the seventh literal pixel; dropping 33 removes the whole literal packet, so 8 of 16 pixels
// remain. In the last case the 0x80 bytes read as seven one-pixel runs, each a count byte and four
// colour bytes.
INSTANTIATE_TEST_SUITE_P(
    Damage, TgaBadFile,
    ::testing::Values(BadCase{"Empty", QByteArray(), QSize(4, 4)},
                      BadCase{"ShortHeader", FourByFour.bytes.left(10), QSize(4, 4)},
                      BadCase{"IdPastTheEnd", FourByFour.bytes.left(19), QSize(4, 4)},
                      BadCase{"EndsInsideALiteralPacket", truncated(FourByFour.bytes, 5), QSize(4, 4)},
                      BadCase{"EndsBeforeTheLastPacket", truncated(FourByFour.bytes, 33), QSize(4, 4)},
                      BadCase{"RawEndsEarly", truncated(RawFourByFour.bytes, 1), QSize(4, 4)},
                      // The first run claims 128 pixels of a 16-pixel picture.
                      BadCase{"RunPastThePicture", withByte(FourByFour.bytes, 21, char(0xFF)), QSize(4, 4)},
                      BadCase{"OtherSizeThanExpected", FourByFour.bytes, QSize(1024, 512)},
                      BadCase{"ColourMappedType", withByte(FourByFour.bytes, 2, 9), QSize(4, 4)},
                      BadCase{"SixteenBits", withByte(FourByFour.bytes, 16, 16), QSize(4, 4)},
                      // Found by the fuzzer: a caller that expects no pixels got a null picture and
                      // no error, after rows were copied into the null picture's scan lines.
                      BadCase{"NoPixels", build(0, 4, 32, true, false, {}).bytes, QSize(0, 4)},
                      // A 1024 x 512 run-length picture in 40 bytes of packets: refused before
                      // two megabytes are set aside for its pixels.
                      BadCase{"PacketsCannotHoldThePicture",
                              build(1024, 512, 32, true, false, {runOf(128, colour(1))}).bytes + QByteArray(35, '\x80'),
                              QSize(1024, 512)}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// Rows with long runs, short runs, single pixels and an alpha ramp.
QImage notice(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // At width 300, x below 100 gives band 0, x from 100 to 149 gives x / 2, shared by
            // pairs of neighbours, and from x = 150 each column has a value of its own.
            const int band = x < width / 3 ? 0 : x < width / 2 ? (x / 2) : x;
            image.setPixel(x, y, qRgba(band & 0xFF, y * 7 & 0xFF, (band + y) & 0xFF, (x * 255 / width) | 1));
        }
    }
    return image;
}

TEST(TgaWriter, WritesARunLengthPictureThatBothDecodersReadBack)
{
    const QImage picture = notice(300, 20);
    const QByteArray file = TgaWriter::writeRunLength(picture);
    ASSERT_GT(file.size(), 18 + 26);
    EXPECT_EQ(file[0], 0) << "no image id";
    EXPECT_EQ(file[1], 0) << "no colour map";
    EXPECT_EQ(file[2], 10) << "run-length true colour";
    // The casts stop a byte of 0x80 or more from turning negative where char is signed. 300 is
    // stored as 0x2C, 0x01: 44 + 256.
    EXPECT_EQ(quint8(file[12]) | (quint8(file[13]) << 8), 300);
    EXPECT_EQ(quint8(file[14]) | (quint8(file[15]) << 8), 20);
    EXPECT_EQ(file[16], 32);
    EXPECT_EQ(file[17], 0x08) << "eight alpha bits, rows from the bottom up";
    EXPECT_EQ(file.right(26), QByteArray(8, 0) + QByteArray("TRUEVISION-XFILE.", 17) + QByteArray(1, 0));
    EXPECT_LT(file.size(), 18 + 300 * 20 * 4) << "the runs shrink the picture";

    // QImage equality also compares formats, so the ARGB32 source is converted to the RGBA8888 of
    // the decoded pictures first.
    const QImage expected = picture.convertToFormat(QImage::Format_RGBA8888);
    const TgaDecoder::Result ours = TgaDecoder::decode(file, picture.size());
    ASSERT_TRUE(ours.error.isEmpty()) << ours.error.toStdString();
    EXPECT_EQ(ours.image, expected);
    EXPECT_EQ(ffmpegDecode(file), expected);
}

TEST(TgaWriter, TheProgramsNoticeIsA1024By512PictureWithAlphaThatBothDecodersRead)
{
    loadNoticeResource();
    QFile file(QStringLiteral(":/views/hsw_notice.tga"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 18 + 26);
    EXPECT_EQ(bytes[2], 10);
    EXPECT_EQ(bytes[16], 32);
    EXPECT_EQ(bytes[17], 0x08);
    // The length of 18 takes in the literal's closing zero, which ends the footer.
    EXPECT_TRUE(bytes.endsWith(QByteArray("TRUEVISION-XFILE.", 18)));
    const TgaDecoder::Result ours = TgaDecoder::decode(bytes, QSize(1024, 512));
    ASSERT_TRUE(ours.error.isEmpty()) << ours.error.toStdString();
    EXPECT_EQ(ours.image, ffmpegDecode(bytes));
    EXPECT_EQ(qAlpha(ours.image.pixel(0, 0)), 0) << "outside the rounded panel";
    EXPECT_GT(qAlpha(ours.image.pixel(512, 256)), 200) << "the panel";
}

} // namespace
