/*
 * Checks how an SDI frame becomes sections on a ticket: the metadata section with the device name
 * and the ticket's camera, and the J2K section with that camera's parts. Test frames are built
 * with known bytes per camera and location, opened through the codec and decoded for one ticket
 * per camera. The expected order of the parts is written out here by hand, so it does not lean on
 * the code under test. J2I cameras take another path, through an engine that has to be installed
 * before decode is called.
 */
#include "Dimensions.h"
#include "J2IEngine.h"
#include "J2KTicketSection.h"
#include "SDITicketSection.h"
#include "SdiMetadataCodec.h"
#include "SdiMetadataTicketSection.h"
#include "SdiTestFrame.h"
#include "Ticket.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Builds a record with one device block followed by camera blocks numbered from 0 to cameras - 1.
// The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
SdiMetadata recordWith(uint32_t model, uint32_t serial, int cameras)
{
    SdiMetadata record;
    record.clear();
    SdiDeviceBlock device = SdiDeviceBlock::create();
    device.setU32(4, model);
    device.setU32(8, serial);
    EXPECT_TRUE(record.appendBlock(device));
    for (int i = 0; i < cameras; ++i) {
        EXPECT_TRUE(record.appendBlock(SdiCameraBlock::create(i)));
    }
    return record;
}

Ticket cameraTicket(int sourceId)
{
    Ticket ticket;
    ticket.sourceId = sourceId;
    // A marker value: a test that still finds it knows that the device name was not written.
    ticket.deviceId = "unchanged";
    return ticket;
}

} // namespace

