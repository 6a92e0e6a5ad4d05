/*
 * Drives whole engines with encoded planes and compares what arrives in the frames with a
 * reference decode of the same streams. A test takes a free frame from a pool, submits a job with
 * a ticket that records failures, waits for the ready frame, checks it and returns it with
 * readDone. Planes that nothing was decoded into must still hold the sentinel. Many tests close
 * the engine's scope before they read the failure and live-job counts, because the engine's end
 * waits for jobs in flight. Where decoding is held, it must be let go before a frame is awaited.
 */
#include "CmptoEngine.h"
#include "CmptoLoaderThread.h"
#include "Frame.h"
#include "J2kDecoderTestSeam.h"
#include "J2kEngineTestSupport.h"
#include "OpenClTestSupport.h"

#include <QBuffer>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <thread>

using namespace j2kenginetest;

namespace {

struct ResolutionCase
{
    const char* what;
    int width;
    int height;
    // 0 for full resolution, 1 for half; also the shift that turns the plane's sides into the
    // stream's.
    int reduce; // the decode the plane size asks for
};

class EngineResolution : public ::testing::TestWithParam<ResolutionCase>
{
};

TEST_P(EngineResolution, PicksTheDecodeByPlaneByteSize)
{
    const ResolutionCase& c = GetParam();
    Failures failures;
    auto pool = planePool("Res", planes(c.width, c.height), 1);
    // Streams of the image that decodes to the plane at the chosen resolution.
    std::vector<QByteArray> parts;
    for (int p = 0; p < 4; ++p) {
        // For half_512x512 this encodes 512 << 1 = 1024 samples a side. The seeds differ from part
        // to part, so planes written in the wrong order would show.
        parts.push_back(cameraStream(c.width << c.reduce, c.height << c.reduce, p + 1));
    }
    {
        // The engine ends with this scope, so a late failure or a job kept too long is visible to
        // the two checks after it.
        CmptoEngine engine;
        auto frame = pool->getFreeFrame(-1);
        ASSERT_NE(frame, nullptr);
        engine.decode(jobFor(ticketFor(7, &failures), frame, parts));
        auto done = nextReady(pool);
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->ticket().frameNumber, 7);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(planeOf(*done, p), j2ktest::referenceDecode(parts[p], c.reduce)) << "plane " << p;
        }
        done->readDone();
    }
    EXPECT_EQ(failures.total(), 0u);
    EXPECT_EQ(CmptoDecodeJob::liveCount(), 0);
}

