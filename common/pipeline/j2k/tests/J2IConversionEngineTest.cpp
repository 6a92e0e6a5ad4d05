#include "J2IConversionEngine.h"
#include "Dimensions.h"
#include "J2KTicketSection.h"
#include "J2kCodestreamWriter.h"
#include "J2kEncodeRunnable.h"
#include "J2kTestSupport.h"
#include "SDITicketSection.h"
#include "SdiMetadataCodec.h"
#include "SdiTestFrame.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using j2ktest::Record;
using L = SdiTestFrame::Location;

namespace {

constexpr int fourPlanes = Dimensions::BayerRGGB;
constexpr int threePlanes = Dimensions::BayerRGB;

QByteArray bytesOf(const std::vector<uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

// The code-stream a new writer makes of the records.
std::vector<uint8_t> streamOf(const std::vector<uint8_t>& records, int option = 0)
{
    auto writer = J2kCodestreamWriter::create(option);
    const std::vector<uint8_t> source = j2ktest::workBuffer(records);
    std::vector<uint8_t> out(400000);
    EXPECT_EQ(writer->encode(source.data(), source.size(), out.data(), out.size(), option), 0);
    out.resize(writer->codestreamLength());
    return out;
}

// Part i holds the code-stream from its first byte and is sized to its capacity.
void expectStream(const J2KTicketSection& section, int part, const std::vector<uint8_t>& stream, int64_t size)
{
    SCOPED_TRACE(testing::Message() << "part " << part);
    ASSERT_EQ(section.partSizes[std::size_t(part)], size);
    const QByteArray& bytes = *section.parts[std::size_t(part)];
    ASSERT_GE(int64_t(bytes.size()), size);
    ASSERT_LE(stream.size() + 2, std::size_t(size));
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), reinterpret_cast<const uint8_t*>(bytes.constData())));
}

void expectFallback(const J2KTicketSection& section, int part)
{
    SCOPED_TRACE(testing::Message() << "part " << part);
    ASSERT_EQ(section.partSizes[std::size_t(part)], 108);
    const QByteArray& bytes = *section.parts[std::size_t(part)];
    ASSERT_GE(bytes.size(), 108);
    EXPECT_TRUE(std::equal(J2IConversionEngine::fallbackCodestream, J2IConversionEngine::fallbackCodestream + 108,
                           reinterpret_cast<const uint8_t*>(bytes.constData())));
}

const std::vector<uint8_t> smallRecords = j2ktest::records({{4, 6, 300}, {4, 5, 200}, {80, 3, 900}, {80, 2, 400}});

} // namespace

TEST(J2IConversionEngine, SizesEachPartByItsChunksAndConvertsItInPlace)
{
    const std::vector<uint8_t> plane = j2ktest::referenceFile("plane0.j2i");
    const std::vector<uint8_t> planeStream = j2ktest::referenceFile("plane0.j2k");
    SdiTestFrame frame(2, 42);
    frame.addCamera(5);
    frame.setPart(0, L::C, bytesOf(smallRecords), 5);
    frame.setPart(0, L::D, bytesOf(smallRecords), 9);
    frame.setPart(0, L::A, bytesOf(j2ktest::records({{4, 0, 20}})), 4);
    frame.setPart(0, L::B, bytesOf(plane));
    const int planeChunks = frame.camera(0).location(L::B).second;
    auto sdi = frame.open();
    ASSERT_TRUE(sdi);
    const auto engine = J2IConversionEngine::instance();
    const std::vector<uint8_t> small = streamOf(smallRecords);
    const auto planeCapacity = int64_t(double(planeChunks) * 1.2 * 1200.0);

    struct Case
    {
        int layout;
        int partCount;
    };
    for (const Case c : {Case{fourPlanes, 4}, Case{threePlanes, 3}, Case{fourPlanes, 4}}) {
        SCOPED_TRACE(c.layout);
        J2KTicketSection section(c.partCount);
        section.partSizes[3] = 77; // a part the layout does not have stays as it was
        section.parts[1]->fill('x', 20000);
        ASSERT_EQ(engine->process(section, frame.camera(0), sdi->codec, c.layout), 0);
        if (c.partCount == 4) {
            // C, D, A, B: 5 chunks give 7200 bytes, 9 give 12,959 (the product in doubles), 4 nothing.
            expectStream(section, 0, small, 7200);
            expectStream(section, 1, small, 12959);
            EXPECT_EQ(section.parts[1]->size(), 20000); // a larger buffer is kept
            EXPECT_EQ(section.partSizes[2], 0);
            expectStream(section, 3, planeStream, planeCapacity);
        } else {
            // C, A, B.
            expectStream(section, 0, small, 7200);
            EXPECT_EQ(section.partSizes[1], 0);
            expectStream(section, 2, planeStream, planeCapacity);
            EXPECT_EQ(section.partSizes[3], 77);
        }
    }
}