TEST(SdiMetadataTicketSection, NamesTheDeviceFromModelAndSerialAndFindsTheTicketsCamera)
{
    // Model 2 is written as 01 and model 0 as 00, followed by the serial padded to six digits: 42
    // becomes 000042, while the seven digits of 1234567 are kept whole. Model 1 with serial 0 is
    // no error but gives no name. In the last row the model is known, yet camera 3 is missing
    // among cameras 0 to 2, and the name stays unwritten too.
    struct Case
    {
        uint32_t model;
        uint32_t serial;
        int cameras;
        int sourceId;
        const char* error;
        const char* deviceId;
    } cases[] = {
        {2, 42, 8, 3, "", "PC01000042"},
        {0, 1234567, 8, 0, "", "PC001234567"},
        {1, 0, 8, 7, "", "unchanged"},
        {3, 42, 8, 0, "Unknown device model: 3", "unchanged"},
        {2, 42, 3, 3, "Frame contains invalid metadata", "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceId);
        SdiMetadata record = recordWith(c.model, c.serial, c.cameras);
        Ticket ticket = cameraTicket(c.sourceId);
        SdiMetadataTicketSection section;
        EXPECT_EQ(section.parse(record, ticket).toStdString(), c.error);
        EXPECT_EQ(ticket.deviceId, c.deviceId);
        // An empty error text means success; only then is there a camera block to look at.
        if (!*c.error) {
            ASSERT_TRUE(section.cameraBlock);
            EXPECT_EQ(int(section.cameraBlock->sensorIndex()), c.sourceId);
            EXPECT_TRUE(section.checkImageMetadata(ticket).isEmpty());
        }
    }
    SdiMetadata empty;
    empty.clear();
    Ticket ticket = cameraTicket(0);
    EXPECT_EQ(SdiMetadataTicketSection().parse(empty, ticket), "No blocks in metadata");
    EXPECT_EQ(SdiMetadataTicketSection().checkImageMetadata(ticket), "No image metadata");
}

TEST(SDITicketSection, RefusesToDecodeWithoutAnOpenCodecAndLeavesTheTicketAlone)
{
    SDITicketSection section;
    Ticket ticket = cameraTicket(0);
    // The checks run in a fixed order, codec, then data, then whether the codec is open. Each step
    // below supplies just what the previous message complained about, so that the next check is
    // reached.
    EXPECT_EQ(section.decode(ticket, 2), "Null SDI Data Frame provided");
    section.codec = QSharedPointer<SdiMetadataCodec>::create();
    EXPECT_EQ(section.decode(ticket, 2), "Null SDI Data provided");
    section.frame = QByteArray(16, 0);
    EXPECT_EQ(section.decode(ticket, 2), "SDI Data Frame not opened for reading");
    EXPECT_TRUE(ticket.sections.empty());
}

TEST(J2KTicketSection, HasThreePartsForLayoutSevenAndCopiesShareTheBuffers)
{
    J2KTicketSection three(3);
    EXPECT_EQ(three.partCount, 3);
    auto copy = std::static_pointer_cast<J2KTicketSection>(three.clone());
    // This compares the pointers and not the bytes: the clone refers to the same buffer, so a
    // write through one section shows in the other.
    EXPECT_EQ(copy->parts[0], three.parts[0]);
    EXPECT_EQ(copy->name(), "J2KTicketSection");
}

// Decoding whole frames written by the codec.
namespace {

constexpr int fourPlanes = Dimensions::BayerRGGB;
constexpr int threePlanes = Dimensions::BayerRGB;
// Bytes that one chunk adds to a part, so five chunks make 6000.
constexpr int chunkBytes = 1200;

// Which location each part comes from, as the frame format lays them out.
std::vector<SdiTestFrame::Location> partOrder(int planeLayout, int codingMode)
{
    using L = SdiTestFrame::Location;
    // Three planes leave out one location: C for coding modes 0 and 1, D from mode 2 on. Four
    // planes use the same order in every mode. The position in the list is the part index that
    // decode uses, also in its error texts.
    if (planeLayout == threePlanes) {
        return codingMode < 2 ? std::vector<L>{L::A, L::B, L::D} : std::vector<L>{L::C, L::A, L::B};
    }
    return {L::C, L::D, L::A, L::B};
}

// The first argument differs for every camera and location, as location stays below 10, so a part
// taken from the wrong place does not compare equal. The length grows with both, from 1500 up to
// 7399 for camera 7 and location 3, which no longer fits the minimum of five chunks.
QByteArray partBytes(int camera, int location)
{
    return SdiTestFrame::codeStream(10 * camera + location, 1500 + 700 * camera + 333 * location);
}

// A camera frame of model code 2, serial 42, with `cameras` camera blocks each carrying four parts
// of at least five chunks.
SdiTestFrame fullFrame(int cameras, int codingMode = 0)
{
    SdiTestFrame frame(2, 42);
    for (int c = 0; c < cameras; ++c) {
        frame.addCamera(codingMode);
        for (int location = 0; location < 4; ++location) {
            frame.setPart(c, SdiTestFrame::Location(location), partBytes(c, location), 5);
        }
    }
    return frame;
}

int chunksAt(const SdiTestFrame& frame, int camera, SdiTestFrame::Location location)
{
    // The count is asked of the frame because a long part takes more chunks than the minimum given
    // to setPart.
    return frame.camera(camera).location(location).second;
}

// A part holds its chunks' worth of bytes: the code-stream, then the frame's padding (all 1 bits).
// The chunks' bit stream ends in one 16-bit word whose bits beyond the stream are 0, and the
// rest of the part is filled with 0xFFFF.
void expectPart(const J2KTicketSection& section, int part, const QByteArray& bytes, int chunkCount, char padding)
{
    SCOPED_TRACE(part);
    // The loop below indexes the buffer up to this size, so a wrong size has to end the check
    // here. ASSERT leaves only this helper; the calling test goes on with its next part.
    ASSERT_EQ(section.partSizes[std::size_t(part)], int64_t(chunkCount) * chunkBytes);
    const QByteArray& buffer = *section.parts[std::size_t(part)];
    // The buffer may be larger than the part; partSizes tells how much of it counts.
    ASSERT_GE(buffer.size(), chunkCount * chunkBytes);
    EXPECT_TRUE(buffer.left(bytes.size()) == bytes);
    std::vector<int> unpadded;
    for (int i = bytes.size(); i < chunkCount * chunkBytes; ++i) {
        // For a stream of 1500 bytes in five chunks this looks at bytes 1500 to 5999 and collects
        // those that are not padding.
        if (buffer[i] != padding) {
            unpadded.push_back(i);
        }
    }
    ASSERT_LE(unpadded.size(), 2u);
    if (!unpadded.empty()) {
        // Two leftover bytes must be the halves of one 16-bit word, such as 5998 and 5999, which
        // both give 2999.
        EXPECT_EQ(unpadded.front() / 2, unpadded.back() / 2);
        // Every symbol carries at least 9 bits.
        EXPECT_GE(unpadded.front(), chunkCount * chunkBytes * 9 / 10);
    }
}

// The array is taken by value, and Qt detaches it on the first write, so the caller's bytes stay
// as they were.
QByteArray inverted(QByteArray bytes)
{
    for (char& b : bytes) {
        b = char(~b);
    }
    return bytes;
}

// Converts J2I parts by reading their chunks through the codec and inverting every byte, so that
// a test can tell converted data from raw data.
class InvertingJ2IEngine : public J2IEngine
{
public:
    // Fills the sizes and buffers as decode expects them and returns the preset result afterwards.
    // An error result therefore arrives with the parts already filled, which lets a test see that
    // decode still adds nothing.
    int process(J2KTicketSection& section, const SdiCameraBlock& camera, const QSharedPointer<SdiMetadataCodec>& codec,
                int planeLayout) override
    {
        ++calls;
        sensor = int(camera.sensorIndex());
        layout = planeLayout;
        codecSeen = codec.data();
        for (int i = 0; i < section.partCount; ++i) {
            const auto location = SdiMetadata::partLocation(camera, planeLayout, i);
            const int size = location.second * chunkBytes;
            // The size is stored before the empty check, so a part without chunks ends with size
            // 0, from which decode marks the ticket incomplete.
            section.partSizes[std::size_t(i)] = size;
            if (size == 0) {
                continue;
            }
            QByteArray& buffer = *section.parts[std::size_t(i)];
            buffer.resize(size);
            codec->readSubFrame(reinterpret_cast<uint16_t*>(buffer.data()), size, location.first, location.second);
            buffer = inverted(buffer);
        }
        return result;
    }

    // decode accepts 0 and -2 in these tests and refuses -1, -3 and 1.
    int result = 0;
    int calls = 0;
    int sensor = -1;
    int layout = -1;
    // Kept only to compare its address with the section's codec.
    const SdiMetadataCodec* codecSeen = nullptr;
};

// Installs an engine for one test and takes it out again.
class InstalledJ2IEngine
{
public:
    // The engine is installed for the whole process, so it must be taken out before it is
    // destroyed. Declare this object after the engine: locals are destroyed in reverse order, and
    // the removal then comes first.
    explicit InstalledJ2IEngine(J2IEngine* engine) { J2IEngine::install(engine); }
    ~InstalledJ2IEngine() { J2IEngine::install(nullptr); }
    // A copy would take the engine out when it ends, while the first object still counts on it.
    InstalledJ2IEngine(const InstalledJ2IEngine&) = delete;
    InstalledJ2IEngine& operator=(const InstalledJ2IEngine&) = delete;
};

} // namespace

TEST(SDITicketSection, DecodeGivesEveryCameraItsMetadataAndExactlyItsParts)
{
    const SdiTestFrame frame = fullFrame(8);
    auto sdi = frame.open();
    ASSERT_TRUE(sdi);
    for (int layout : {fourPlanes, threePlanes}) {
        for (int source = 0; source < 8; ++source) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << " camera " << source);
            Ticket ticket = cameraTicket(source);
            // A stale section of the same name is replaced.
            ticket.addSection(std::make_shared<J2KTicketSection>());
            // Kept to show below that decode puts a new section in place instead of refilling the
            // old one.
            const auto stale = ticket.get<J2KTicketSection>();
            ASSERT_EQ(sdi->decode(ticket, layout), "");
            EXPECT_EQ(ticket.deviceId, "PC01000042");
            EXPECT_FALSE(ticket.incomplete);

            const auto metadata = ticket.get<SdiMetadataTicketSection>();
            ASSERT_TRUE(metadata);
            ASSERT_TRUE(metadata->cameraBlock);
            ASSERT_TRUE(metadata->deviceBlock);
            EXPECT_EQ(int(metadata->cameraBlock->sensorIndex()), source);
            EXPECT_EQ(metadata->deviceBlock->serialNumber(), 42u);
            EXPECT_FLOAT_EQ(metadata->cameraBlock->fieldOfView(), 195.0f);
            // fullFrame adds only cameras and their parts, so there is no motion block to find.
            EXPECT_FALSE(metadata->motionBlock);

            const auto parts = ticket.get<J2KTicketSection>();
            ASSERT_TRUE(parts);
            EXPECT_NE(parts, stale);
            const auto order = partOrder(layout, 0);
            ASSERT_EQ(parts->partCount, int(order.size()));
            for (int i = 0; i < parts->partCount; ++i) {
                expectPart(*parts, i, partBytes(source, order[std::size_t(i)]),
                           chunksAt(frame, source, order[std::size_t(i)]), char(0xFF));
            }
        }
    }
}

