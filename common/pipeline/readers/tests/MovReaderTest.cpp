/*
 * Checks that the MOV reader delivers the packet of the frame asked for, in whatever order frames
 * are requested. The clips are written once per suite, and their frames carry a serial of 1000
 * plus the index, so the metadata shows which packet was really read. Most tests call loadFrame
 * alone and then look at the reader's state: codec, loaded and next frame, start timecode. A
 * reader stays with the first clip it opens, so a second clip needs a second reader. The last test
 * sends tickets all the way to decoded planes.
 */
#include "MovReader.h"
#include "MediaTestSupport.h"
#include "MovClipWriter.h"
#include "ReaderTestSupport.h"
#include "RecordFileWriter.h"

using namespace mediatest;

namespace {

// Camera clips written once: eight frames with a timecode track, and one of short packets.
struct Clip : ::testing::Test
{
    static void SetUpTestSuite()
    {
        folder = new TempFolder;
        MovClipWriter camera;
        camera.timecode = QStringLiteral("01:00:00:00");
        ASSERT_TRUE(camera.write(folder->path("camera.mov"), sdiFrames(8)).isEmpty());
        MovClipWriter plain;
        ASSERT_TRUE(plain.write(folder->path("plain.mov"), sdiFrames(2)).isEmpty());
        // One packet of 4000000 bytes, which is not the size of an SDI frame.
        ASSERT_TRUE(plain.write(folder->path("small.mov"), {QByteArray(4000000, 'q')}).isEmpty());
        ASSERT_TRUE(RecordFileWriter::writeCapture(folder->path("take.ixaraw"), sdiFrames(3)).isEmpty());
        // The finest time base a track can have, at 30000/1001 frames per second.
        MovClipWriter fine;
        // The largest 32-bit signed value: at this rate one frame lasts about 71.65 million ticks.
        fine.timeScale = 2147483647;
        fine.rate = 30000;
        fine.rateDenominator = 1001;
        fine.audio = MovClipWriter::Audio::None;
        ASSERT_TRUE(fine.write(folder->path("fine.mov"), sdiFrames(8)).isEmpty());
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static Ticket ticket(const char* name, int frameNumber)
    {
        Ticket t;
        t.clipName = folder->bytes(QString::fromUtf8(name)).toStdString();
        t.frameNumber = frameNumber;
        t.sourceId = 0;
        return t;
    }
    static QString path(const char* name) { return folder->path(QString::fromUtf8(name)); }
    static TempFolder* folder;
    MovReader reader;
};
TempFolder* Clip::folder = nullptr;

TEST(MovReader, ReadsTheTimecodeTagAsAFrameCount)
{
    // A row's count is (hours x 3600 + minutes x 60 + seconds) x rate + frames, cut to a whole
    // number: one minute at 30000/1001 is 1798.2 and gives 1798. A fifth part is ignored. Too few
    // parts, letters, a zero denominator, no tag or a result outside int give 0. 596523 x 3600 =
    // 2147482800 still fits, and so do 2147483647 frames, but not with one second added.
    const struct
    {
        const char* tag;
        AVRational rate;
        int frames;
    } rows[] = {
        {"01:00:00:00", {30, 1}, 108000},
        // Drop-frame: three parts after splitting at ":".
        {"01:00:00;00", {30, 1}, 0},
        {"00:00:02:05", {25, 1}, 55},
        {"00:01:00:00", {30000, 1001}, 1798},
        {"01:00:00:00:07", {30, 1}, 108000},
        {"aa:00:00:00", {30, 1}, 0},
        {"01:00:00:00", {30, 0}, 0},
        {nullptr, {30, 1}, 0},
        // Counts from the file that no int holds, or whose product with the rate leaves 64 bits.
        {"2147483647:00:00:00", {2147483647, 1}, 0},
        {"2147483647:2147483647:2147483647:2147483647", {2147483647, 1}, 0},
        {"00:00:00:2147483647", {30, 1}, 2147483647},
        {"00:00:01:2147483647", {30, 1}, 0},
        {"-2147483648:00:00:00", {2147483647, 1}, 0},
        {"00:00:596523:00", {3600, 1}, 2147482800},
        {"-01:00:00:00", {30, 1}, -108000},
        {"00:01:00:00", {-30, 1}, -1800},
        {"00:01:00:00", {30, -1}, -1800},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MovReader::timecodeFrames(row.tag, row.rate), row.frames) << (row.tag ? row.tag : "none");
    }
}

TEST(MovReader, TakesClipsAndRawCapturesByExactExtension)
{
    const struct
    {
        const char* path;
        bool taken;
    } rows[] = {{"a.mov", true}, {"a.ixaraw", true}, {"a.MOV", false}, {"a.ixaexb", false}, {"a.mov.txt", false}};
    for (const auto& row : rows) {
        Ticket t;
        t.clipName = row.path;
        EXPECT_EQ(MovReader::canRead(t), row.taken) << row.path;
    }
}

TEST_F(Clip, StartsTheTimecodeAtTheClipsTag)
{
    Ticket t = ticket("camera.mov", 0);
    ASSERT_EQ(reader.loadFrame(t), QString());
    EXPECT_EQ(reader.timecodeStart, 108000);
    // The first reader is bound to camera.mov, so this clip needs its own. Without a tag the count
    // starts at 0.
    MovReader plain;
    Ticket u = ticket("plain.mov", 0);
    ASSERT_EQ(plain.loadFrame(u), QString());
    EXPECT_EQ(plain.timecodeStart, 0);
}

TEST_F(Clip, ReadsForwardWithoutSeekingAndSeeksForAnyOtherFrame)
{
    Ticket t = ticket("camera.mov", 0);
    // Single steps, a jump ahead to 7, a jump back to 3, the same frame again, and a jump over two
    // frames.
    for (int n : {0, 1, 2, 7, 3, 3, 6}) {
        t.frameNumber = n;
        ASSERT_EQ(reader.loadFrame(t), QString()) << n;
        // The serial tells which packet was read. loadedFrame and nextFrame are the reader's own
        // account and could look right even if a seek had landed elsewhere.
        EXPECT_EQ(frameOfCodec(reader.metadataCodec), n);
        EXPECT_EQ(reader.loadedFrame, n);
        EXPECT_EQ(reader.nextFrame, n + 1) << "the packet after frame " << n << " comes without a seek";
    }
}

// The time base and the frame rate FFmpeg finds for it multiply past 32 bits: each frame is still found
// where it is.
TEST_F(Clip, SeeksInAClipOfTheFinestTimeBase)
{
    Ticket t = ticket("fine.mov", 0);
    // The first load opens the clip, which the two checks after it need.
    ASSERT_EQ(reader.loadFrame(t), QString());
    // Makes sure the file kept the fine time base, without which the seeks below would prove
    // nothing.
    ASSERT_EQ(reader.videoStream->time_base.den, 2147483647);
    EXPECT_GT(reader.timestampMultiplier, int64_t(INT32_MAX));
    // Counting from the 0 already loaded, none of these frames follows the one before it, so none
    // is simply the next packet.
    for (int n : {7, 3, 6, 1, 5}) {
        t.frameNumber = n;
        ASSERT_EQ(reader.loadFrame(t), QString()) << n;
        EXPECT_EQ(frameOfCodec(reader.metadataCodec), n);
    }
}

TEST_F(Clip, RefusesShortPacketsAndRemembersTheFailure)
{
    Ticket t = ticket("small.mov", 0);
    EXPECT_EQ(reader.loadFrame(t), QStringLiteral("Invalid SDI frame size: 4000000"));
    EXPECT_FALSE(reader.metadataCodec);
    // Asked again, the reader reports the earlier failure in place of the packet size, so a
    // repeated request still ends in an error.
    EXPECT_EQ(reader.loadFrame(t),
              QStringLiteral("Loading frame 0 from file %1 failed already earlier").arg(path("small.mov")));
}

TEST_F(Clip, RefusesNegativeFramesSecondClipsAndFramesPastTheEnd)
{
    Ticket t = ticket("plain.mov", -1);
    EXPECT_EQ(reader.loadFrame(t), QStringLiteral("Invalid frame number -1"));
    EXPECT_FALSE(reader.clip.context) << "the clip is not opened for it";
    t.frameNumber = 1;
    ASSERT_EQ(reader.loadFrame(t), QString());
    // Refusing the second clip leaves the first one open: the same reader goes on with plain.mov
    // below.
    Ticket other = ticket("camera.mov", 0);
    EXPECT_EQ(reader.loadFrame(other), QStringLiteral("One MovReader can have only one .mov file open"));
    t.frameNumber = 2;
    EXPECT_TRUE(
        reader.loadFrame(t).startsWith(QStringLiteral("Could not read frame 0 from %1: ").arg(path("plain.mov"))));
    // The codec of frame 1 is gone after the failed load, so old metadata can't pass for that of
    // frame 2.
    EXPECT_FALSE(reader.metadataCodec);
    t.frameNumber = 0;
    ASSERT_EQ(reader.loadFrame(t), QString()) << "after the end the reader seeks again";
    EXPECT_EQ(frameOfCodec(reader.metadataCodec), 0);
}

TEST_F(Clip, ReadsARawCaptureThroughFFmpeg)
{
    // The later frame comes first, so the capture has to be positioned both ahead and back.
    Ticket t = ticket("take.ixaraw", 2);
    ASSERT_EQ(reader.loadFrame(t), QString());
    EXPECT_EQ(frameOfCodec(reader.metadataCodec), 2);
    t.frameNumber = 1;
    ASSERT_EQ(reader.loadFrame(t), QString());
    EXPECT_EQ(frameOfCodec(reader.metadataCodec), 1);
}

TEST(MovReaderPipe, StampsTheClipsTimecodeOnDecodedFrames)
{
    using namespace readertest;
    TempFolder folder;
    const std::vector<QByteArray> streams = fourStreams(30);
    MovClipWriter writer;
    writer.timecode = QStringLiteral("01:00:00:00");
    const QString clip = folder.path("pipe.mov");
    // Both frames hold the same four streams, so the planes are alike and the timecode alone tells
    // the arrivals apart.
    ASSERT_TRUE(writer.write(clip, {cameraFrame(streams).bytes(), cameraFrame(streams).bytes()}).isEmpty());
    SelectorRun run;
    const auto arrivals = run.run({run.ticket(clip.toStdString(), 0), run.ticket(clip.toStdString(), 1)});
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[0].ticket.timecode, (std::array<uint8_t, 4>{{1, 0, 0, 0}}));
    // The start count 108000 plus frame 1, turned back into hours, minutes, seconds and frames.
    EXPECT_EQ(arrivals[1].ticket.timecode, (std::array<uint8_t, 4>{{1, 0, 0, 1}}));
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(arrivals[1].planes[size_t(p)], decodedPlane(streams[size_t(p)])) << p;
    }
    EXPECT_EQ(run.failures.total(), 0u);
}

} // namespace
