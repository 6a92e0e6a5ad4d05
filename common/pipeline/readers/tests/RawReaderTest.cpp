/*
 * Checks which record the raw reader picks from a file of numbered frames, and what it reports
 * when it can deliver none. In the fixture's files a record is filled with its position plus one,
 * so the first byte of a delivered frame names the record and the others show that it came whole.
 * The helper takes a frame from the pool, has the reader fill it and hands it back. A reader is
 * bound to the first path it reads, so tests over several files need several readers. The last
 * test sends records through the selector to separate planes.
 */
#include "RawReader.h"
#include "FramePool.h"
#include "MediaTestSupport.h"
#include "ReadableFrame.h"
#include "ReaderTestSupport.h"
#include "RecordFileWriter.h"
#include "WritableFrame.h"

using namespace mediatest;

namespace {

constexpr int width = 8;
constexpr int height = 4;
// 8 x 4 samples of 2 bytes make 64. A record in the file takes 72: the tail of 64 + 7 bytes used
// below is one byte short of it.
constexpr int frameBytes = width * height * 2;

// A record's frame bytes: every byte the record's index.
QByteArray recordBytes(int index)
{
    // Adding one keeps record 0 apart from a zeroed frame. Where char is signed, this works for
    // indexes up to 126.
    return QByteArray(frameBytes, char(index + 1));
}

// Raw frame files of 16-bit one-plane 8 x 4 frames, read into a host pool.
struct RawFile : ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so folder, pool and reader are not shared
    // between tests.
    RawFile()
    {
        Dimensions d = j2kenginetest::planes(width, height, 1);
        pool = j2kenginetest::planePool("Raw", d, 1);
        reader.outputPool = pool;
    }
    // The numbers are stored with the records, but the content follows the position: with {0, 1,
    // 2, 4, 5}, record 3 has number 4 and bytes of value 4. The tail is the count of bytes after
    // the last record.
    QString write(const char* name, const std::vector<int>& numbers, int tail = 0)
    {
        std::vector<QByteArray> frames;
        for (size_t i = 0; i < numbers.size(); ++i) {
            frames.push_back(recordBytes(int(i)));
        }
        // The file is called 0 in a folder of its own, which gives the slash and digit that the
        // reader takes.
        const QString path = folder.path(QString::fromUtf8(name)) + QStringLiteral("/0");
        EXPECT_TRUE(QDir().mkpath(folder.path(QString::fromUtf8(name))));
        EXPECT_TRUE(RecordFileWriter::writeRawFrames(path, numbers, frames, tail).isEmpty());
        return path;
    }
    // Reads one ticket; the record index the frame got (-1: none delivered) and the ticket it carries.
    std::pair<int, Ticket> read(const QString& path, int frameNumber, const char* tag, QString* error = nullptr)
    {
        return readWith(reader, path, frameNumber, tag, error);
    }
    // The parameter hides the member of the same name, so a test can pass its own reader. That
    // reader's outputPool has to be the fixture's pool, where the frame comes from.
    std::pair<int, Ticket> readWith(RawReader& reader, const QString& path, int frameNumber, const char* tag,
                                    QString* error = nullptr)
    {
        Ticket t;
        t.clipName = path.toStdString();
        t.frameNumber = frameNumber;
        t.streamSpec = tag;
        auto frame = pool->getFreeFrame(-1);
        const ReadResult result = reader.read(t, frame);
        if (error) {
            *error = result.error;
        }
        if (!result.error.isEmpty()) {
            // After a failed read the helper ends the write itself and passes the frame through,
            // so the pool gets it back.
            frame->writeDone(true);
            pool->getReadyFrame()->readDone();
            return {-1, t};
        }
        EXPECT_TRUE(result.proceed);
        auto ready = pool->getReadyFrame();
        const auto* bytes = static_cast<const char*>(ready->hostData());
        const int index = int(bytes[0]) - 1;
        EXPECT_EQ(QByteArray(bytes, frameBytes), recordBytes(index)) << "one whole record";
        // Copied before the frame is given back; this is the ticket that travelled with the frame,
        // not the local one.
        const Ticket delivered = ready->ticket();
        ready->readDone();
        return {index, delivered};
    }

    TempFolder folder;
    std::shared_ptr<FramePool> pool;
    RawReader reader;
};

TEST(RawReader, TakesPathsEndingInASlashAndOneDigit)
{
    // One digit has to stand between the last slash and the end: 12 has two, and take_3 has no
    // slash before its digit.
    const struct
    {
        const char* path;
        bool taken;
    } rows[] = {{"/clips/take/0", true}, {"take/7", true}, {"take/12", false}, {"take/a", false}, {"take_3", false}};
    for (const auto& row : rows) {
        Ticket t;
        t.clipName = row.path;
        EXPECT_EQ(RawReader::canRead(t), row.taken) << row.path;
    }
}