TEST(SDITicketSection, CamerasOfOneFrameDecodeOnSeveralThreadsAtOnce)
{
    // The tickets of one frame share its section and codec, each decoded by its reader's thread.
    const SdiTestFrame frame = fullFrame(8);
    auto sdi = frame.open();
    ASSERT_TRUE(sdi);
    std::vector<Ticket> tickets;
    for (int source = 0; source < 8; ++source) {
        tickets.push_back(cameraTicket(source));
    }
    // Tickets and errors have their full size before the first thread starts. Each thread then
    // writes only its own elements, and neither vector reallocates under a running thread.
    std::vector<QString> errors(tickets.size());
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        // The index is captured by value, because the loop goes on changing it while the thread
        // runs.
        readers.emplace_back([&, i] { errors[i] = sdi->decode(tickets[i], fourPlanes); });
    }
    for (std::thread& reader : readers) {
        // The joins come before any result is read, so the threads' writes are complete and
        // visible here.
        reader.join();
    }
    const auto order = partOrder(fourPlanes, 0);
    for (int source = 0; source < 8; ++source) {
        SCOPED_TRACE(source);
        EXPECT_EQ(errors[std::size_t(source)], "");
        const auto parts = tickets[std::size_t(source)].get<J2KTicketSection>();
        ASSERT_TRUE(parts);
        for (int i = 0; i < 4; ++i) {
            expectPart(*parts, i, partBytes(source, order[std::size_t(i)]),
                       chunksAt(frame, source, order[std::size_t(i)]), char(0xFF));
        }
    }
    // Nothing damaged this frame, so a correction would mean that the shared codec misread a
    // chunk.
    EXPECT_EQ(sdi->codec->correctedErrorCount(), 0u);
}

