/*
 * Tests a reader that brings a ticket's four J2K planes to the decoder, taking them from plane
 * files named by a pattern, from a J2K section or from an SDI section. The static helpers are
 * tested alone; most other tests pass tickets through a SelectorRun, which gives back the arrivals
 * in ticket order and the failures by frame number. Output planes start out filled with a
 * sentinel, so a plane that still holds it was not decoded. A ticket arrives even when it fails,
 * and planes are ordered B1, G1, G2, R1.
 */
#include "CmptoReader.h"
#include "J2IConversionEngine.h"
#include "J2KTicketSection.h"
#include "ReaderTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace readertest;

namespace {

TEST(CmptoReader, AcceptsSectionsAndLowerCasePlaneFileEndings)
{
    struct Case
    {
        const char* clip;
        // Null adds no section. In the rows with a section the clip name is empty, so the section
        // alone has to make the ticket readable.
        const char* section;
        bool expected;
    } cases[] = {
        {"clip_%s_%05d.j2k", nullptr, true}, {"clip_%s_%05d.jpc", nullptr, true}, {"clip_%s_%05d.J2K", nullptr, false},
        {"clip.j2k.bak", nullptr, false},    {"", "J2KTicketSection", true},      {"", "SDITicketSection", true},
        {"clip.mov", nullptr, false},
    };
    for (const Case& c : cases) {
        Ticket ticket;
        ticket.clipName = c.clip;
        if (c.section && std::string(c.section) == "J2KTicketSection") {
            ticket.addSection(std::make_shared<J2KTicketSection>());
        } else if (c.section) {
            ticket.addSection(std::make_shared<SDITicketSection>());
        }
        EXPECT_EQ(CmptoReader::canRead(ticket), c.expected) << c.clip << " " << (c.section ? c.section : "");
    }
}

TEST(CmptoReader, FormatsPlaneFileNamesOnlyFromTheirOwnPattern)
{
    // The pattern must hold one %s, then one %d with at most a width and zero padding. The width
    // includes the sign, so -12 under %05d becomes -0012, and it is a minimum, so 123456789 is not
    // cut.
    struct Case
    {
        std::string pattern;
        int frame;
        const char* expected; // null: the pattern is refused
    } cases[] = {
        {"clip_%s_%05d.j2k", 12, "clip_B1_00012.j2k"},
        {"%s%d", 7, "B17"},
        {"/a/%s/%3d.jpc", 5, "/a/B1/  5.jpc"},
        {"%s_%05d", -12, "B1_-0012"},
        {"%s_%d", 123456789, "B1_123456789"},
        {"%d_%s.j2k", 1, nullptr},
        {"%s_%s_%d.j2k", 1, nullptr},
        {"%s_%d_%d.j2k", 1, nullptr},
        {"%s_%x.j2k", 1, nullptr},
        {"%s_%ld.j2k", 1, nullptr},
        {"%s_%-5d.j2k", 1, nullptr},
        {"%s_%n%d.j2k", 1, nullptr},
        {"%s_%%_%d.j2k", 1, nullptr},
        {"%s.j2k", 1, nullptr},
        {"%05d.j2k", 1, nullptr},
        {"%s_%d%", 1, nullptr},
        {"%s_%2000d", 1, nullptr},
        {std::string(1000, 'a') + "%s_%020d", 1, "long"},
        {std::string(1010, 'a') + "%s_%020d", 1, nullptr},
    };
    for (const Case& c : cases) {
        std::string name;
        const bool ok = CmptoReader::planeFileName(c.pattern, "B1", c.frame, name);
        EXPECT_EQ(ok, c.expected != nullptr) << c.pattern.substr(0, 40);
        if (ok && std::string(c.expected) == "long") {
            // 1000 letters, B1, an underscore and 20 digits make 1023 characters, which is still
            // accepted; with 1010 letters it would be 1033, and that pattern is refused.
            EXPECT_EQ(name.size(), 1023u);
        } else if (ok) {
            EXPECT_EQ(name, c.expected);
        }
    }
}

// A recorded clip's plane files in a folder of the test.
struct PlaneFiles : ::testing::Test
{
    QTemporaryDir folder;
    std::vector<QByteArray> streams = fourStreams(20);