TEST_F(RawFile, DeliversTheRecordOfTheFrameOrTheNearestEarlierOne)
{
    const QString gap = write("gap", {0, 1, 2, 4, 5});
    const QString whole = write("whole", {0, 1, 2, 3, 4});
    const QString late = write("late", {5, 6});
    // In gap, frame 7 without the tag runs past index 4 and gets the last record, which is not
    // marked as missing. With the tag, frame 3 lies between the numbers 2 and 4 and gets number 2,
    // marked as a substitute.
    const struct
    {
        const QString* path;
        int frame;
        const char* tag;
        int record;
        bool substitute;
    } rows[] = {
        // Without a "0:" tag the index is the record; past the end the last record.
        {&gap, 7, "", 4, false},
        {&gap, 3, "", 3, false},
        // With it, the newest record numbered at or below the frame.
        {&gap, 3, "0:1", 2, true},
        {&gap, 4, "0:1", 3, false},
        {&whole, 5, "0:", 4, true},
        {&whole, 2, "0:", 2, false},
        // Nothing numbered low enough: the first record stands in.
        {&late, 1, "0:", 0, true},
        {&late, 6, "1:", 1, false},
    };
    for (const auto& row : rows) {
        // A new reader for each row, since a reader refuses a path other than its first.
        RawReader own;
        own.outputPool = pool;
        const auto got = readWith(own, *row.path, row.frame, row.tag);
        EXPECT_EQ(got.first, row.record) << row.path->toStdString() << " frame " << row.frame << " " << row.tag;
        EXPECT_EQ(got.second.frameMissing, row.substitute) << row.path->toStdString() << " frame " << row.frame;
        // The ticket keeps the number asked for, even where another record stands in.
        EXPECT_EQ(got.second.frameNumber, row.frame);
    }
}

TEST_F(RawFile, CountsOnlyWholeRecords)
{
    // One byte short of a fourth record.
    const QString path = write("tail", {0, 1, 2}, frameBytes + 7);
    // Index 9 is held to the last whole record. If the tail counted as a record, the result would
    // be 3.
    EXPECT_EQ(read(path, 9, "").first, 2);
}

TEST_F(RawFile, RefusesAFileShorterThanOneRecordAndASecondFile)
{
    QString error;
    const QString shortFile = folder.path("short0");
    QFile file(shortFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 64 bytes hold the samples of one frame but not the 72 of a record, so the file has no whole
    // record.
    file.write(QByteArray(frameBytes, 'z'));
    file.close();
    EXPECT_EQ(read(shortFile, 0, "", &error).first, -1);
    EXPECT_EQ(error, QStringLiteral("Failed to read frame 0 from file %1").arg(shortFile));
    // The reader is bound to the short file even though that read failed, so a complete second
    // file is refused too.
    const QString path = write("second", {0, 1});
    EXPECT_EQ(read(path, 0, "", &error).first, -1);
    EXPECT_EQ(error, QStringLiteral("Frame from %1 requested from RawReader for %2").arg(path, shortFile));
}

TEST_F(RawFile, RefusesNegativeFramesAndMissingFiles)
{
    QString error;
    const QString path = write("neg", {0, 1});
    EXPECT_EQ(read(path, -1, "", &error).first, -1);
    EXPECT_EQ(error, QStringLiteral("Invalid frame number -1 for %1").arg(path));
    // The fixture's reader has already been used with the other path, so the missing file gets a
    // new one.
    RawReader fresh;
    fresh.outputPool = pool;
    Ticket t;
    t.clipName = folder.path("none/0").toStdString();
    t.frameNumber = 0;
    auto frame = pool->getFreeFrame(-1);
    EXPECT_EQ(fresh.read(t, frame).error, QStringLiteral("Failed to open file %1").arg(folder.path("none/0")));
    frame->writeDone(true);
    pool->getReadyFrame()->readDone();
}

TEST(RawReaderPipe, UploadsRecordsThroughTheClipSelector)
{
    using namespace readertest;
    TempFolder folder;
    SelectorRun run;
    const int bytes = 32 * 32 * 4 * 2;
    ASSERT_TRUE(QDir().mkpath(folder.path("take")));
    const QString path = folder.path("take/3");
    std::vector<QByteArray> frames;
    for (int i = 0; i < 2; ++i) {
        QByteArray frame(bytes, 0);
        auto* samples = reinterpret_cast<uint16_t*>(frame.data());
        for (int s = 0; s < bytes / 2; ++s) {
            // The largest sample is 4095 x 3 + 1000 = 13285, so nothing wraps, and the two frames
            // differ by 1000 in each sample.
            samples[s] = uint16_t(s * 3 + i * 1000);
        }
        frames.push_back(frame);
    }
    // The stored numbers 10 and 11 lie above the frames asked for, 1 and 0. Lookup by number would
    // give the first record both times; the result expected below needs lookup by position.
    ASSERT_TRUE(RecordFileWriter::writeRawFrames(path, {10, 11}, frames).isEmpty());
    const auto arrivals = run.run({run.ticket(path.toStdString(), 1), run.ticket(path.toStdString(), 0)});
    ASSERT_EQ(arrivals.size(), 2u);
    for (int a = 0; a < 2; ++a) {
        // Frame 1 is asked for first, so arrival a holds frame 1 - a. Plane p begins at sample p x
        // 1024 of the record.
        const auto* expected = reinterpret_cast<const uint16_t*>(frames[size_t(1 - a)].constData());
        for (int p = 0; p < 4; ++p) {
            EXPECT_TRUE(std::equal(arrivals[size_t(a)].planes[size_t(p)].begin(),
                                   arrivals[size_t(a)].planes[size_t(p)].end(), expected + p * 32 * 32))
                << a << " plane " << p;
        }
    }
    EXPECT_EQ(run.failures.total(), 0u);
}

} // namespace