TEST(SDITicketSection, AbsentPartMakesTheTicketIncompleteOnlyWhenTheLayoutUsesIt)
{
    using L = SdiTestFrame::Location;
    // Counts of 0, 3 and 4 chunks all mean an absent part; five is the smallest count read as data
    // in these tests. The same location has a different part index in each layout: D is part 1 of
    // four planes but part 2 of three. Three planes do not use C in coding mode 0, so its absence
    // goes unnoticed there.
    struct Case
    {
        L location;
        int chunkCount; // at chunks that carry filler
        int layout;
        int absentPart; // -1: every part present
    } cases[] = {
        {L::D, 4, fourPlanes, 1},   {L::D, 0, threePlanes, 2}, {L::C, 4, fourPlanes, 0},
        {L::C, 4, threePlanes, -1}, {L::A, 3, threePlanes, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "location " << c.location << " layout " << c.layout);
        SdiTestFrame frame = fullFrame(2);
        // Only camera 1 is changed, the one whose ticket is decoded.
        frame.setLocation(1, c.location, 3000, c.chunkCount);
        auto sdi = frame.open();
        ASSERT_TRUE(sdi);
        Ticket ticket = cameraTicket(1);
        // An absent part is no error: decode succeeds, and only the incomplete flag and a part
        // size of 0 tell of it.
        ASSERT_EQ(sdi->decode(ticket, c.layout), "");
        EXPECT_EQ(ticket.incomplete, c.absentPart >= 0);
        const auto parts = ticket.get<J2KTicketSection>();
        ASSERT_TRUE(parts);
        const auto order = partOrder(c.layout, 0);
        for (int i = 0; i < parts->partCount; ++i) {
            if (i == c.absentPart) {
                EXPECT_EQ(parts->partSizes[std::size_t(i)], 0);
            } else {
                expectPart(*parts, i, partBytes(1, order[std::size_t(i)]), chunksAt(frame, 1, order[std::size_t(i)]),
                           char(0xFF));
            }
        }
    }
}