    std::string pattern() const { return QDir(folder.path()).filePath("clip_%s_%05d.j2k").toStdString(); }
    void write(const char* plane, int frame, const QByteArray& bytes)
    {
        // Has to build the same names as pattern(): arg pads the frame with zeros to five digits,
        // so plane B1 of frame 12 goes to clip_B1_00012.j2k.
        QFile file(QDir(folder.path()).filePath(QString("clip_%1_%2.j2k").arg(plane).arg(frame, 5, 10, QChar('0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    void writeAll(int frame)
    {
        const char* names[] = {"B1", "G1", "G2", "R1"};
        // Index p picks the name and the stream together; the tests rely on this order when they
        // compare planes[p] with streams[p].
        for (int p = 0; p < 4; ++p) {
            write(names[p], frame, streams[size_t(p)]);
        }
    }
};

TEST_F(PlaneFiles, ReadsTheFourPlanesOfTheTicketsFrameInOrder)
{
    ASSERT_TRUE(folder.isValid());
    writeAll(12);
    // A different frame beside it, which must not be read.
    write("B1", 13, streams[3]);
    SelectorRun run;
    const auto arrivals = run.run({run.ticket(pattern(), 12)});
    ASSERT_EQ(arrivals.size(), 1u);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(arrivals[0].planes[size_t(p)], decodedPlane(streams[size_t(p)])) << p;
    }
    EXPECT_EQ(run.failures.total(), 0u);
}

TEST_F(PlaneFiles, FailsTheTicketAtTheFirstMissingPlaneAndGoesOn)
{
    // G2 is left out while R1 after it is there, so a single missing plane has to fail the whole
    // ticket.
    write("B1", 12, streams[0]);
    write("G1", 12, streams[1]);
    write("R1", 12, streams[3]);
    writeAll(13);
    SelectorRun run;
    const auto arrivals = run.run({run.ticket(pattern(), 12), run.ticket(pattern(), 13)});
    ASSERT_EQ(arrivals.size(), 2u);
    const auto failed = run.failures.of(12);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], std::make_pair(-1, std::string("Failed to load ticket")));
    EXPECT_EQ(arrivals[0].planes[0], std::vector<uint16_t>(1024, sentinel)) << "nothing was decoded";
    EXPECT_TRUE(run.failures.of(13).empty());
    EXPECT_EQ(arrivals[1].planes[2], decodedPlane(streams[2]));
}

TEST_F(PlaneFiles, SubmitsAnEmptyPlaneAsAnEmptyPart)
{
    writeAll(4);
    // Opening for writing empties the file that writeAll made, so G2 exists with no bytes, unlike
    // a missing file.
    write("G2", 4, QByteArray());
    SelectorRun run;
    const auto arrivals = run.run({run.ticket(pattern(), 4)});
    ASSERT_EQ(arrivals.size(), 1u);
    // The job went to the engine: the empty part cannot start, the others are decoded.
    const auto failed = run.failures.of(4);
    ASSERT_EQ(failed.size(), 1u);
    // The code is -3 here and -1 where loading fails, which shows that the empty file got past
    // loading.
    EXPECT_EQ(failed[0], std::make_pair(-3, std::string("Failed to start J2K decoding")));
    EXPECT_EQ(arrivals[0].planes[3], decodedPlane(streams[3]));
    EXPECT_EQ(arrivals[0].planes[2], std::vector<uint16_t>(1024, sentinel));
}

// The first file read sets the sequence's size: a frame with a file of another size fails to load
// as a whole, and the frames after it are read as before.
TEST_F(PlaneFiles, FailsTheFrameOfAFileOfAnotherSizeThanTheSequences)
{
    writeAll(1);
    const std::vector<QByteArray> others = fourStreams(60);
    const char* names[] = {"B1", "G1", "G2", "R1"};
    for (int p = 0; p < 4; ++p) {
        // Only G1 comes from a different call with its own size. The other three have contents
        // unlike frame 1's, so if one of them were decoded, the comparison below would show it.
        write(names[p], 2, p == 1 ? cameraStream(64, 64, 9) : others[size_t(p)]);
    }
    writeAll(3);
    SelectorRun run;
    const auto arrivals = run.run({run.ticket(pattern(), 1), run.ticket(pattern(), 2), run.ticket(pattern(), 3)});
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_TRUE(run.failures.of(1).empty());
    EXPECT_EQ(run.failures.of(2), (std::vector<std::pair<int, std::string>>{{-1, "Failed to load ticket"}}));
    for (int p = 0; p < 4; ++p) {
        // Frame 2 shows frame 1's planes and not the sentinel, which fits a buffer that is used
        // again without being written.
        EXPECT_EQ(arrivals[1].planes[size_t(p)], arrivals[0].planes[size_t(p)]) << "nothing of frame 2 decoded " << p;
        EXPECT_EQ(arrivals[2].planes[size_t(p)], decodedPlane(streams[size_t(p)])) << p;
    }
    EXPECT_TRUE(run.failures.of(3).empty());
}

TEST_F(PlaneFiles, RefusesAPatternWithAnotherConversion)
{
    writeAll(3);
    SelectorRun run;
    // A name is built only for a decimal conversion; the ticket with %x fails like one whose files
    // cannot be loaded, and it still arrives.
    const std::string bad = QDir(folder.path()).filePath("clip_%s_%x.j2k").toStdString();
    const auto arrivals = run.run({run.ticket(bad, 3)});
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(run.failures.of(3), (std::vector<std::pair<int, std::string>>{{-1, "Failed to load ticket"}}));
}

TEST(CmptoReader, DecodesAJ2kSectionWithoutTouchingAnyFile)
{
    const std::vector<QByteArray> streams = fourStreams(30);
    SelectorRun run;
    // The folder is not meant to exist, so reading plane files would fail the ticket; the section
    // has to win over the clip name.
    Ticket ticket = run.ticket("/nowhere/clip_%s_%05d.j2k", 1);
    ticket.addSection(sectionOf(streams));
    const auto arrivals = run.run({ticket});
    ASSERT_EQ(arrivals.size(), 1u);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(arrivals[0].planes[size_t(p)], decodedPlane(streams[size_t(p)])) << p;
    }
    EXPECT_EQ(run.failures.total(), 0u);
}

TEST(CmptoReader, DecodesTheSdiFramesPartsOverAJ2kSectionAlreadyThere)
{
    const std::vector<QByteArray> streams = fourStreams(40);
    auto sdi = cameraFrame(streams).open();
    ASSERT_NE(sdi, nullptr);
    SelectorRun run;
    Ticket ticket = run.ticket("", 2);
    ticket.addSection(sdi);
    // These parts are plain letters and no code-streams, so the planes only come out right if the
    // SDI frame's parts take their place.
    ticket.addSection(sectionOf({QByteArray(64, 'x'), QByteArray(64, 'y'), QByteArray(64, 'z'), QByteArray(64, 'w')}));
    const auto arrivals = run.run({ticket});
    ASSERT_EQ(arrivals.size(), 1u);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(arrivals[0].planes[size_t(p)], decodedPlane(streams[size_t(p)])) << p;
    }
    EXPECT_EQ(run.failures.total(), 0u);
    EXPECT_EQ(arrivals[0].ticket.deviceId, "PC01004711");
}

// A J2I coded camera reaches the decoder as code-streams: the reader keeps the shared converter,
// which the SDI decode finds installed. Parts without pass records become code-streams of the
// camera's 1024 x 1024 planes that include no code-block, a uniform mid-grey picture, decoded here
// at half resolution into the live preview's planes.
TEST(CmptoReader, ConvertsAJ2iCodedCameraBeforeDecodingIt)
{
    SdiTestFrame camera(2, 4711);
    camera.addCamera(5);
    for (int p = 0; p < 4; ++p) {
        camera.setPart(0, partLocations[p], QByteArray(3, '\0'), 8);
    }
    auto sdi = camera.open();
    ASSERT_NE(sdi, nullptr);
    SelectorRun run({}, 512);
    Ticket ticket = run.ticket("", 6);
    ticket.addSection(sdi);
    const auto arrivals = run.run({ticket});
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_FALSE(arrivals[0].ticket.incomplete);
    for (int p = 0; p < 4; ++p) {
        // 512 * 512 is the number of samples in a plane, 1024 / 2 each way; the last 512 is the
        // value of each sample, half of 1024.
        EXPECT_EQ(arrivals[0].planes[size_t(p)], std::vector<uint16_t>(512 * 512, 512)) << p;
    }
    EXPECT_EQ(run.failures.total(), 0u);
}

TEST(CmptoReader, HoldsTheSharedJ2iConverterUntilItFinishes)
{
    CmptoReader reader;
    ASSERT_TRUE(reader.j2iEngine);
    EXPECT_EQ(J2IConversionEngine::instance(), reader.j2iEngine);
    EXPECT_NE(J2IEngine::instance(), nullptr);
    // A weak pointer does not keep the converter alive, so it can no longer be locked once
    // finish() drops the reader's reference and no other owner is left.
    const QWeakPointer<J2IConversionEngine> held = reader.j2iEngine;
    reader.finish();
    EXPECT_FALSE(reader.j2iEngine);
    EXPECT_FALSE(reader.engine);
    EXPECT_FALSE(held.toStrongRef()) << "nothing else holds the converter";
}

// One way for a ticket to arrive with no plane decoded and no error. Each row sets just one of the
// first three flags, so its effect is seen alone.
struct UndecodedCase
{
    const char* what;
    bool metadataOnly; // the codec cannot read parts: the SDI decode fails
    bool emptyPart;    // one part of four chunks or fewer: the data are incomplete
    bool presetFlag;   // the ticket comes flagged, with a J2K section
    // False when the SDI decode fails: that ticket arrives unflagged, although nothing of it was
    // decoded either.
    bool expectIncomplete;
};

class UndecodedTickets : public ::testing::TestWithParam<UndecodedCase>
{
};

TEST_P(UndecodedTickets, CompleteTheFrameWithoutDecodingOrError)
{
    const UndecodedCase& c = GetParam();
    const std::vector<QByteArray> streams = fourStreams(50);
    SdiTestFrame camera = cameraFrame(streams);
    if (c.emptyPart) {
        // Three chunks fall under the limit of four, so this one part makes the data incomplete
        // while the other three stay whole.
        camera.setLocation(0, partLocations[1], 3000, 3);
    }
    SelectorRun run;
    Ticket ticket = run.ticket("", 5);
    if (c.presetFlag) {
        // The streams are good ones, so only the flag can keep them from being decoded.
        ticket.addSection(sectionOf(streams));
        ticket.incomplete = true;
    } else {
        auto sdi = c.metadataOnly ? camera.openMetadataOnly() : camera.open();
        ASSERT_NE(sdi, nullptr);
        ticket.addSection(sdi);
    }
    const auto arrivals = run.run({ticket});
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].ticket.frameNumber, 5);
    EXPECT_EQ(arrivals[0].ticket.incomplete, c.expectIncomplete);
    EXPECT_TRUE(arrivals[0].ticket.errorText.empty());
    for (int p = 0; p < 4; ++p) {
        // All four planes must be untouched, also those whose own parts are whole: one bad part
        // stops the frame.
        EXPECT_EQ(arrivals[0].planes[size_t(p)], std::vector<uint16_t>(1024, sentinel)) << p;
    }
    EXPECT_EQ(run.failures.total(), 0u);
}

// The last argument names each test after its what text, so those texts may hold only letters,
// digits and underscores and must differ.
INSTANTIATE_TEST_SUITE_P(CmptoReader, UndecodedTickets,
                         ::testing::Values(UndecodedCase{"sdi_decode_fails", true, false, false, false},
                                           UndecodedCase{"empty_sdi_part", false, true, false, true},
                                           UndecodedCase{"flagged_ticket", false, false, true, true}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
