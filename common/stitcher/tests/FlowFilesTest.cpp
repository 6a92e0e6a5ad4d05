/*
 * Checks how flow fields are stored on disk and read back, in the plain layout and in the
 * qCompress form. A known ramp is saved with saveFlowBuffer into the fixture's temporary
 * directory, and the resulting bytes are compared directly or handed to a Python script. The way
 * back goes through createFlowBuffer, which is fed files written by that script and then
 * deliberately damaged ones. Saving multiplies by the normalisation and reading divides by it, so
 * one test uses 2 and another 0.5 to tell the two directions apart.
 */
#include "FlowFiles.h"

#include "MessageCapture.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Buffers here come from calloc or createFlowBuffer and are released with free; the default
// deleter of unique_ptr would call delete on them instead.
struct FreeDeleter
{
    void operator()(float* p) const { std::free(p); }
};
using FlowBuffer = std::unique_ptr<float, FreeDeleter>;

// Pairs are interleaved row by row, so pixel (x, y) starts at 2 * (y * width + x). Pixel (3, 2)
// holds 3 + 0.5 = 3.5 and -1.5. The small multiples of 1/4 are exact in float, which allows
// comparisons without a tolerance.
FlowBuffer rampFlow(size_t width, size_t height)
{
    auto* buffer = static_cast<float*>(std::calloc(width * height * 2, sizeof(float)));
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            buffer[2 * (y * width + x)] = static_cast<float>(x) + 0.25f * static_cast<float>(y);
            buffer[2 * (y * width + x) + 1] = -0.5f * static_cast<float>(x);
        }
    }
    return FlowBuffer(buffer);
}

// A file that cannot be opened yields an empty array, so it shows up as a size mismatch in the
// caller.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT_TRUE leaves only this helper, not the calling test. The QFile destructor closes
// the file, so its bytes are written out before the caller reads it.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Failure comes back as text starting with "failed: " plus the script's error output, so a
// caller's ordinary comparison fails and prints the cause. The script gets 60 seconds.
QString runScript(const QStringList& arguments)
{
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral(IXA_FLO_SCRIPT)} + arguments);
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        return QStringLiteral("failed: ") + QString::fromUtf8(python.readAllStandardError());
    }
    return QString::fromUtf8(python.readAllStandardOutput());
}

class FlowFilesTest : public testing::Test
{
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // googletest builds a new fixture for each test, so file names reused between tests do not
    // collide.
    QTemporaryDir dir;
};

} // namespace

// The plain form byte by byte: tag, width, height, then the scaled pairs, little-endian.
TEST_F(FlowFilesTest, PlainFileHoldsTheMiddleburyHeaderAndScaledPairs)
{
    FlowBuffer flow = rampFlow(3, 2);
    saveFlowBuffer(path("0_1.tmp"), flow.get(), 2.0f, 3, 2, false, false, false);
    const QByteArray bytes = readAll(path("0_1.tmp"));
    // 12 header bytes plus 6 pixels of two 4-byte floats make 60 bytes.
    ASSERT_EQ(bytes.size(), 12 + 3 * 2 * 8);
    EXPECT_EQ(bytes.left(4), QByteArray("PIEH"));
    const unsigned char size[8] = {3, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.constData() + 4, size, 8), 0);
    // The last pair is pixel (2, 1), whose ramp values 2.25 and -1 become 4.5 and -2 after scaling
    // by 2. Copying avoids reading floats through a possibly unaligned pointer.
    float last[2];
    std::memcpy(last, bytes.constData() + bytes.size() - 8, 8);
    EXPECT_EQ(last[0], 2.0f * (2.0f + 0.25f));
    EXPECT_EQ(last[1], 2.0f * -1.0f);
    // The compressed form is qCompress of the same bytes.
    saveFlowBuffer(path("c.tmp"), flow.get(), 2.0f, 3, 2, false, false, true);
    EXPECT_EQ(qUncompress(readAll(path("c.tmp"))), bytes);
}