TEST(SDITicketSection, PartOfFiveChunksIsReadAsSixThousandBytes)
{
    SdiTestFrame frame(0, 7);
    frame.addCamera();
    // 200 bytes fit in a single chunk, so the minimum of five decides the size: 5 * 1200 = 6000,
    // nearly all of it padding.
    const QByteArray small = SdiTestFrame::codeStream(3, 200);
    for (int location = 0; location < 4; ++location) {
        frame.setPart(0, SdiTestFrame::Location(location), small, 5);
    }
    auto sdi = frame.open();
    ASSERT_TRUE(sdi);
    Ticket ticket = cameraTicket(0);
    ASSERT_EQ(sdi->decode(ticket, fourPlanes), "");
    EXPECT_EQ(ticket.deviceId, "PC00000007");
    const auto parts = ticket.get<J2KTicketSection>();
    ASSERT_TRUE(parts);
    for (int i = 0; i < 4; ++i) {
        expectPart(*parts, i, small, 5, char(0xFF));
        EXPECT_EQ(parts->partSizes[std::size_t(i)], 6000);
    }
}

TEST(SDITicketSection, PartRangeOutsideTheDataChunksFailsAndAddsNothing)
{
    using L = SdiTestFrame::Location;
    // The last data chunk is 4035, which the final row reaches exactly with 4031 + 5 - 1. The A
    // row ends one chunk later, at 4036, and the C row already starts there. The B row uses the
    // largest 16-bit values for both fields.
    struct Case
    {
        L location;
        int firstChunk;
        int chunkCount;
        const char* error;
    } cases[] = {
        // Parts are read in the order C, D, A, B: the failing part's index is in the text.
        {L::A, 4030, 7, "Could not read sub frame 2 from sdi frame: -6"},
        {L::C, 4036, 5, "Could not read sub frame 0 from sdi frame: -6"},
        {L::B, 65535, 65535, "Could not read sub frame 3 from sdi frame: -6"},
        {L::D, 4031, 5, ""}, // ends with the last data chunk
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        SdiTestFrame frame = fullFrame(1);
        frame.setLocation(0, c.location, c.firstChunk, c.chunkCount);
        auto sdi = frame.open();
        ASSERT_TRUE(sdi);
        Ticket ticket = cameraTicket(0);
        EXPECT_EQ(sdi->decode(ticket, fourPlanes), c.error);
        // Sections are there exactly when there is no error. In the A row parts 0 and 1 lie in
        // range and only part 2 fails, yet neither they nor the metadata reach the ticket.
        EXPECT_EQ(ticket.sections.empty(), *c.error != 0);
        EXPECT_FALSE(ticket.incomplete);
    }
}

TEST(SDITicketSection, UncorrectableChunkInsideAPartStopsTheExtraction)
{
    SdiTestFrame frame = fullFrame(1);
    // D is part 1 of four planes, hence the index in the expected text; C, part 0, is intact and
    // is read before it.
    const int chunk = frame.camera(0).location(SdiTestFrame::D).first;
    auto sdi = frame.open([chunk](uint32_t* words) {
        // Two errors in one group and bit plane: the Hamming code miscorrects, the check values
        // see it.
        uint32_t* data = words + SdiMetadataCodec::headerWords + SdiMetadataCodec::chunkWords * chunk;
        // Bit 0 of word 0 and bit 20 of word 2 are flipped in the first chunk of the part.
        data[0] ^= 1u;
        data[2] ^= 1u << 20;
    });
    ASSERT_TRUE(sdi);
    Ticket ticket = cameraTicket(0);
    EXPECT_EQ(sdi->decode(ticket, fourPlanes), "Could not read sub frame 1 from sdi frame: -3");
    EXPECT_TRUE(ticket.sections.empty());
}

