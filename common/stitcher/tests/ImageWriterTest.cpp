#include "ImageWriter.h"
#include "MessageCapture.h"
#include "StillImageDecoder.h"
#include "StitcherException.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace {

// A 7 x 3 image of B, G, R, A floats: row 0 holds the range's edges and values beyond it, the
// other rows a ramp, so that every channel differs from its neighbours.
std::vector<float> testPixels(int width, int height)
{
    const float edges[][4] = {
        {0.0f, 0.0f, 1.0f, 1.0f},
        {0.5f, 0.25f, 0.75f, 0.5f},
        {1.5f, -0.25f, 2.0f, 1.0f},
        {0.1f, 0.2f, 0.3f, 0.4f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f, 0.0f},
        {1.0f, 1.0f, 1.0f, 1.0f},
        {0.001f, 0.999f, 0.0005f, 0.9999f},
    };
    std::vector<float> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            for (int c = 0; c < 4; ++c) {
                p[c] = y == 0 ? edges[x % 7][c] : std::fmod(0.07f * (x + 1) + 0.19f * y + 0.23f * c, 1.0f);
            }
        }
    }
    return pixels;
}

struct FormatRow
{
    const char* suffix;
    bool alpha;
    AVCodecID codec;
    int depth;
};

// Stable, readable test names.
void PrintTo(const FormatRow& row, std::ostream* os)
{
    *os << row.suffix << (row.alpha ? "_rgba" : "_rgb");
}

class ImageWriterFormats : public testing::TestWithParam<FormatRow>
{
protected:
    QTemporaryDir dir;
};

} // namespace

// What FFmpeg reads back: the format, the depth, and each sample from floats 2, 1, 0 (and 3),
// clamped; DPX within one step of its 10-bit scale.
TEST_P(ImageWriterFormats, FfmpegReadsBackTheClampedSamplesInFileOrder)
{
    const FormatRow row = GetParam();
    const int width = 7;
    const int height = 3;
    const std::vector<float> pixels = testPixels(width, height);
    const QString path = dir.filePath(QStringLiteral("still.") + row.suffix);
    {
        ImageWriter writer;
        writer.open(path, width, height, row.alpha);
        EXPECT_TRUE(writer.write(pixels.data()));
    }
    const DecodedStill still = decodeStill(path);
    ASSERT_TRUE(still.error.empty()) << still.error;
    EXPECT_EQ(still.codec, row.codec);
    EXPECT_EQ(still.width, width);
    EXPECT_EQ(still.height, height);
    EXPECT_EQ(still.components, row.alpha ? 4 : 3);
    EXPECT_EQ(still.depth, row.depth);
    const int channelOfSample[4] = {2, 1, 0, 3};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < still.components; ++c) {
                const float value = pixels[(static_cast<size_t>(y) * width + x) * 4 + channelOfSample[c]];
                const int expected16 = ImageWriter::sampleValue(value);
                const int got = still.at(x, y, c);
                if (row.depth == 16) {
                    EXPECT_EQ(got, expected16) << x << "," << y << " sample " << c << " of " << value;
                } else {
                    const double expected = expected16 / 65535.0 * still.maximum();
                    EXPECT_LE(std::abs(got - expected), 1.0) << x << "," << y << " sample " << c << " of " << value;
                }
            }
        }
    }
}

// FFmpeg's DPX encoder takes the 10-bit depth only for three components: with alpha it writes
// 16-bit components.
INSTANTIATE_TEST_SUITE_P(
    PngTiffDpx, ImageWriterFormats,
    testing::Values(FormatRow{"png", false, AV_CODEC_ID_PNG, 16}, FormatRow{"png", true, AV_CODEC_ID_PNG, 16},
                    FormatRow{"tiff", false, AV_CODEC_ID_TIFF, 16}, FormatRow{"tiff", true, AV_CODEC_ID_TIFF, 16},
                    FormatRow{"dpx", false, AV_CODEC_ID_DPX, 10}, FormatRow{"dpx", true, AV_CODEC_ID_DPX, 16}));

