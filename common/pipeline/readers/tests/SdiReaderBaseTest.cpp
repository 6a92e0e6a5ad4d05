/*
 * Checks what the shared SDI reader code does with a frame once its bytes are there: timecode,
 * bracket offset, calibration package, incomplete cameras, error correction and decoding.
 * RecordedFrameReader supplies loadFrame, which takes the bytes from a map filled by the test, and
 * SelectorRun drives it from ticket to delivered planes. One test calls the reader by hand to see
 * what it still holds after a bad frame. The parameterised test sends J2I-coded pictures down the
 * same path and measures the loss.
 */
#include "SdiReaderBase.h"
#include "CalibrationDatabase.h"
#include "CalibrationPackage.h"
#include "ExposureBracketingTicketSection.h"
#include "J2iPartWriter.h"
#include "OriginTicketSection.h"
#include "ReaderTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <cmath>
#include <map>

using namespace readertest;

namespace {

// A recorded clip held in memory, frame number to the frame's bytes as a file holds them.
class RecordedFrameReader : public SdiReaderBase
{
public:
    // Keeps a pointer to the caller's map and looks in it at each load, so frames may be added
    // after the reader is made, and the map must outlive the reader.
    explicit RecordedFrameReader(const std::map<int, QByteArray>* frames, int start = 0)
        : frames(frames)
    {
        timecodeStart = start;
    }
    QString loadFrame(Ticket& ticket) override
    {
        const int number = fileFrameNumber(ticket);
        const auto it = frames->find(number);
        if (it == frames->end()) {
            loadedFrame = -1;
            metadataCodec.reset();
            return QStringLiteral("No frame %1").arg(number);
        }
        // The QByteArray shares its bytes with the map until one side writes. loadedFrame is set
        // before the frame is opened, so it names this frame even when openSdiFrame fails.
        frameData = it->second;
        loadedFrame = number;
        return openSdiFrame();
    }

private:
    const std::map<int, QByteArray>* frames;
};

// Frame word of payload word k of a frame as sent (the header rows carry 16 words each).
int sentFrameWord(int k)
{
    // Each of the first 20 rows has 1280 words and starts with 16 that are no payload: payload
    // word 0 is frame word 16, and word 1264, the first of the next row, is 1296. From word 25280
    // on, the skipped words add up to 20 * 16 = 320, which gives 25600, the start of row 20.
    return k < 20 * 1264 ? (k / 1264) * 1280 + 16 + k % 1264 : 320 + k;
}

// Flips bit l of symbol j of chunk c of a frame as sent.
void flipSymbolBit(QByteArray& frame, int c, int j, int l)
{
    auto* words = reinterpret_cast<uint32_t*>(frame.data());
    // A chunk is 341 words of three 10-bit symbols. Chunk 1, symbol 77, bit 4 is payload word 341
    // + 25 = 366, so frame word 382, and there bit 10 * 2 + 4 = 24.
    words[sentFrameWord(341 * c + j / 3)] ^= 1u << (10 * (j % 3) + l);
}

struct Recorded : ::testing::Test
{
    // Declared before run, whose readers point to it, and so destroyed after them.
    std::map<int, QByteArray> frames;
    std::vector<QByteArray> streams = fourStreams(60);
    SelectorRun run{[this](int) { return std::make_unique<RecordedFrameReader>(&frames); }};

    // No such file has to exist: the name leads to the recorded-frame kind, for which the run
    // makes the in-memory reader.
    Ticket ticket(int frameNumber) { return run.ticket("/clips/take.ixaraw", frameNumber); }
    void expectDecoded(const Arrival& arrival, const std::vector<QByteArray>& expected)
    {
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(arrival.planes[size_t(p)], decodedPlane(expected[size_t(p)])) << p;
        }
    }
};

TEST_F(Recorded, StampsTheTimecodeOfTheClipFrame)
{
    const QByteArray bytes = cameraFrame(streams).bytes();
    // At 30 frames per second 108000 frames are one hour, and 30 * 61 + 4 is one minute, one
    // second and four frames.
    struct Case
    {
        int frame;
        std::array<uint8_t, 4> timecode;
    } cases[] = {{108000, {{1, 0, 0, 0}}}, {29, {{0, 0, 0, 29}}}, {30 * 61 + 4, {{0, 1, 1, 4}}}};
    std::vector<Ticket> tickets;
    for (const Case& c : cases) {
        frames[c.frame] = bytes;
        tickets.push_back(ticket(c.frame));
    }
    const auto arrivals = run.run(tickets);
    ASSERT_EQ(arrivals.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(arrivals[i].ticket.timecode, cases[i].timecode) << cases[i].frame;
        expectDecoded(arrivals[i], streams);
        EXPECT_TRUE(arrivals[i].ticket.has<SDITicketSection>());
    }
    EXPECT_EQ(run.failures.total(), 0u);
}