TEST(SDITicketSection, CodecOpenedForMetadataOnlyCannotBeDecoded)
{
    auto sdi = fullFrame(1).openMetadataOnly();
    Ticket ticket = cameraTicket(0);
    // The codec was opened here, but without the data chunks, and decode answers as it does for a
    // codec that was never opened.
    EXPECT_EQ(sdi->decode(ticket, fourPlanes), "SDI Data Frame not opened for reading");
    EXPECT_TRUE(ticket.sections.empty());
}

TEST(SDITicketSection, J2IPartsGoThroughTheInstalledEngine)
{
    const SdiTestFrame frame = fullFrame(3, 2);
    auto sdi = frame.open();
    ASSERT_TRUE(sdi);
    InvertingJ2IEngine engine;
    InstalledJ2IEngine installed(&engine);
    // Both results count as success; -2 must not be taken for a failure because it is negative.
    for (int result : {0, -2}) {
        for (int layout : {fourPlanes, threePlanes}) {
            SCOPED_TRACE(testing::Message() << "result " << result << " layout " << layout);
            engine.result = result;
            engine.calls = 0;
            Ticket ticket = cameraTicket(2);
            ASSERT_EQ(sdi->decode(ticket, layout), "");
            // One call converts all parts of the camera; the engine is not called once per part.
            EXPECT_EQ(engine.calls, 1);
            EXPECT_EQ(engine.sensor, 2);
            EXPECT_EQ(engine.layout, layout);
            EXPECT_EQ(engine.codecSeen, sdi->codec.data());
            EXPECT_FALSE(ticket.incomplete);
            const auto parts = ticket.get<J2KTicketSection>();
            ASSERT_TRUE(parts);
            const auto order = partOrder(layout, 2);
            ASSERT_EQ(parts->partCount, int(order.size()));
            for (int i = 0; i < parts->partCount; ++i) {
                // The engine inverts the padding along with the stream, so 0xFF turns into 0x00.
                // Parts read directly, without the engine, would fail both comparisons.
                expectPart(*parts, i, inverted(partBytes(2, order[std::size_t(i)])),
                           chunksAt(frame, 2, order[std::size_t(i)]), char(0x00));
            }
        }
    }
}

TEST(SDITicketSection, J2IPartTheEngineLeavesEmptyMakesTheTicketIncomplete)
{
    SdiTestFrame frame = fullFrame(1, 2);
    // D loses all its chunks, so the engine reports size 0 for it wherever the layout asks for it.
    frame.setLocation(0, SdiTestFrame::D, 0, 0);
    auto sdi = frame.open();
    ASSERT_TRUE(sdi);
    InvertingJ2IEngine engine;
    InstalledJ2IEngine installed(&engine);
    // Three planes take C, A and B of a J2I camera; four planes need D too.
    Ticket three = cameraTicket(0);
    ASSERT_EQ(sdi->decode(three, threePlanes), "");
    EXPECT_FALSE(three.incomplete);
    Ticket four = cameraTicket(0);
    ASSERT_EQ(sdi->decode(four, fourPlanes), "");
    EXPECT_TRUE(four.incomplete);
    EXPECT_EQ(four.get<J2KTicketSection>()->partSizes[1], 0);
}

TEST(SDITicketSection, J2IFailsWhenTheEngineFailsOrNoneIsInstalled)
{
    // Coding mode 5 takes the same J2I path as mode 2 in the tests above.
    auto sdi = fullFrame(1, 5).open();
    ASSERT_TRUE(sdi);
    {
        // No engine is installed at this point, since the guard of each earlier test took its own
        // out again.
        Ticket ticket = cameraTicket(0);
        EXPECT_EQ(sdi->decode(ticket, fourPlanes), "Failed to process J2I -> J2K");
        EXPECT_TRUE(ticket.sections.empty());
    }
    InvertingJ2IEngine engine;
    InstalledJ2IEngine installed(&engine);
    // 1 is refused as well, so a positive result is no success either.
    for (int result : {-1, -3, 1}) {
        SCOPED_TRACE(result);
        engine.result = result;
        Ticket ticket = cameraTicket(0);
        EXPECT_EQ(sdi->decode(ticket, fourPlanes), "Failed to process J2I -> J2K");
        // The engine had filled its parts before it returned the error, and still none of them is
        // added.
        EXPECT_TRUE(ticket.sections.empty());
        EXPECT_FALSE(ticket.incomplete);
    }
}