// Values worked out by hand, independent of the writer's own conversion.
TEST(ImageWriter, ScalesClampsAndOrdersSamplesAsStated)
{
    EXPECT_EQ(ImageWriter::sampleValue(1.0f), 65535);
    EXPECT_EQ(ImageWriter::sampleValue(0.5f), 32767);
    EXPECT_EQ(ImageWriter::sampleValue(0.0f), 0);
    // Beyond the range the samples clamp instead of wrapping in 16 bits (1.5 would be 32766).
    EXPECT_EQ(ImageWriter::sampleValue(1.5f), 65535);
    EXPECT_EQ(ImageWriter::sampleValue(-0.25f), 0);
    EXPECT_EQ(ImageWriter::sampleValue(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(ImageWriter::sampleValue(std::numeric_limits<float>::infinity()), 65535);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blue-last.png"));
    const float pixel[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    {
        ImageWriter writer;
        writer.open(path, 1, 1, false);
        writer.write(pixel);
    }
    const DecodedStill still = decodeStill(path);
    ASSERT_TRUE(still.error.empty()) << still.error;
    EXPECT_EQ(still.at(0, 0, 0), 65535);
    EXPECT_EQ(still.at(0, 0, 1), 0);
    EXPECT_EQ(still.at(0, 0, 2), 0);
}

// Qt's own PNG reader sees the same 16-bit samples.
TEST(ImageWriter, QImageReadsThePngSamples)
{
    QTemporaryDir dir;
    const int width = 7;
    const int height = 3;
    const std::vector<float> pixels = testPixels(width, height);
    for (bool alpha : {false, true}) {
        const QString path = dir.filePath(alpha ? QStringLiteral("rgba.png") : QStringLiteral("rgb.png"));
        {
            ImageWriter writer;
            writer.open(path, width, height, alpha);
            writer.write(pixels.data());
        }
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << alpha;
        EXPECT_EQ(image.depth(), 64) << alpha;
        EXPECT_EQ(image.hasAlphaChannel(), alpha);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float* f = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                // Unpremultiplied, as the file holds it.
                const QRgba64 got = image.pixelColor(x, y).rgba64();
                EXPECT_EQ(got.red(), ImageWriter::sampleValue(f[2])) << x << "," << y;
                EXPECT_EQ(got.green(), ImageWriter::sampleValue(f[1])) << x << "," << y;
                EXPECT_EQ(got.blue(), ImageWriter::sampleValue(f[0])) << x << "," << y;
                EXPECT_EQ(got.alpha(), alpha ? ImageWriter::sampleValue(f[3]) : 65535) << x << "," << y;
            }
        }
    }
}

TEST(ImageWriter, ReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("again.tiff"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();
    const float pixel[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    {
        ImageWriter writer;
        writer.open(path, 1, 1, false);
        writer.write(pixel);
    }
    const DecodedStill still = decodeStill(path);
    ASSERT_TRUE(still.error.empty()) << still.error;
    EXPECT_EQ(still.at(0, 0, 0), ImageWriter::sampleValue(0.75f));
    EXPECT_LT(QFile(path).size(), 100000);
}

// FFmpeg's image muxer would read "%d" as a frame-number pattern and write "still1.png".
TEST(ImageWriter, WritesUnderTheExactNameEvenWithAPercentSign)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("still%d.png"));
    const float pixel[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    {
        ImageWriter writer;
        writer.open(path, 1, 1, false);
        writer.write(pixel);
    }
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("still1.png"))));
}

// Every failure is code 6 with its message; the writer is destroyed cleanly whatever it holds.
TEST(ImageWriter, FailuresRaiseCodeSixWithTheirMessage)
{
    QTemporaryDir dir;
    struct Case
    {
        QString name;
        bool write;
        const char* message;
    };
    const Case cases[] = {
        // The container exists for these (FFmpeg matches suffixes in any case), the encoder not.
        {dir.filePath(QStringLiteral("short.tif")), false, "\"Unknown file type\""},
        {dir.filePath(QStringLiteral("capital.PNG")), false, "\"Unknown file type\""},
        {dir.filePath(QStringLiteral("still.nosuchformat")), false, "\"Failed to create output container\""},
        {dir.filePath(QStringLiteral("missing/folder/still.png")), true, "\"Image write to disk failed!\""},
    };
    const float pixel[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (const Case& c : cases) {
        MessageCapture capture;
        try {
            ImageWriter writer;
            writer.open(c.name, 1, 1, false);
            ASSERT_TRUE(c.write) << c.message << " was not raised by open";
            writer.write(pixel);
            ADD_FAILURE() << c.message << " was not raised";
        } catch (const StitcherException& e) {
            EXPECT_EQ(e.code, 6) << c.message;
        }
        EXPECT_TRUE(capture.contains(c.message)) << capture.lines().join('\n').toStdString();
        EXPECT_FALSE(QFile::exists(c.name)) << c.message;
    }
    // A writer that never opened, and one whose write was never called, destroy quietly.
    {
        ImageWriter unused;
    }
    {
        ImageWriter openedOnly;
        openedOnly.open(dir.filePath(QStringLiteral("unwritten.png")), 2, 2, true);
    }
}