// The clip's start is read from its file: one so far on that start + frame leaves an int stamps the
// frame's own index, as a clip without a start would.
TEST_F(Recorded, AClipStartBeyondAnyFrameCountStampsTheFrameAlone)
{
    frames[31] = cameraFrame(streams).bytes();
    // INT_MAX - 30 is the smallest start that overflows with frame 31, as the sum would be INT_MAX
    // + 1. Frame 31 alone is one second and one frame; a start of 108000 adds an hour to that.
    for (const int start : {INT_MAX, INT_MAX - 30, 108000}) {
        SelectorRun far{[this, start](int) { return std::make_unique<RecordedFrameReader>(&frames, start); }};
        const auto arrivals = far.run({far.ticket("/clips/take.ixaraw", 31)});
        ASSERT_EQ(arrivals.size(), 1u) << start;
        EXPECT_EQ(arrivals[0].ticket.timecode,
                  start == 108000 ? (std::array<uint8_t, 4>{{1, 0, 1, 1}}) : (std::array<uint8_t, 4>{{0, 0, 1, 1}}))
            << start;
        EXPECT_EQ(far.failures.total(), 0u);
    }
}

TEST_F(Recorded, LoadsTheFrameItsExposureBracketPointsAt)
{
    const std::vector<QByteArray> other = fourStreams(70);
    // Frames 10 and 12 both exist but carry different streams, so the planes show that 10 + 2 was
    // loaded and not the ticket's own number.
    frames[10] = cameraFrame(other).bytes();
    frames[12] = cameraFrame(streams).bytes();
    Ticket moved = ticket(10);
    auto bracket = std::make_shared<ExposureBracketingTicketSection>();
    bracket->frameOffset = 2;
    moved.addSection(bracket);
    auto origin = std::make_shared<OriginTicketSection>();
    origin->calibrationFile = "kept.zip";
    moved.addSection(origin);
    const auto arrivals = run.run({moved});
    ASSERT_EQ(arrivals.size(), 1u);
    expectDecoded(arrivals[0], streams);
    // Without a calibration store the origin is left as it was.
    ASSERT_TRUE(arrivals[0].ticket.has<OriginTicketSection>());
    EXPECT_EQ(arrivals[0].ticket.get<OriginTicketSection>()->calibrationFile, "kept.zip");
}

TEST_F(Recorded, NamesTheCamerasCalibrationPackageInTheOriginWhenGivenAStore)
{
    QTemporaryDir directory;
    const QString package = CalibrationPackage::fileName(7, "PC01004711", "0000abcd");
    ASSERT_FALSE(CalibrationPackage().add("readme.txt", "x").writeInto(directory.path(), package).isEmpty());
    CalibrationDatabase store(QFile::encodeName(directory.path()).toStdString());
    // Only the store's address is handed over; run() stops the selector before the store goes out
    // of scope.
    run.selector.calibrationDatabase = &store;
    frames[3] = cameraFrame(streams).bytes();
    Ticket named = ticket(3);
    auto origin = std::make_shared<OriginTicketSection>();
    origin->calibrationFile = "old.zip";
    named.addSection(origin);
    // The second ticket has no origin section, and having a store does not cause one to be added.
    const auto arrivals = run.run({named, ticket(3)});
    ASSERT_EQ(arrivals.size(), 2u);
    ASSERT_TRUE(arrivals[0].ticket.has<OriginTicketSection>());
    EXPECT_EQ(arrivals[0].ticket.get<OriginTicketSection>()->calibrationFile, package.toStdString());
    EXPECT_FALSE(arrivals[1].ticket.has<OriginTicketSection>());
    expectDecoded(arrivals[0], streams);
    EXPECT_EQ(run.failures.total(), 0u);
}

TEST_F(Recorded, PassesAnIncompleteCameraOnUndecoded)
{
    SdiTestFrame camera = cameraFrame(streams);
    // Replaces the location of one part alone. The camera is then passed on as incomplete, with
    // all four planes still showing the pool's sentinel, the three untouched parts included, and
    // no failure is reported.
    camera.setLocation(0, partLocations[2], 3000, 4);
    frames[1] = camera.bytes();
    const auto arrivals = run.run({ticket(1)});
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_TRUE(arrivals[0].ticket.incomplete);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(arrivals[0].planes[size_t(p)], std::vector<uint16_t>(1024, sentinel)) << p;
    }
    EXPECT_EQ(run.failures.total(), 0u);
}

TEST_F(Recorded, ReadsCorrectableFramesAndRefusesUncorrectableOnes)
{
    frames[1] = cameraFrame(streams).bytes();
    // One flipped bit is corrected. The two flipped symbols in chunk 3 of frame 2, numbers 42 and
    // 74, are more than can be, yet that frame still takes its place among the three arrivals.
    flipSymbolBit(frames[1], 1, 77, 4);
    frames[2] = cameraFrame(streams).bytes();
    flipSymbolBit(frames[2], 3, 2 + 8 * 5, 3);
    flipSymbolBit(frames[2], 3, 2 + 8 * 9, 3);
    frames[3] = cameraFrame(streams).bytes();
    const auto arrivals = run.run({ticket(1), ticket(2), ticket(3)});
    ASSERT_EQ(arrivals.size(), 3u);
    expectDecoded(arrivals[0], streams);
    EXPECT_TRUE(run.failures.of(1).empty());
    EXPECT_EQ(run.failures.of(2),
              (std::vector<std::pair<int, std::string>>{{-1, "Uncorrectable errors in SDI frame"}}));
    // The clip selector drops the failing reader; the next frame is read by a new one.
    expectDecoded(arrivals[2], streams);
}