// The first and the last row sit on either side of the limit: a 512 x 512 plane of 16-bit samples
// has 524288 bytes and is decoded at half resolution, while one more row makes 525312 bytes and
// asks for full resolution.
INSTANTIATE_TEST_SUITE_P(CmptoEngine, EngineResolution,
                         ::testing::Values(ResolutionCase{"half_512x512", 512, 512, 1},
                                           ResolutionCase{"full_64x64", 64, 64, 0},
                                           ResolutionCase{"full_512x513", 512, 513, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

// A frame of 1024 x 256 planes has the bytes of the half-resolution planes, whose rows are 512 samples.
TEST(CmptoEngine, RefusesEveryPartOfPlanesTheDecodeDoesNotMake)
{
    Failures failures;
    auto pool = planePool("Shape", planes(1024, 256), 1);
    // Halved, this stream is exactly 1024 x 256, so stream and plane agree; it is the 512-sample
    // row of the half decode that does not suit the plane. Both shapes have 262144 samples, which
    // is why the byte size alone cannot tell them apart.
    const QByteArray stream = cameraStream(2048, 512, 1);
    {
        CmptoEngine engine;
        engine.decode(jobFor(ticketFor(8, &failures), pool->getFreeFrame(-1), {stream, stream, stream, stream}));
        auto done = nextReady(pool);
        ASSERT_NE(done, nullptr);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(planeOf(*done, p), std::vector<uint16_t>(1024 * 256, sentinel)) << p;
        }
        done->readDone();
    }
    const auto seen = failures.of(8);
    // One failure for each of the four parts, all under the one ticket.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NE(seen[0].second.find("larger than the decode's 512 x 512"), std::string::npos) << seen[0].second;
    EXPECT_EQ(CmptoDecodeJob::liveCount(), 0);
}

// The byte offsets of a code-stream's SIZ fields (big-endian, 32-bit) behind the start marker.
enum SizField : int
{
    // Counted from the first byte of the stream: start marker, SIZ marker, segment length and
    // capabilities take two bytes each, which puts the first 32-bit field at 8.
    Xsiz = 8,
    Ysiz = 12,
    XOsiz = 16,
};

// Changes what the header declares and leaves the coded data alone. The stream is taken by value,
// so the caller's copy stays as it was.
QByteArray withSiz(QByteArray stream, std::initializer_list<std::pair<SizField, uint32_t>> fields)
{
    for (const auto& [offset, value] : fields) {
        for (int i = 0; i < 4; ++i) {
            // Writes the highest byte first: 3997760 is 0x003D0040 and becomes 00 3D 00 40. The
            // cast to char keeps the low eight bits of the shifted value.
            stream[offset + i] = char(value >> (24 - 8 * i));
        }
    }
    return stream;
}

struct PlaneCase
{
    const char* what;
    int width; // the frame's planes
    int height;
    int reduce; // the decode the plane size asks for
    // A function, so that the encoding is done when the test runs and not while the table is being
    // built.
    std::function<QByteArray()> stream;
    const char* declared; // how the refusal describes the stream
};

// Found by googletest when it prints a parameter, so that a failure shows the row's name and not
// the bytes of the struct.
void PrintTo(const PlaneCase& c, std::ostream* out)
{
    *out << c.what;
}

class EnginePlaneMismatch : public ::testing::TestWithParam<PlaneCase>
{
};

// A part whose image is not its plane is refused before it is decoded: its ticket fails, its
// plane keeps what it held, the other parts are decoded and the frame is completed once.
TEST_P(EnginePlaneMismatch, RefusesThePartAndDecodesTheOthers)
{
    const PlaneCase& c = GetParam();
    Failures failures;
    auto pool = planePool("Plane", planes(c.width, c.height), 1);
    // The part under test stands between two good ones, and there is no fourth, so one frame shows
    // a decoded, a refused and an unused plane.
    const std::vector<QByteArray> parts{cameraStream(c.width << c.reduce, c.height << c.reduce, 1), c.stream(),
                                        cameraStream(c.width << c.reduce, c.height << c.reduce, 3)};
    {
        CmptoEngine engine;
        engine.decode(jobFor(ticketFor(5, &failures), pool->getFreeFrame(-1), parts));
        auto done = nextReady(pool);
        ASSERT_NE(done, nullptr);
        const size_t samples = size_t(c.width) * size_t(c.height);
        EXPECT_EQ(planeOf(*done, 0), j2ktest::referenceDecode(parts[0], c.reduce));
        EXPECT_EQ(planeOf(*done, 1), std::vector<uint16_t>(samples, sentinel)) << "the refused plane";
        EXPECT_EQ(planeOf(*done, 2), j2ktest::referenceDecode(parts[2], c.reduce));
        EXPECT_EQ(planeOf(*done, 3), std::vector<uint16_t>(samples, sentinel)) << "the plane of no part";
        done->readDone();
    }
    const auto seen = failures.of(5);
    // The absent fourth part is no failure; just the refused one is reported.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, Ticket::DecodingFailed);
    // rfind from position 0 can match only at the start, so this tests the prefix; the stream's
    // description may follow anywhere behind it.
    EXPECT_EQ(seen[0].second.rfind("J2K image does not fit its plane: ", 0), 0u) << seen[0].second;
    EXPECT_NE(seen[0].second.find(c.declared), std::string::npos) << seen[0].second;
    EXPECT_EQ(CmptoDecodeJob::liveCount(), 0);
}

// The defaults match the 10-bit planes of the camera streams. With a tile size of 8, a 32 x 32
// plane gives 4 x 4 = 16 tiles, the number the refusal has to name.
QByteArray encoded(int width, int height, int precision = 10, int tileSize = 0)
{
    j2ktest::EncodeOptions options;
    options.precision = precision;
    options.tileSize = tileSize;
    return j2ktest::encode(j2ktest::testPlane(width, height, 2, precision), options);
}

// Several rows differ from their plane in one respect only. "transposed" has the same 2048
// samples, and "offset" still spans 40 - 8 = 32 columns, so a check of the size alone would accept
// them. In the last row the stream equals the plane, but a 512 x 512 plane is decoded at half
// resolution and needs a stream of 1024 x 1024.
INSTANTIATE_TEST_SUITE_P(
    CmptoEngine, EnginePlaneMismatch,
    ::testing::Values(PlaneCase{"larger", 32, 32, 0, [] { return encoded(64, 64); }, "64 x 64 samples"},
                      PlaneCase{"smaller", 64, 64, 0, [] { return encoded(32, 32); }, "32 x 32 samples"},
                      PlaneCase{"transposed", 64, 32, 0, [] { return encoded(32, 64); }, "32 x 64 samples"},
                      PlaneCase{"wider_than_memory", 32, 32, 0,
                                [] {
                                    return withSiz(encoded(32, 32), {{Xsiz, 3997760}});
                                },
                                "3997760 x 32 samples"},
                      PlaneCase{"offset", 32, 32, 0,
                                [] {
                                    return withSiz(encoded(32, 32), {{Xsiz, 40}, {XOsiz, 8}});
                                },
                                "32 x 32 samples at (8, 0)"},
                      PlaneCase{"twelve_bits", 32, 32, 0, [] { return encoded(32, 32, 12); }, "of 12 bits"},
                      PlaneCase{"tiles_of_8", 32, 32, 0, [] { return encoded(32, 32, 10, 8); }, "16 tiles of 8 x 8"},
                      PlaneCase{"half_plane_of_its_own_size", 512, 512, 1, [] { return encoded(512, 512); },
                                "512 x 512 samples"}),
    [](const auto& info) { return std::string(info.param.what); });

// Warnings of the engine, counted while an instance lives.
class RefusalWarnings
{
public:
    RefusalWarnings()
    {
        // The counter is static and would otherwise keep the count of an earlier instance.
        seen = 0;
        // The handler is global to the process. While it is installed, messages that do not match
        // are dropped, and the destructor puts the previous handler back.
        previous = qInstallMessageHandler(&RefusalWarnings::handle);
    }
    ~RefusalWarnings() { qInstallMessageHandler(previous); }
    int count() const { return seen.load(); }

private:
    // Qt takes a plain function pointer without an object, hence the static function and counter.
    // The counter is atomic because a message is handled on the thread that logs it.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg && message.startsWith(QStringLiteral("Refusing the J2K parts of"))) {
            ++seen;
        }
    }
    static inline std::atomic<int> seen{0};
    QtMessageHandler previous = nullptr;
};

