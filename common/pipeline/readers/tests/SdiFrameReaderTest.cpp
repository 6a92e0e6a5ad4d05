/*
 * Checks the reader of recorded SDI captures, first by direct calls and then through the clip
 * selector. The fixture's tests share a ten-frame capture that is written once for the suite,
 * while each starts with a reader of its own. loadFrame answers with an empty string on success
 * and with an exact error text otherwise; on success it leaves the opened frame in metadataCodec
 * and its number in loadedFrame. The last test writes its own capture of coded camera images and
 * compares the delivered planes with reference decodes.
 */
#include "SdiFrameReader.h"
#include "ExposureBracketingTicketSection.h"
#include "MediaTestSupport.h"
#include "ReaderTestSupport.h"
#include "RecordFileWriter.h"

#include <QFile>

using namespace mediatest;

namespace {

// A capture of ten frames, written once.
struct Capture : ::testing::Test
{
    static void SetUpTestSuite()
    {
        folder = new TempFolder;
        ASSERT_TRUE(RecordFileWriter::writeCapture(folder->path("take.ixaraw"), sdiFrames(10)).isEmpty());
        // The second name is only a link to the same bytes, so a test can tell what depends on the
        // name from what depends on the contents.
        ASSERT_TRUE(QFile::link(folder->path("take.ixaraw"), folder->path("bracket.ixaexb")));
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
    // GoogleTest builds a new fixture object for each test, so no open file or remembered failure
    // carries over from one test to the next.
    SdiFrameReader reader;
};
TempFolder* Capture::folder = nullptr;

TEST(SdiFrameReader, TakesOnlyCapturesByTheirExactExtension)
{
    const struct
    {
        const char* path;
        bool taken;
    } rows[] = {{"/c/take.ixaraw", true},
                {"take.ixaexb", true},
                {"TAKE.IXARAW", false},
                {"take.ixaraw.mov", false},
                {"take.mov", false}};
    for (const auto& row : rows) {
        Ticket t;
        t.clipName = row.path;
        EXPECT_EQ(SdiFrameReader::canRead(t), row.taken) << row.path;
    }
}

TEST_F(Capture, LoadsEachFrameAtItsOffsetAndRemembersAFailedOne)
{
    Ticket t = ticket("take.ixaraw", 9);
    ASSERT_EQ(reader.loadFrame(t), QString());
    EXPECT_EQ(frameOfCodec(reader.metadataCodec), 9);
    EXPECT_EQ(reader.loadedFrame, 9);
    // Frame 9 is the last of ten, so 10 lies one past the end. The first request tries the read
    // and drops the codec, the second gets the remembered failure, and frame 3 still loads
    // afterwards: a failure belongs to its frame, not to the file.
    t.frameNumber = 10;
    EXPECT_EQ(reader.loadFrame(t), QStringLiteral("Failed to read frame 10 from file %1").arg(path("take.ixaraw")));
    EXPECT_FALSE(reader.metadataCodec);
    EXPECT_EQ(reader.loadFrame(t),
              QStringLiteral("Loading frame 10 from file %1 failed already earlier").arg(path("take.ixaraw")));
    t.frameNumber = 3;
    ASSERT_EQ(reader.loadFrame(t), QString());
    EXPECT_EQ(frameOfCodec(reader.metadataCodec), 3);
}

TEST_F(Capture, ReadsARepeatedFrameOnce)
{
    Ticket t = ticket("take.ixaraw", 4);
    ASSERT_EQ(reader.loadFrame(t), QString());
    // This copy keeps the first codec alive, so a second one could not turn up at the same address
    // and pass for it.
    const QSharedPointer<SdiMetadataCodec> codec = reader.metadataCodec;
    const qint64 position = reader.file.pos();
    ASSERT_EQ(reader.loadFrame(t), QString());
    EXPECT_EQ(reader.metadataCodec, codec) << "no second open";
    EXPECT_EQ(reader.file.pos(), position) << "no second read";
}

TEST_F(Capture, MovesABracketedTicketByItsOffset)
{
    // The offset is added to the ticket's frame number: 7 + 2 loads frame 9 and 5 - 5 loads frame
    // 0.
    const struct
    {
        int frame;
        int offset;
        int loaded;
    } rows[] = {{7, 2, 9}, {0, 0, 0}, {5, -5, 0}};
    for (const auto& row : rows) {
        SdiFrameReader bracketReader;
        Ticket t = ticket("bracket.ixaexb", row.frame);
        auto bracket = std::make_shared<ExposureBracketingTicketSection>();
        bracket->frameOffset = row.offset;
        t.addSection(bracket);
        ASSERT_EQ(bracketReader.loadFrame(t), QString()) << row.frame << "+" << row.offset;
        EXPECT_EQ(bracketReader.loadedFrame, row.loaded);
        EXPECT_EQ(frameOfCodec(bracketReader.metadataCodec), row.loaded);
    }
    // A bracket before the first frame is no seek before the file.
    Ticket before = ticket("bracket.ixaexb", 1);
    auto bracket = std::make_shared<ExposureBracketingTicketSection>();
    bracket->frameOffset = -3;
    before.addSection(bracket);
    EXPECT_EQ(reader.loadFrame(before),
              QStringLiteral("Failed to seek file %1 to frame -2").arg(path("bracket.ixaexb")));
}

TEST_F(Capture, RefusesASecondFileAndAMissingOne)
{
    Ticket t = ticket("take.ixaraw", 0);
    ASSERT_EQ(reader.loadFrame(t), QString());
    // The link leads to the very file that is open, yet it is refused: the reader goes by the
    // name.
    Ticket other = ticket("bracket.ixaexb", 0);
    EXPECT_EQ(reader.loadFrame(other), QStringLiteral("One SdiFrameReader can have only one file open"));
    SdiFrameReader fresh;
    Ticket missing = ticket("gone.ixaraw", 0);
    EXPECT_EQ(fresh.loadFrame(missing), QStringLiteral("Failed to open file '%1'").arg(path("gone.ixaraw")));
}

TEST_F(Capture, RefusesAnUncorrectableFrame)
{
    const QString damaged = folder->path("damaged.ixaraw");
    ASSERT_TRUE(RecordFileWriter::writeCapture(damaged, {sdiFrame(0), uncorrectable(sdiFrame(1))}).isEmpty());
    Ticket t = ticket("damaged.ixaraw", 1);
    EXPECT_EQ(reader.loadFrame(t), QStringLiteral("Uncorrectable errors in SDI frame"));
    EXPECT_FALSE(reader.metadataCodec);
    // The reader stays usable after a damaged frame, and an earlier frame of the same file still
    // loads.
    t.frameNumber = 0;
    EXPECT_EQ(reader.loadFrame(t), QString());
}

TEST(SdiFrameReaderPipe, DecodesTheCapturedFramesThroughTheClipSelector)
{
    using namespace readertest;
    TempFolder folder;
    const std::vector<QByteArray> first = fourStreams(10);
    const std::vector<QByteArray> second = fourStreams(20);
    const QString capture = folder.path("pipe.ixaraw");
    ASSERT_TRUE(
        RecordFileWriter::writeCapture(capture, {cameraFrame(first).bytes(), cameraFrame(second).bytes()}).isEmpty());
    SelectorRun run;
    const std::string clip = capture.toStdString();
    // Frame 1 is asked for before frame 0, so arrivals follow the tickets and not the file. Frame
    // 2 is past the end of this two-frame capture: it still arrives as the third frame, and its
    // error is found under frame number 2.
    const auto arrivals = run.run({run.ticket(clip, 1), run.ticket(clip, 0), run.ticket(clip, 2)});
    ASSERT_EQ(arrivals.size(), 3u);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(arrivals[0].planes[size_t(p)], decodedPlane(second[size_t(p)])) << p;
        EXPECT_EQ(arrivals[1].planes[size_t(p)], decodedPlane(first[size_t(p)])) << p;
    }
    EXPECT_EQ(arrivals[0].ticket.timecode, (std::array<uint8_t, 4>{{0, 0, 0, 1}}));
    EXPECT_TRUE(arrivals[0].ticket.sections.count("SdiMetadataTicketSection"));
    EXPECT_EQ(run.failures.of(2),
              (std::vector<std::pair<int, std::string>>{
                  {-1, QStringLiteral("Failed to read frame 2 from file %1").arg(capture).toStdString()}}));
}

} // namespace