TEST(J2IConversionEngine, PartsThatCannotBeConvertedGetExactlyTheFallbackStream)
{
    SdiTestFrame frame(2, 42);
    frame.addCamera(5);
    frame.setPart(0, L::C, bytesOf(smallRecords), 6);
    frame.setPart(0, L::D, bytesOf(smallRecords), 6);
    frame.setPart(0, L::A, bytesOf(j2ktest::records({{9, 7, 40}})), 6); // corrupt records
    frame.setPart(0, L::B, bytesOf(smallRecords), 6);
    const int damaged = frame.camera(0).location(L::D).first;
    auto sdi = frame.open([damaged](uint32_t* words) {
        // Two errors in one group and bit plane: beyond correction.
        uint32_t* data = words + SdiMetadataCodec::headerWords + SdiMetadataCodec::chunkWords * damaged;
        data[0] ^= 1u;
        data[2] ^= 1u << 20;
    });
    ASSERT_TRUE(sdi);
    const auto engine = J2IConversionEngine::instance();
    const std::vector<uint8_t> small = streamOf(smallRecords);
    {
        J2KTicketSection section;
        testing::internal::CaptureStdout();
        ASSERT_EQ(engine->process(section, frame.camera(0), sdi->codec, fourPlanes), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Data is corrupted: first pass index must be divisible by three\n");
        expectStream(section, 0, small, 8640);
        expectFallback(section, 1); // uncorrectable chunk
        expectFallback(section, 2); // records the writer refuses
        expectStream(section, 3, small, 8640);
    }

    // Chunk ranges are taken from the frame: one beyond its data chunks, one larger than a work
    // buffer, and no codec at all, each give the fallback into whatever buffer the part had.
    struct Range
    {
        const char* name;
        int first;
        int count;
    };
    for (const Range r : {Range{"beyond the frame", SdiMetadataCodec::dataChunkCount - 5, 6},
                          Range{"negative first chunk", -3, 10}, Range{"more than a work buffer", 4, 253}}) {
        SCOPED_TRACE(r.name);
        SdiTestFrame bad = frame;
        bad.setLocation(0, L::C, r.first, r.count);
        auto badSdi = bad.open();
        ASSERT_TRUE(badSdi);
        J2KTicketSection section;
        testing::internal::CaptureStdout();
        ASSERT_EQ(engine->process(section, bad.camera(0), badSdi->codec, fourPlanes), 0);
        testing::internal::GetCapturedStdout();
        expectFallback(section, 0);
    }
    J2KTicketSection section;
    ASSERT_EQ(engine->process(section, frame.camera(0), QSharedPointer<SdiMetadataCodec>(), fourPlanes), 0);
    for (int i = 0; i < 4; ++i) {
        expectFallback(section, i);
    }
}

TEST(J2IConversionEngine, CodingModeSelectsTheOptionAndOnlyAChangeRemakesTheWriters)
{
    // A writer keeps the zero bit-planes of code-blocks from its last code-stream with records for
    // them, so a code-stream of code-block 4 alone shows whether its writer is the old one (after
    // first) or a new one.
    const std::vector<uint8_t> first = j2ktest::records({{4, 6, 30}, {5, 9, 30}, {6, 9, 30}, {7, 9, 30}, {2, 6, 40}});
    const std::vector<uint8_t> lone = j2ktest::records({{4, 3, 30}});
    const std::vector<uint8_t> lifted = j2ktest::records({{2, 9, 30}, {2, 8, 30}});
    std::vector<uint8_t> kept;
    {
        auto writer = J2kCodestreamWriter::create(0);
        const std::vector<uint8_t> a = j2ktest::workBuffer(first);
        const std::vector<uint8_t> b = j2ktest::workBuffer(lone);
        std::vector<uint8_t> out(20000);
        ASSERT_EQ(writer->encode(a.data(), a.size(), out.data(), out.size(), 0), 0);
        writer->reset();
        ASSERT_EQ(writer->encode(b.data(), b.size(), out.data(), out.size(), 0), 0);
        out.resize(writer->codestreamLength());
        kept = out;
    }
    const std::vector<uint8_t> fresh = streamOf(lone);
    ASSERT_NE(kept, fresh);

    struct Step
    {
        int mode;
        const std::vector<uint8_t>* records;
        std::vector<uint8_t> expected; // empty: not checked
        int option;
    };
    const Step steps[] = {
        {5, &first, {}, 0},
        {5, &lone, kept, 0},
        {6, &lone, fresh, 1},
        {6, &first, {}, 1},
        {7, &lone, kept, 1},
        {5, &lone, fresh, 0},
        {0x40, &lifted, streamOf(lifted, 1), 1},
        {2, &lifted, streamOf(lifted, 0), 0},
    };
    SdiTestFrame frame(2, 42);
    for (const Step& s : steps) {
        const int camera = frame.addCamera(s.mode);
        for (L location : {L::A, L::B, L::C, L::D}) {
            frame.setPart(camera, location, bytesOf(*s.records), 5);
        }
    }
    auto sdi = frame.open();
    ASSERT_TRUE(sdi);
    const auto engine = J2IConversionEngine::instance();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i << " mode " << steps[i].mode);
        J2KTicketSection section;
        ASSERT_EQ(engine->process(section, frame.camera(int(i)), sdi->codec, fourPlanes), 0);
        for (int part = 0; part < 4; ++part) {
            EXPECT_EQ(engine->runnable(part)->encoder().option(), steps[i].option);
            if (!steps[i].expected.empty()) {
                expectStream(section, part, steps[i].expected, 7200);
            }
        }
    }
}