TEST(CmptoEngine, SaysOncePerStreamThatItsPartsDoNotFitUntilTheyFitAgain)
{
    Failures failures;
    auto pool = planePool("Said", planes(32, 32), 1);
    const QByteArray good = cameraStream(32, 32, 1);
    const QByteArray wide = withSiz(good, {{Xsiz, 3997760}});
    RefusalWarnings warnings;
    CmptoEngine engine;
    // Sends one frame and waits for it, so a frame's warning is counted before the next frame goes
    // out. The camera serves as frame number too, which gathers the failures of camera 0 under
    // ticket 0.
    const auto decodeOne = [&](int camera, const QByteArray& second) {
        Ticket ticket = ticketFor(camera, &failures);
        ticket.deviceId = "PC01004711";
        // The device id is the same for both cameras, so this field is what makes them two
        // streams.
        ticket.sourceId = camera;
        engine.decode(jobFor(ticket, pool->getFreeFrame(-1), {good, second, good, good}));
        auto done = nextReady(pool);
        ASSERT_NE(done, nullptr);
        done->readDone();
    };
    for (int frame = 0; frame < 3; ++frame) {
        decodeOne(0, wide);
    }
    EXPECT_EQ(warnings.count(), 1) << "one camera that keeps sending the part";
    decodeOne(1, wide);
    EXPECT_EQ(warnings.count(), 2) << "another camera is another stream";
    // The good frame ends the silence for camera 0: the counts run 1 after three wide frames, 2
    // with camera 1, and 3 after good and then wide.
    decodeOne(0, good);
    decodeOne(0, wide);
    EXPECT_EQ(warnings.count(), 3) << "a stream that fitted again and then did not";
    // Three from the loop and one after the good frame; the warnings are held back, the failures
    // are not.
    EXPECT_EQ(failures.of(0).size(), 4u) << "every refused part still fails its ticket";
}