TEST(SdiReaderBase, HoldsNoCodecAfterAnUncorrectableFrame)
{
    std::map<int, QByteArray> frames;
    frames[1] = cameraFrame(fourStreams(80)).bytes();
    // Shares the good frame's bytes at first; flipSymbolBit writes through data(), which detaches
    // the copy, so frame 1 stays good.
    frames[2] = frames[1];
    flipSymbolBit(frames[2], 3, 2 + 8 * 5, 3);
    flipSymbolBit(frames[2], 3, 2 + 8 * 9, 3);
    RecordedFrameReader reader(&frames);
    Ticket ticket;
    ticket.frameNumber = 1;
    ASSERT_TRUE(reader.loadFrame(ticket).isEmpty());
    const QSharedPointer<SdiMetadataCodec> first = reader.metadataCodec;
    ASSERT_TRUE(first);
    ticket.frameNumber = 2;
    EXPECT_EQ(reader.loadFrame(ticket), "Uncorrectable errors in SDI frame");
    EXPECT_FALSE(reader.metadataCodec);
    EXPECT_EQ(reader.loadedFrame, 2);
    EXPECT_TRUE(first->isOpenForReading()) << "a ticket holding the old codec still reads with it";
    EXPECT_TRUE(reader.j2iEngine) << "the reader keeps the shared J2I converter";
    reader.finish();
    EXPECT_FALSE(reader.decodeEngine);
    EXPECT_FALSE(reader.j2iEngine);
}

} // namespace

namespace {

struct J2iCase
{
    const char* name;
    int codingMode;
    // Upper limit for the size of one part's records.
    int partBytes;
    double minimumPsnr;
};

// Peak signal-to-noise ratio in decibels for 10-bit samples, whose peak is 1023; a mean squared
// error of about 42 gives 44. Different sizes give 0, below the minimum of every case here, and
// equal pictures give 99, where the formula would divide by zero.
double psnr(const std::vector<uint16_t>& decoded, const std::vector<uint16_t>& picture)
{
    if (decoded.size() != picture.size()) {
        return 0.0;
    }
    double squares = 0.0;
    for (size_t i = 0; i < picture.size(); ++i) {
        const double d = double(decoded[i]) - double(picture[i]);
        squares += d * d;
    }
    const double mean = squares / double(picture.size());
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(1023.0 * 1023.0 / mean);
}

class J2iParts : public ::testing::TestWithParam<J2iCase>
{
};

} // namespace

// Pictures coded as the camera's J2I parts come back from the reader, through the code-stream
// rebuilder and the decode engine, as those pictures; a tighter budget only costs quality.
TEST_P(J2iParts, DecodeBackToThePicturesTheyWereMadeOf)
{
    const J2iCase c = GetParam();
    J2iPartWriter writer(c.codingMode);
    SdiTestFrame camera(2, 4711);
    camera.addCamera(c.codingMode);
    std::vector<std::vector<uint16_t>> pictures;
    for (int p = 0; p < 4; ++p) {
        pictures.push_back(j2ktest::testPlane(J2iPartWriter::PlaneSide, J2iPartWriter::PlaneSide, 30 + p).samples);
        const QByteArray records = writer.write(pictures.back(), c.partBytes);
        ASSERT_FALSE(records.isEmpty()) << writer.error().toStdString();
        ASSERT_LE(records.size(), c.partBytes);
        camera.setPart(0, partLocations[p], records);
    }
    std::map<int, QByteArray> frames{{1, camera.bytes()}};
    // The pool's planes must be as large as the pictures, or psnr would see different sizes and
    // answer 0.
    SelectorRun run([&frames](int) { return std::make_unique<RecordedFrameReader>(&frames); },
                    J2iPartWriter::PlaneSide);
    const auto arrivals = run.run({run.ticket("/clips/take.ixaraw", 1)});
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_FALSE(arrivals[0].ticket.incomplete);
    EXPECT_EQ(run.failures.total(), 0u);
    for (int p = 0; p < 4; ++p) {
        EXPECT_GE(psnr(arrivals[0].planes[size_t(p)], pictures[size_t(p)]), c.minimumPsnr) << "plane " << p;
    }
}

// The preview case has less than half the bytes of the others, so its minimum is 5 dB lower;
// lifted differs from ample in the coding mode alone.
INSTANTIATE_TEST_SUITE_P(SdiReaderBase, J2iParts,
                         ::testing::Values(J2iCase{"ample", 5, 290000, 44.0}, J2iCase{"lifted", 6, 290000, 44.0},
                                           J2iCase{"preview", 5, 120000, 39.0}),
                         [](const ::testing::TestParamInfo<J2iCase>& info) { return info.param.name; });