TEST(J2IConversionEngine, TwoCamerasConvertedFromTwoThreadsAtOnceAreEachRight)
{
    const char* const names[] = {"plane0", "plane1", "plane2", "gap1"};
    std::vector<std::vector<uint8_t>> streams;
    SdiTestFrame frame(2, 42);
    frame.addCamera(5);
    frame.addCamera(5);
    const L locations[] = {L::C, L::D, L::A, L::B};
    for (int i = 0; i < 4; ++i) {
        const std::vector<uint8_t> records = j2ktest::referenceFile(std::string(names[i]) + ".j2i");
        streams.push_back(j2ktest::referenceFile(std::string(names[i]) + ".j2k"));
        // Camera 1 has the planes in the other order.
        frame.setPart(0, locations[i], bytesOf(records));
        frame.setPart(1, locations[3 - i], bytesOf(records));
    }
    auto sdi = frame.open();
    ASSERT_TRUE(sdi);
    // The engine, and so its thread pool, ends on this thread: a pool that ends on a thread Qt did
    // not start leaves Qt's record of that thread behind (LeakSanitizer sees it), and the program's
    // readers run on QThreads.
    const auto keep = J2IConversionEngine::instance();
    constexpr int rounds = 6;
    std::atomic<int> wrong{0};
    auto convert = [&](int camera) {
        // Each thread takes the engine for itself, as the frame readers do.
        const auto engine = J2IConversionEngine::instance();
        for (int round = 0; round < rounds; ++round) {
            J2KTicketSection section;
            engine->process(section, frame.camera(camera), sdi->codec, fourPlanes);
            for (int part = 0; part < 4; ++part) {
                const std::vector<uint8_t>& stream = streams[std::size_t(camera == 0 ? part : 3 - part)];
                const QByteArray& bytes = *section.parts[std::size_t(part)];
                const int64_t capacity =
                    int64_t(double(frame.camera(camera).location(locations[part]).second) * 1.2 * 1200.0);
                if (section.partSizes[std::size_t(part)] != capacity || std::size_t(bytes.size()) < stream.size() ||
                    !std::equal(stream.begin(), stream.end(), reinterpret_cast<const uint8_t*>(bytes.constData()))) {
                    ++wrong;
                }
            }
        }
    };
    std::thread a(convert, 0);
    std::thread b(convert, 1);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(J2IConversionEngine, InstalledForwarderTakesTheSharedEngineForEveryConversion)
{
    J2IConversionEngine::installForwarder();
    J2IEngine* installed = J2IEngine::instance();
    ASSERT_NE(installed, nullptr);
    {
        const auto a = J2IConversionEngine::instance();
        const auto b = J2IConversionEngine::instance();
        EXPECT_EQ(a, b);
        EXPECT_EQ(J2IEngine::instance(), installed);
    }
    // Nobody holds the engine now: a frame decode through the pipeline still converts its camera,
    // and the part of four chunks (D, the second) makes the ticket incomplete.
    SdiTestFrame frame(2, 42);
    frame.addCamera(6);
    for (L location : {L::A, L::B, L::C}) {
        frame.setPart(0, location, bytesOf(smallRecords), 5);
    }
    frame.setPart(0, L::D, bytesOf(j2ktest::records({{4, 0, 20}})), 4);
    auto sdi = frame.open();
    ASSERT_TRUE(sdi);
    for (int round = 0; round < 2; ++round) {
        Ticket ticket;
        ticket.sourceId = 0;
        ASSERT_EQ(sdi->decode(ticket, fourPlanes), "");
        EXPECT_TRUE(ticket.incomplete);
        const auto parts = ticket.get<J2KTicketSection>();
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->partSizes[1], 0);
        for (int part : {0, 2, 3}) {
            expectStream(*parts, part, streamOf(smallRecords, 1), 7200);
        }
    }
}