struct FailureCase
{
    const char* what;
    // Parts by kind: 'g' good, '3' three components, 'x' garbage, 't' truncated, 'e' empty,
    // 'l' a length beyond its buffer.
    const char* parts;
    // Compared as prefixes, so an entry may stop where the variable part of a message begins.
    std::vector<std::string> messages; // in part order, one per failing part
};

// The seed varies the content of a part. 'l' has no case of its own: it gets a good stream, and
// the test then enters a wrong length for it in the job.
QByteArray partOf(char kind, int seed)
{
    switch (kind) {
    case '3':
        return j2ktest::encode(j2ktest::testPlane(32, 32, seed, 10, 3));
    case 'x':
        return QByteArray(200, char(0x30 + seed));
    case 't':
        return truncatedStream(32, 32, seed);
    case 'e':
        return QByteArray();
    default:
        return cameraStream(32, 32, seed);
    }
}

class EngineFailures : public ::testing::TestWithParam<FailureCase>
{
};

// Builds a job from the pattern's letters, then expects a good part's plane to match the reference
// and a failing part to produce one message, in part order.
TEST_P(EngineFailures, FailTheTicketAndStillCompleteTheFrameOnce)
{
    const FailureCase& c = GetParam();
    Failures failures;
    auto pool = planePool("Fail", planes(32, 32), 1);
    std::vector<QByteArray> parts;
    for (int i = 0; c.parts[i]; ++i) {
        parts.push_back(partOf(c.parts[i], i + 1));
    }
    {
        CmptoEngine engine;
        auto frame = pool->getFreeFrame(-1);
        auto job = jobFor(ticketFor(3, &failures), frame, parts);
        for (int i = 0; c.parts[i]; ++i) {
            if (c.parts[i] == 'l') {
                // One byte more than the buffer holds, the smallest length that has to be refused.
                job->section->partSizes[size_t(i)] = job->section->parts[size_t(i)]->size() + 1;
            }
        }
        engine.decode(std::move(job));
        auto done = nextReady(pool);
        ASSERT_NE(done, nullptr);
        for (int i = 0; c.parts[i]; ++i) {
            const std::vector<uint16_t> expected =
                c.parts[i] == 'g' ? j2ktest::referenceDecode(parts[size_t(i)], 0) : std::vector<uint16_t>();
            // 1024 is the sample count of a 32 x 32 plane; for a failing part the expected samples
            // are empty.
            EXPECT_EQ(planeOf(*done, i), expectedPlane(expected, 1024)) << "part " << i;
        }
        done->readDone();
    }
    const auto seen = failures.of(3);
    ASSERT_EQ(seen.size(), c.messages.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, Ticket::DecodingFailed);
        EXPECT_EQ(seen[i].second.substr(0, c.messages[i].size()), c.messages[i]) << seen[i].second;
    }
    EXPECT_EQ(CmptoDecodeJob::liveCount(), 0);
}

// The two stages at which a part can fail. Garbage, an empty part and an excessive length are
// turned away at the start, while a truncated stream gets into the decoder and comes back with an
// error.
const std::string startFailed = "Failed to start J2K decoding";
const std::string decodeFailed = "J2K decoding failed: ";