// Both forms against a reader and a writer of their own (Python, standard library only).
TEST_F(FlowFilesTest, BothFormsAgreeWithAnIndependentReaderAndWriter)
{
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        const QString form = compressed ? QStringLiteral("compressed") : QStringLiteral("plain");
        FlowBuffer flow = rampFlow(5, 4);
        saveFlowBuffer(path("ours.tmp"), flow.get(), 1.0f, 5, 4, false, false, compressed);
        const QStringList lines = runScript({QStringLiteral("read"), path("ours.tmp"), form}).split('\n');
        // One size line and 20 pixel lines are needed; split adds an empty entry after a trailing
        // newline, hence "at least".
        ASSERT_GE(lines.size(), 21) << lines.join('\n').toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("5 4"));
        EXPECT_EQ(lines[1 + 2 * 5 + 3], QStringLiteral("%1 %2").arg(3.5, 0, 'f', 6).arg(-1.5, 0, 'f', 6));

        ASSERT_EQ(
            runScript({QStringLiteral("write"), path("theirs.tmp"), form, QStringLiteral("7"), QStringLiteral("3")}),
            QString());
        size_t width = 0;
        size_t height = 0;
        FlowBuffer read(
            createFlowBuffer(QStringLiteral("file://") + path("theirs.tmp"), 0.5f, &width, &height, false, compressed));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(width, 7u);
        EXPECT_EQ(height, 3u);
        // Values are divided by the normalisation.
        EXPECT_EQ(read.get()[2 * (2 * 7 + 6)], (6.0f + 0.5f) / 0.5f);
        // Pixel (6, 2) is the last of the 7 x 3 image. The script stores 6.5 and -3 there, and
        // dividing by 0.5 gives 13 and -6.
        EXPECT_EQ(read.get()[2 * (2 * 7 + 6) + 1], -3.0f / 0.5f);
        // The other form does not read it.
        EXPECT_EQ(FlowBuffer(createFlowBuffer(path("theirs.tmp"), 1.0f, &width, &height, false, !compressed)), nullptr);
    }
}

TEST_F(FlowFilesTest, HostileFilesReadAsMissingAndLeaveTheSizeAlone)
{
    FlowBuffer flow = rampFlow(4, 4);
    saveFlowBuffer(path("good.tmp"), flow.get(), 1.0f, 4, 4, false, false, false);
    const QByteArray good = readAll(path("good.tmp"));
    // Overwrites width and height at byte offsets 4 and 8 of a copy, leaving the 16 pixels of data
    // as they were. A claimed 4 x 5 would need 172 bytes, but the file has 140.
    auto withSize = [&](qint32 w, qint32 h) {
        QByteArray b = good;
        std::memcpy(b.data() + 4, &w, 4);
        std::memcpy(b.data() + 8, &h, 4);
        return b;
    };
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool compressed;
    };
    // qCompress puts the uncompressed length in front of the zlib stream as four big-endian bytes.
    // Changing the first to 0x7f claims nearly 2 GiB for 140 bytes of content.
    QByteArray hugeLength = qCompress(good, 1);
    hugeLength[0] = char(0x7f);
    // 96 MiB, within the limit, but more than a stream of this size inflates to: refused before
    // qUncompress sets the 96 MiB aside.
    QByteArray inflatedLength = qCompress(good, 1);
    inflatedLength[0] = char(0x06);
    const Case cases[] = {
        {"width 0", withSize(0, 4), false},
        {"width -1", withSize(-1, 4), false},
        {"width 2^31 - 1", withSize(0x7fffffff, 4), false},
        {"height 2^31 - 1", withSize(4, 0x7fffffff), false},
        {"larger than its data", withSize(4, 5), false},
        {"short data", good.left(good.size() - 4), false},
        {"header only", good.left(10), false},
        {"empty", QByteArray(), false},
        {"cut zlib", qCompress(good, 1).left(30), true},
        {"length beyond the limit", hugeLength, true},
        {"length beyond what the stream inflates to", inflatedLength, true},
        {"compressed hostile size", qCompress(withSize(-1, 4), 1), true},
        {"three bytes", QByteArray("abc"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path("bad.tmp"), c.bytes);
        // 11 and 12 occur in none of the cases, so a write to either output on a failed read would
        // be noticed.
        size_t width = 11;
        size_t height = 12;
        MessageCapture capture;
        EXPECT_EQ(FlowBuffer(createFlowBuffer(path("bad.tmp"), 1.0f, &width, &height, false, c.compressed)), nullptr);
        EXPECT_EQ(width, 11u);
        EXPECT_EQ(height, 12u);
    }
    size_t width = 0;
    size_t height = 0;
    MessageCapture capture;
    EXPECT_EQ(createFlowBuffer(path("missing.tmp"), 1.0f, &width, &height, false, false), nullptr);
    EXPECT_TRUE(capture.contains("createFlowBuffer(): Open file failed! " + path("missing.tmp")));
    // An upper-case scheme is a file name, not a scheme.
    EXPECT_EQ(createFlowBuffer(QStringLiteral("FILE://") + path("good.tmp"), 1.0f, &width, &height, false, false),
              nullptr);
}