// In "xxex" no part gets into the decoder, so no returning image can complete the frame, and the
// submission has to do it. "gggx" fails on the last part, when the three before it may already be
// finished.
INSTANTIATE_TEST_SUITE_P(
    CmptoEngine, EngineFailures,
    ::testing::Values(
        FailureCase{"three_components", "g3gg", {"Unexpected component count in J2K: was 3, expected 1."}},
        FailureCase{"all_parts_fail_to_start", "xxex", {startFailed, startFailed, startFailed, startFailed}},
        FailureCase{"length_beyond_buffer", "glgg", {startFailed}}, FailureCase{"corrupt_data", "ggtg", {decodeFailed}},
        FailureCase{"last_part_fails_to_start", "gggx", {startFailed}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(CmptoEngine, ReportsOpenJpegsReasonAndCompletesTheJobBehindACorruptStream)
{
    Failures failures;
    // Two frames, because both jobs are outstanding at the same time.
    auto pool = planePool("Behind", planes(32, 32), 2);
    const std::vector<QByteArray> corrupt{cameraStream(32, 32, 1), truncatedStream(32, 32, 2), cameraStream(32, 32, 3),
                                          cameraStream(32, 32, 4)};
    const std::vector<QByteArray> good{cameraStream(32, 32, 5), cameraStream(32, 32, 6), cameraStream(32, 32, 7),
                                       cameraStream(32, 32, 8)};
    CmptoEngine engine;
    // Both jobs are in the decoder before the failed image comes back.
    j2kdecodertest::holdDecoding(true);
    engine.decode(jobFor(ticketFor(1, &failures), pool->getFreeFrame(-1), corrupt));
    engine.decode(jobFor(ticketFor(2, &failures), pool->getFreeFrame(-1), good));
    j2kdecodertest::holdDecoding(false);
    auto first = nextReady(pool);
    ASSERT_NE(first, nullptr);
    first->readDone();
    auto second = nextReady(pool);
    ASSERT_NE(second, nullptr) << "the job behind the failed image must complete without a new submission";
    EXPECT_EQ(second->ticket().frameNumber, 2);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(planeOf(*second, p), j2ktest::referenceDecode(good[size_t(p)], 0));
    }
    second->readDone();
    const auto seen = failures.of(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, -3);
    // A message longer than the prefix shows that a reason was appended, without fixing its
    // wording.
    EXPECT_GT(seen[0].second.size(), decodeFailed.size()) << "the decoder's own reason follows";
    EXPECT_TRUE(failures.of(2).empty());
}

// Two images fit into the decoder, so parts 0 and 1 are decoded and parts 2 and 3 fail to start
// with their planes untouched.
TEST(CmptoEngine, FailsThePartsBeyondASaturatedDecoder)
{
    Failures failures;
    auto pool = planePool("Sat", planes(32, 32), 1);
    const std::vector<QByteArray> parts{cameraStream(32, 32, 1), cameraStream(32, 32, 2), cameraStream(32, 32, 3),
                                        cameraStream(32, 32, 4)};
    j2kdecodertest::setDefaultImageLimit(2);
    {
        CmptoEngine engine;
        // The limit is a default for decoders made later, so it is reset as soon as this engine
        // has been built with it.
        j2kdecodertest::setDefaultImageLimit(0);
        // Without the hold the first image could be finished before the last part is submitted,
        // and the number of refused parts would depend on timing.
        j2kdecodertest::holdDecoding(true);
        engine.decode(jobFor(ticketFor(4, &failures), pool->getFreeFrame(-1), parts));
        j2kdecodertest::holdDecoding(false);
        auto done = nextReady(pool);
        ASSERT_NE(done, nullptr);
        for (int p = 0; p < 4; ++p) {
            const std::vector<uint16_t> expected =
                p < 2 ? j2ktest::referenceDecode(parts[size_t(p)], 0) : std::vector<uint16_t>(1024, sentinel);
            EXPECT_EQ(planeOf(*done, p), expected) << p;
        }
        done->readDone();
    }
    const auto seen = failures.of(4);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::make_pair(-3, startFailed));
    EXPECT_EQ(CmptoDecodeJob::liveCount(), 0);
}

// Decodes jobs from a submitter per pool and checks every frame on a consumer per pool; jobs
// use parts from a small table of streams, some of which fail.
struct Road
{
    std::shared_ptr<FramePool> pool;
    // Failures are recorded under the frame number, so roads that run together need separate
    // ranges, such as 0 to 23 and 1000 to 1023.
    int firstFrame;
    int jobs;
};

// The frame number modulo 8 picks the entry, which lets submitter, consumer and expectedFailures
// agree without passing anything between them. The letters are those of partOf.
const char* const patterns[] = {"gggg", "ggg", "gtgg", "xggg", "g3gg", "gggt", "xxxx", "ggge"};

// Starts two threads per road and returns when they have finished. The reference planes are
// decoded beforehand and only read by the threads, and mismatches are added to an atomic counter.
void runRoads(CmptoEngine& engine, std::vector<Road>& roads, Failures& failures, std::atomic<int>& wrong)
{
    std::vector<QByteArray> good;
    for (int seed = 0; seed < 4; ++seed) {
        good.push_back(cameraStream(16, 16, seed));
    }
    std::vector<std::vector<uint16_t>> decoded;
    for (const QByteArray& stream : good) {
        decoded.push_back(j2ktest::referenceDecode(stream, 0));
    }
    std::vector<std::thread> threads;
    for (Road& road : roads) {
        threads.emplace_back([&engine, &road, &good, &failures] {
            for (int i = 0; i < road.jobs; ++i) {
                const int number = road.firstFrame + i;
                const char* pattern = patterns[number % 8];
                std::vector<QByteArray> parts;
                for (int p = 0; pattern[p]; ++p) {
                    // The consumer works out the same stream from the frame number alone: frame
                    // 1001 has pattern "ggg", and its part 2 uses stream (1001 + 2) % 4 = 3.
                    parts.push_back(pattern[p] == 'g' ? good[size_t((number + p) % 4)] : partOf(pattern[p], p));
                }
                auto frame = road.pool->getFreeFrame(-1);
                if (!frame) {
                    return;
                }
                engine.decode(jobFor(ticketFor(number, &failures), frame, parts));
            }
        });
        threads.emplace_back([&road, &decoded, &wrong] {
            for (int i = 0; i < road.jobs; ++i) {
                auto done = nextReady(road.pool);
                if (!done) {
                    // Counting a missing frame and leaving makes the test fail here instead of
                    // waiting again for each remaining job.
                    ++wrong;
                    return;
                }
                const int number = done->ticket().frameNumber;
                const char* pattern = patterns[number % 8];
                // Frames must become ready in the order they were submitted; the comparison adds 1
                // when one is out of turn.
                wrong += number != road.firstFrame + i;
                for (int p = 0; pattern[p]; ++p) {
                    if (pattern[p] == 'g' && planeOf(*done, p) != decoded[size_t((number + p) % 4)]) {
                        ++wrong;
                    }
                }
                // The submitter depends on this: a pool has two or three frames for 24 or 400
                // jobs.
                done->readDone();
            }
        });
    }
    // The threads refer to the local streams and reference planes, so they must end before this
    // function returns.
    for (auto& thread : threads) {
        thread.join();
    }
}

// Counts the letters other than 'g'. One round of the eight patterns has 0 + 0 + 1 + 1 + 1 + 1 + 4
// + 1 = 9, so 24 jobs give 27 failures and 400 jobs give 450.
size_t expectedFailures(int first, int jobs)
{
    size_t n = 0;
    for (int number = first; number < first + jobs; ++number) {
        for (const char* p = patterns[number % 8]; *p; ++p) {
            n += *p != 'g';
        }
    }
    return n;
}

TEST(CmptoEngine, TwoSubmittersEachGetTheirOwnFramesDecoded)
{
    Failures failures;
    std::atomic<int> wrong{0};
    // 1000 is divisible by 8, so both roads run through the patterns in the same order and 27 + 27
    // = 54 failures are expected.
    std::vector<Road> roads{{planePool("A", planes(16, 16), 2), 0, 24}, {planePool("B", planes(16, 16), 2), 1000, 24}};
    {
        CmptoEngine engine;
        runRoads(engine, roads, failures, wrong);
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(failures.total(), expectedFailures(0, 24) + expectedFailures(1000, 24));
    EXPECT_EQ(CmptoDecodeJob::liveCount(), 0);
}

TEST(CmptoEngine, ReleasesEveryJobAndCompletesEveryFrameOnceUnderLoad)
{
    Failures failures;
    std::atomic<int> wrong{0};
    std::vector<Road> roads{{planePool("Stress", planes(16, 16), 3), 0, 400}};
    {
        CmptoEngine engine;
        runRoads(engine, roads, failures, wrong);
        // Taken after the consumer has returned its last frame, so nothing may still be in writing
        // or waiting to be read.
        const FramePool::Occupancy occupancy = roads[0].pool->occupancy();
        EXPECT_EQ(occupancy.writingCount, 0);
        EXPECT_EQ(occupancy.readyCount, 0u) << "a frame completed twice would wait here";
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(failures.total(), expectedFailures(0, 400));
    EXPECT_EQ(CmptoDecodeJob::liveCount(), 0);
}

TEST(CmptoEngine, UploadsDeviceFramesAfterTheirLastPart)
{
    REQUIRE_OPENCL();
    Failures failures;
    auto pool = planePool("Dev", planes(32, 32), 1, 0);
    const std::vector<QByteArray> parts{cameraStream(32, 32, 1), cameraStream(32, 32, 2), cameraStream(32, 32, 3),
                                        cameraStream(32, 32, 4)};
    CmptoEngine engine;
    auto frame = pool->getFreeFrame(-1);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->layout()->deviceMemory, nullptr) << "the pool should give device frames";
    engine.decode(jobFor(ticketFor(9, &failures), frame, parts));
    frame.reset();
    auto done = nextReady(pool);
    ASSERT_NE(done, nullptr);
    // The reading interface is not enough here: clearing the host copy and writing the frame out
    // are done through Frame.
    auto* device = dynamic_cast<Frame*>(done.get());
    ASSERT_NE(device, nullptr);
    // The host copy is cleared, so what comes back can only come from the device memory.
    std::memset(device->hostData(), 0, device->byteSize());
    QBuffer dump;
    dump.open(QIODevice::WriteOnly);
    device->writeTo(&dump);
    ASSERT_EQ(size_t(dump.data().size()), device->byteSize());
    const auto* back = reinterpret_cast<const uint16_t*>(dump.data().constData());
    for (int p = 0; p < 4; ++p) {
        const std::vector<uint16_t> expected = j2ktest::referenceDecode(parts[size_t(p)], 0);
        // The planes lie one behind the other with 32 * 32 = 1024 samples each, so plane 2 starts
        // at sample 2048.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), back + p * 1024)) << "plane " << p;
    }
    done->readDone();
    EXPECT_EQ(failures.total(), 0u);
}

// The decoder is held with a job inside while the last reference is dropped. That release must
// block until decoding goes on, and the frame must still arrive complete.
TEST(CmptoEngine, CompletesTheJobsInFlightWhenTheLastHolderLetsGo)
{
    Failures failures;
    auto pool = planePool("Last", planes(32, 32), 1);
    const std::vector<QByteArray> parts{cameraStream(32, 32, 1), cameraStream(32, 32, 2), cameraStream(32, 32, 3),
                                        cameraStream(32, 32, 4)};
    QSharedPointer<CmptoEngine> engine = CmptoEngine::instance();
    j2kdecodertest::holdDecoding(true);
    engine->decode(jobFor(ticketFor(6, &failures), pool->getFreeFrame(-1), parts));
    // Runs on another thread because the release is expected to block, and this thread is the one
    // that has to let the decoder go on.
    auto released = std::async(std::launch::async, [&engine] { engine.reset(); });
    // A timeout is the good result: after 30 ms the release is still waiting for the job.
    EXPECT_EQ(released.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout)
        << "the engine went with a job in flight";
    j2kdecodertest::holdDecoding(false);
    auto done = nextReady(pool);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(planeOf(*done, 3), j2ktest::referenceDecode(parts[3], 0));
    done->readDone();
    EXPECT_EQ(released.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(CmptoDecodeJob::liveCount(), 0);
}

// Two calls must give the same object while the first holder lives, with a context and both decode
// configurations in place.
TEST(CmptoEngine, SharesOneEngineWhileItHasHolders)
{
    QSharedPointer<CmptoEngine> first = CmptoEngine::instance();
    QSharedPointer<CmptoEngine> second = CmptoEngine::instance();
    EXPECT_EQ(first.data(), second.data());
    EXPECT_NE(first->context, nullptr);
    EXPECT_NE(first->loader->fullConfig, nullptr);
    EXPECT_NE(first->loader->halfConfig, nullptr);
}

} // namespace
