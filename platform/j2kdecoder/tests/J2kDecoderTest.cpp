/*
 * Tests the decoder layer through its public calls, with streams encoded on the spot and the seam
 * for made-up devices, image limits and held workers. Most tests follow one path: a Context owns
 * the decoder context and its configurations, start queues an image, collect waits for it, and the
 * test then reads samples or the error and destroys the image. Streams with false headers are
 * decoded in a forked child, so that peak memory can be measured for each decode. The seam's
 * settings are process-wide, so a test that changes one has to put it back.
 */
#include "J2kDecoder.h"
#include "J2kDecoderTestSeam.h"
#include "J2kTestCodestream.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// The longest wait for something that should happen almost at once. It turns a hang into a failure
// and is not a measure of speed.
constexpr auto bound = std::chrono::seconds(10);

// A context on two CPU threads and its two decode configurations, released in order.
struct Context
{
    // The context configuration needs its device before the context is created, and config needs
    // the finished context, so the order of these calls matters.
    explicit Context(int threads = 2)
    {
        EXPECT_EQ(cmpto_j2k_dec_ctx_cfg_create(&contextConfig), 0);
        EXPECT_EQ(cmpto_j2k_dec_ctx_cfg_add_cpu(contextConfig, threads, 0, 0), 0);
        EXPECT_EQ(cmpto_j2k_dec_ctx_cfg_set_img_limit(contextConfig, 0), 0);
        EXPECT_EQ(cmpto_j2k_dec_ctx_create(contextConfig, &ctx), 0);
        full = config(0);
        half = config(1);
    }
    ~Context()
    {
        // Stopping first drops images that a failed test left in the context. The configurations
        // made from the context go before it does.
        cmpto_j2k_dec_ctx_stop(ctx);
        cmpto_j2k_dec_cfg_destroy(full);
        cmpto_j2k_dec_cfg_destroy(half);
        cmpto_j2k_dec_ctx_destroy(ctx);
        cmpto_j2k_dec_ctx_cfg_destroy(contextConfig);
    }
    // Makes a configuration for component 0 that drops level resolution levels. The caller
    // destroys the result; the constructor's two are destroyed by the destructor.
    cmpto_j2k_dec_cfg* config(int level, uint64_t bits = 10)
    {
        cmpto_j2k_dec_cfg* cfg = nullptr;
        EXPECT_EQ(cmpto_j2k_dec_cfg_create(ctx, &cfg), 0);
        // The plane is 1024 samples a side at full size and 512 at half. The refusal cases below
        // are built around these two limits.
        const cmpto_j2k_dec_comp_format format{
            0, CMPTO_J2K_DEC_SAMPLE_UINT16, 0, 1, uint64_t(1024 >> level), bits, 0, 1, 1};
        EXPECT_EQ(cmpto_j2k_dec_cfg_set_samples_format(cfg, &format, 1), 0);
        // Level 0 sets no restriction at all, so the full configuration also covers a decode where
        // that call was never made.
        if (level) {
            EXPECT_EQ(cmpto_j2k_dec_cfg_set_restriction(cfg, 0, 0, 0, 0, level, 0, 0, 0, 0), 0);
        }
        return cfg;
    }
    // Starts one image over bytes (which must outlive it); null when a call failed.
    cmpto_j2k_dec_img* start(const QByteArray& bytes, cmpto_j2k_dec_cfg* cfg)
    {
        cmpto_j2k_dec_img* img = nullptr;
        if (cmpto_j2k_dec_img_create(ctx, &img) != 0 ||
            cmpto_j2k_dec_img_set_cstream(img, bytes.constData(), size_t(bytes.size()), nullptr) != 0) {
            return nullptr;
        }
        // An image the context refused still belongs to the caller, so it is destroyed here. Tests
        // can then check for null without cleaning up.
        if (cmpto_j2k_dec_img_decode(img, cfg) != 0) {
            cmpto_j2k_dec_img_destroy(img);
            return nullptr;
        }
        return img;
    }
    // The next decoded image, collected on another thread so that a hang fails the test.
    cmpto_j2k_dec_img* collect(int* status)
    {
        auto next = std::async(std::launch::async, [this, status] {
            cmpto_j2k_dec_img* img = nullptr;
            return cmpto_j2k_dec_ctx_get_decoded_img(ctx, 1, &img, status) == 0 ? img : nullptr;
        });
        if (next.wait_for(bound) != std::future_status::ready) {
            ADD_FAILURE() << "no image came back";
            // The future's get below would wait forever on a blocked collector. Stopping the
            // context wakes it, so the test fails and goes on with a null image.
            cmpto_j2k_dec_ctx_stop(ctx);
        }
        return next.get();
    }
    // Copies the samples, so the result stays valid after the image is destroyed. It is empty when
    // the layer gives no samples, as for a failed decode.
    std::vector<uint16_t> samplesOf(cmpto_j2k_dec_img* img)
    {
        const void* data = nullptr;
        size_t size = 0;
        if (cmpto_j2k_dec_img_get_samples(img, &data, &size) != 0) {
            return {};
        }
        const auto* first = static_cast<const uint16_t*>(data);
        // The size is in bytes and a sample takes two.
        return std::vector<uint16_t>(first, first + size / 2);
    }

    cmpto_j2k_dec_ctx_cfg* contextConfig = nullptr;
    cmpto_j2k_dec_ctx* ctx = nullptr;
    cmpto_j2k_dec_cfg* full = nullptr;
    cmpto_j2k_dec_cfg* half = nullptr;
};

// One stream to encode and the level to decode it at. The name becomes part of the test's name, so
// it may hold only letters, digits and underscores.
struct DecodeCase
{
    const char* what;
    bool reversible;
    int level;
    int width;
    int height;
    int tileSize = 0; // 0: one tile
};

class Decoding : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(Decoding, GivesOpenJpegsSamplesAtTheConfiguredResolution)
{
    const DecodeCase& c = GetParam();
    j2ktest::EncodeOptions options;
    options.reversible = c.reversible;
    options.tileSize = c.tileSize;
    const j2ktest::Plane plane = j2ktest::testPlane(c.width, c.height, 3);
    const QByteArray stream = j2ktest::encode(plane, options);
    ASSERT_FALSE(stream.isEmpty());

    Context context;
    cmpto_j2k_dec_img* img = context.start(stream, c.level ? context.half : context.full);
    ASSERT_NE(img, nullptr);
    // Starts at a failing value, so a collect that never wrote the status could not pass for a
    // good decode.
    int status = -1;
    ASSERT_EQ(context.collect(&status), img);
    EXPECT_EQ(status, 0);
    const std::vector<uint16_t> samples = context.samplesOf(img);
    // Each side is halved rounding up: 101 x 75 at level 1 gives 51 x 38, so 1938 samples. A wrong
    // row width would show here before the samples are compared.
    EXPECT_EQ(samples.size(),
              size_t(((c.width + (1 << c.level) - 1) >> c.level) * ((c.height + (1 << c.level) - 1) >> c.level)));
    // The reference decodes the same stream separately, so lossy cases can be compared exactly
    // although they differ from the plane that was encoded.
    EXPECT_EQ(samples, j2ktest::referenceDecode(stream, c.level));
    if (c.reversible && c.level == 0) {
        // Lossless: the samples come back as they went in, neither shifted nor scaled.
        EXPECT_EQ(samples, plane.samples);
    }
    EXPECT_EQ(cmpto_j2k_dec_img_destroy(img), 0);
}

INSTANTIATE_TEST_SUITE_P(
    J2kDecoder, Decoding,
    ::testing::Values(DecodeCase{"lossless_full", true, 0, 64, 64}, DecodeCase{"lossless_half", true, 1, 64, 64},
                      DecodeCase{"camera_full", false, 0, 128, 96}, DecodeCase{"camera_half", false, 1, 256, 128},
                      DecodeCase{"camera_odd_size", false, 0, 37, 23}, DecodeCase{"tiled_full", false, 0, 256, 192, 64},
                      DecodeCase{"tiled_half", true, 1, 256, 256, 128},
                      DecodeCase{"tiled_odd_size_half", false, 1, 101, 75, 32}),
    [](const auto& info) { return std::string(info.param.what); });

// Whole sizes and one whose sample count ends in a part of the clamp's blocks.
TEST(J2kDecoder, ClampsSamplesToTheConfiguredBitDepth)
{
    // 61 x 39 is 2379 samples, an odd number, so no block of an even size divides it and the tail
    // has to be clamped too.
    for (const auto& [width, height] : {std::pair<int, int>{64, 64}, std::pair<int, int>{61, 39}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        j2ktest::EncodeOptions options;
        options.reversible = true;
        // Twelve bits reach 4095 while the full configuration asks for ten, so values above 1023
        // must come back as 1023. Lossless coding makes the expected value exact.
        options.precision = 12;
        const j2ktest::Plane plane = j2ktest::testPlane(width, height, 5, 12);
        const QByteArray stream = j2ktest::encode(plane, options);
        ASSERT_FALSE(stream.isEmpty());
        Context context;
        cmpto_j2k_dec_img* img = context.start(stream, context.full);
        ASSERT_NE(img, nullptr);
        int status = -1;
        ASSERT_EQ(context.collect(&status), img);
        const std::vector<uint16_t> samples = context.samplesOf(img);
        ASSERT_EQ(samples.size(), plane.samples.size());
        size_t clamped = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            ASSERT_EQ(samples[i], std::min<uint16_t>(plane.samples[i], 1023)) << i;
            clamped += plane.samples[i] > 1023;
        }
        // Without enough samples above the limit, the comparison would also pass for a decoder
        // that does not clamp.
        EXPECT_GT(clamped, 100u) << "the plane should reach above ten bits";
        cmpto_j2k_dec_img_destroy(img);
    }
}

// The byte offsets of a code-stream's SIZ fields (big-endian, 32-bit) behind the start marker.
enum SizField : int
{
    // Two bytes of start marker, two of SIZ marker, two of length and two of capabilities come
    // before the image width.
    Xsiz = 8,
    Ysiz = 12,
    XTsiz = 24,
    YTsiz = 28,
};

// Works on its own copy, so the intact stream stays usable for the comparison decode. The tile
// data is left alone; only what the header declares changes.
QByteArray withSiz(QByteArray stream, std::initializer_list<std::pair<SizField, uint32_t>> fields)
{
    for (const auto& [offset, value] : fields) {
        for (int i = 0; i < 4; ++i) {
            // The highest byte goes first: 3997760 is written as 00 3D 00 40.
            stream[offset + i] = char(value >> (24 - 8 * i));
        }
    }
    return stream;
}

// Reads width bytes, at most 4, the highest first: FF 90 gives 0xFF90. The caller makes sure that
// they lie inside the array.
uint32_t bigEndian(const QByteArray& bytes, int at, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value = value << 8 | uint8_t(bytes.at(at + i));
    }
    return value;
}

// The main header and the first tiles tile-parts, then the end marker: a well-formed stream that
// lacks the rest of its tiles.
QByteArray firstTileParts(const QByteArray& stream, int tiles)
{
    int at = 2;
    // Steps over the main header's segments up to the first tile-part. A segment's length leaves
    // out its two marker bytes, which is why 2 is added.
    while (at + 4 <= stream.size() && bigEndian(stream, at, 2) != 0xFF90) {
        at += 2 + int(bigEndian(stream, at + 2, 2));
    }
    // Counts tile-parts, not tiles; the two agree as long as each tile is written as a single
    // part. The length field sits 6 bytes behind the marker and is 4 wide, hence the check for 10
    // bytes.
    for (int t = 0; t < tiles && at + 10 <= stream.size(); ++t) {
        at += int(bigEndian(stream, at + 6, 4)); // Psot: the tile-part's whole length
    }
    return stream.left(at) + QByteArray("\xFF\xD9", 2);
}

QByteArray cameraStream(int side, int tileSize = 0, float rate = 0.0f)
{
    j2ktest::EncodeOptions options;
    options.tileSize = tileSize;
    options.rate = rate;
    return j2ktest::encode(j2ktest::testPlane(side, side, 6), options);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers with macros and Clang through __has_feature. That test is nested,
// because a compiler without __has_feature could not parse it in the same condition.
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// What the child reported. ran stays false when the pipe, the fork or the child itself failed, and
// the other fields then mean nothing.
struct ChildDecode
{
    bool ran = false;
    int status = -1;
    std::string error;
    long peakKb = 0; // the child's peak resident memory
};

// Decodes in a child process, whose peak resident memory is this one decode's (and this
// process's pages at the fork). Its address space is bounded, so that a decode which allocates
// for the declared size fails there instead of taking the machine's memory; sanitizers reserve
// more address space than the bound, so under them there is none.
ChildDecode decodeInChild(const QByteArray& stream, int level)
{
    ChildDecode result;
    int channel[2];
    if (pipe(channel) != 0) {
        return result;
    }
    const pid_t child = fork();
    // Only the forking thread exists in the child, so the context and its workers have to be made
    // here and cannot be taken over from the parent.
    if (child == 0) {
        close(channel[0]);
        if (!sanitized) {
            // 1 GiB, set before the context exists so that it covers everything the decode
            // allocates.
            const rlimit bound{rlim_t(1) << 30, rlim_t(1) << 30};
            setrlimit(RLIMIT_AS, &bound);
        }
        int status = -1;
        std::string error;
        {
            // The inner scope ends the context and its workers before the answer is sent. One
            // worker is enough for one image and keeps the memory figure steadier.
            Context context(1);
            if (cmpto_j2k_dec_img* img = context.start(stream, level ? context.half : context.full)) {
                if (context.collect(&status) == img) {
                    const char* text = nullptr;
                    cmpto_j2k_dec_img_get_error(img, &text);
                    // The text belongs to the image, so it is copied before the image is
                    // destroyed.
                    error = text ? text : "";
                }
                cmpto_j2k_dec_img_destroy(img);
            }
        }
        // The status goes first as a plain int and the error text takes the rest, so the text
        // needs no length of its own. The parent splits the answer the same way.
        const bool written = write(channel[1], &status, sizeof(status)) == ssize_t(sizeof(status)) &&
                             write(channel[1], error.data(), error.size()) == ssize_t(error.size());
        // Leaves without running the exit handlers or flushing the output buffers inherited from
        // the test process, which would otherwise act twice.
        _exit(written ? 0 : 1);
    }
    // The parent must give up its write end, or the read loop below would never see the end of the
    // stream.
    close(channel[1]);
    if (child < 0) {
        close(channel[0]);
        return result;
    }
    std::string answer;
    char buffer[512];
    // Reads to the end before waiting for the child. The other way round, a child blocked on a
    // full pipe and a waiting parent would hold each other up.
    for (ssize_t n; (n = read(channel[0], buffer, sizeof(buffer))) > 0;) {
        answer.append(buffer, size_t(n));
    }
    close(channel[0]);
    int exit = 0;
    rusage usage{};
    // wait4 returns the usage of this one child, where RUSAGE_CHILDREN would give the largest peak
    // of all children so far.
    if (wait4(child, &exit, 0, &usage) != child || !WIFEXITED(exit) || WEXITSTATUS(exit) != 0 ||
        answer.size() < sizeof(int)) {
        return result;
    }
    result.ran = true;
    std::memcpy(&result.status, answer.data(), sizeof(int));
    result.error = answer.substr(sizeof(int));
    // Linux reports this value in kilobytes.
    result.peakKb = usage.ru_maxrss;
    return result;
}

// A good stream, the way it is falsified and the refusal expected. The streams are made by
// functions, so the encoding happens when a test runs and not when the cases are registered.
struct RefusalCase
{
    const char* what;
    std::function<QByteArray()> intact;
    std::function<QByteArray(const QByteArray&)> damage;
    int level;
    const char* reason; // a part of the error text
};

// GoogleTest finds this by its name and prints the case's label in place of the raw bytes of the
// structure.
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.what;
}

class Refusal : public ::testing::TestWithParam<RefusalCase>
{
};

// A real stream of the camera's coding, with its header's declared image or its tiles made to lie:
// the decode fails with the reason, and the decoding process grows by no more than decoding the
// intact stream makes it grow, where the lie once cost gigabytes.
TEST_P(Refusal, FailsAStreamThatLiesAboutItsImageWithinTheMemoryOfTheIntactOne)
{
    const RefusalCase& c = GetParam();
    const QByteArray intact = c.intact();
    ASSERT_FALSE(intact.isEmpty());
    const QByteArray damaged = c.damage(intact);
    // The intact stream must decode first. This shows that the coding and level are supported, so
    // the later failure comes from the damage, and it gives the memory figure to compare with.
    const ChildDecode good = decodeInChild(intact, c.level);
    ASSERT_TRUE(good.ran);
    ASSERT_EQ(good.status, 0) << good.error;
    const ChildDecode bad = decodeInChild(damaged, c.level);
    ASSERT_TRUE(bad.ran) << "the decoding process died";
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.error.find(c.reason), std::string::npos) << bad.error;
    // Both peaks include the pages shared with this process at the fork, so only their difference
    // tells something. The 16 MB leave room for ordinary variation.
    EXPECT_LT(bad.peakKb, good.peakKb + 16 * 1024) << "peak " << bad.peakKb << " KB, intact " << good.peakKb << " KB";
}

INSTANTIATE_TEST_SUITE_P(
    J2kDecoder, Refusal,
    ::testing::Values(RefusalCase{"width_raised_to_3997760", [] { return cameraStream(64); },
                                  [](const QByteArray& s) {
                                      // Only the width is false: 3997760 is far beyond the 1024
                                      // plane while the height stays at 64.
                                      return withSiz(s, {{Xsiz, 3997760}});
                                  },
                                  0, "decodes to 3997760 x 64 samples"},
                      RefusalCase{"tiles_of_128_relabelled_65532_x_16129", [] { return cameraStream(256, 128, 10.0f); },
                                  [](const QByteArray& s) {
                                      // With tiles of 128 this declares 512 x 127 = 65024 tiles,
                                      // but the reason expected is the size of the image.
                                      return withSiz(s, {{Xsiz, 65532}, {Ysiz, 16129}});
                                  },
                                  0, "decodes to 65532 x 16129 samples"},
                      RefusalCase{"tiles_of_4_within_the_plane", [] { return cameraStream(64); },
                                  [](const QByteArray& s) {
                                      // 1020 fits the 1024 plane, so the size alone gives no
                                      // reason to refuse. Tiles of 4 make 255 x 255 = 65025 of
                                      // them, and that count has to be what stops the decode.
                                      return withSiz(s, {{Xsiz, 1020}, {Ysiz, 1020}, {XTsiz, 4}, {YTsiz, 4}});
                                  },
                                  0, "declares 65025 tiles"},
                      RefusalCase{"one_tile_of_sixteen", [] { return cameraStream(256, 64); },
                                  [](const QByteArray& s) { return firstTileParts(s, 1); }, 0,
                                  "holds 1 of its 16 tiles"},
                      RefusalCase{"three_tiles_of_four_at_half", [] { return cameraStream(256, 128); },
                                  [](const QByteArray& s) { return firstTileParts(s, 3); }, 1,
                                  "holds 3 of its 4 tiles"},
                      RefusalCase{"taller_than_the_half_plane", [] { return cameraStream(64); },
                                  [](const QByteArray& s) {
                                      // At half resolution 1026 rows become 513, one more than the
                                      // 512 of the plane. The width of 64 becomes 32 and fits.
                                      return withSiz(s, {{Ysiz, 1026}});
                                  },
                                  1, "decodes to 32 x 513 samples"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(J2kDecoder, FailsATruncatedStreamWithOpenJpegsReason)
{
    const QByteArray good = j2ktest::encode(j2ktest::testPlane(64, 64, 1));
    ASSERT_GT(good.size(), 400);
    // Cuts the last third, which lies well behind the main header, so the header can still be read
    // while tile data is missing.
    const QByteArray cut = good.left(good.size() * 2 / 3);
    Context context;
    cmpto_j2k_dec_img_info info{};
    ASSERT_EQ(cmpto_j2k_dec_cstream_get_img_info(cut.constData(), size_t(cut.size()), &info), 0)
        << "the header is whole, only the data is cut";
    cmpto_j2k_dec_img* img = context.start(cut, context.full);
    ASSERT_NE(img, nullptr);
    // Starts at 0 because a failure is expected here: a status that was never written would fail
    // the test.
    int status = 0;
    ASSERT_EQ(context.collect(&status), img);
    EXPECT_NE(status, 0) << "strict mode refuses a stream that ends early";
    const char* error = nullptr;
    ASSERT_EQ(cmpto_j2k_dec_img_get_error(img, &error), 0);
    EXPECT_GT(std::strlen(error), 0u);
    const void* samples = nullptr;
    size_t size = 0;
    // A failed image must not hand out samples, not even those decoded before the data ended.
    EXPECT_NE(cmpto_j2k_dec_img_get_samples(img, &samples, &size), 0);
    cmpto_j2k_dec_img_destroy(img);
}

TEST(J2kDecoder, ReadsTheComponentCountFromTheHeader)
{
    for (int components : {1, 3}) {
        const QByteArray stream = j2ktest::encode(j2ktest::testPlane(32, 32, 2, 10, components));
        cmpto_j2k_dec_img_info info{};
        ASSERT_EQ(cmpto_j2k_dec_cstream_get_img_info(stream.constData(), size_t(stream.size()), &info), 0);
        EXPECT_EQ(info.component_count, uint32_t(components));
        EXPECT_EQ(info.width, 32u);
        EXPECT_EQ(info.precision, 10u);
    }
    // No byte here is a marker, so reading must fail at the very start of the stream.
    const QByteArray garbage(300, '\x5a');
    cmpto_j2k_dec_img_info info{};
    EXPECT_NE(cmpto_j2k_dec_cstream_get_img_info(garbage.constData(), size_t(garbage.size()), &info), 0);
}

TEST(J2kDecoder, BoundsTheImagesInFlight)
{
    // A context created with a limit of 0 takes this bound when it is made, so it has to be set
    // before the Context below.
    j2kdecodertest::setDefaultImageLimit(2);
    // Held workers leave both images in the context, which makes the counts below independent of
    // how fast a decode is.
    j2kdecodertest::holdDecoding(true);
    const QByteArray stream = j2ktest::encode(j2ktest::testPlane(32, 32, 4));
    {
        Context context;
        // The context has its bound already. Restoring the default here keeps the small limit away
        // from other tests.
        j2kdecodertest::setDefaultImageLimit(0);
        EXPECT_EQ(cmpto_j2k_dec_ctx_is_saturated(context.ctx, 1, 0), 0);
        cmpto_j2k_dec_img* first = context.start(stream, context.full);
        // One image is in and two more would make three, above the bound of 2. There would still
        // be room for one.
        EXPECT_EQ(cmpto_j2k_dec_ctx_is_saturated(context.ctx, 2, 0), 1);
        cmpto_j2k_dec_img* second = context.start(stream, context.full);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(cmpto_j2k_dec_ctx_is_saturated(context.ctx, 1, 0), 1);
        EXPECT_EQ(context.start(stream, context.full), nullptr) << "a third image is refused";
        EXPECT_NE(cmpto_j2k_dec_img_destroy(first), 0) << "the context holds it";
        // Must come before collecting, since held workers would never finish an image and collect
        // would run into its time limit.
        j2kdecodertest::holdDecoding(false);
        int status = -1;
        for (int i = 0; i < 2; ++i) {
            cmpto_j2k_dec_img* img = context.collect(&status);
            // Two images may finish in either order, so both are accepted here.
            ASSERT_TRUE(img == first || img == second);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(cmpto_j2k_dec_img_destroy(img), 0);
        }
        // Collected images no longer count, so there is room for two again.
        EXPECT_EQ(cmpto_j2k_dec_ctx_is_saturated(context.ctx, 2, 0), 0);
    }
    j2kdecodertest::holdDecoding(false);
}

// The nice value of every thread of this process with the given name.
std::vector<int> niceOfThreadsNamed(const std::string& name)
{
    std::vector<int> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        // The comm file ends with a newline, which has to go before the names are compared.
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly) ||
            comm.readAll().trimmed().toStdString() != name) {
            continue;
        }
        // Behind the name in parentheses: the state (field 3) and on to the nice value (field 19).
        const QByteArray line = stat.readAll();
        // The thread name may hold spaces, as this one does, so splitting starts behind the last
        // parenthesis. Field 3 then has index 0, which puts field 19 at index 16.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 16) {
            found.push_back(fields[16].toInt());
        }
    }
    return found;
}

TEST(J2kDecoder, WorkersRunBehindTheThreadThatMadeTheContext)
{
    // -1 is a valid nice value as well as the error result of getpriority, so only errno tells
    // them apart.
    errno = 0;
    const int callerNice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    {
        Context context(3);
        const std::vector<int> workers = niceOfThreadsNamed(j2kdecodertest::workerThreadName);
        ASSERT_EQ(workers.size(), 3u) << "the threads the device was given";
        for (int nice : workers) {
            // Linux caps nice values at 19, so a caller already at 12 gives workers at 19 and not
            // 22.
            EXPECT_EQ(nice, std::min(callerNice + j2kdecodertest::workerNiceStep, 19));
        }
        // The caller keeps its own priority, and the workers still decode.
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), callerNice);
        const QByteArray stream = j2ktest::encode(j2ktest::testPlane(16, 16, 1));
        cmpto_j2k_dec_img* img = context.start(stream, context.full);
        ASSERT_NE(img, nullptr);
        int status = -1;
        EXPECT_EQ(context.collect(&status), img);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(cmpto_j2k_dec_img_destroy(img), 0);
    }
    // Checked after the scope has closed: destroying the context has to join its workers, not just
    // tell them to end.
    EXPECT_TRUE(niceOfThreadsNamed(j2kdecodertest::workerThreadName).empty()) << "the workers end with the context";
}

TEST(J2kDecoder, StopReleasesABlockedCollector)
{
    Context context;
    auto waiting = std::async(std::launch::async, [&] {
        cmpto_j2k_dec_img* img = nullptr;
        int status = 0;
        const int result = cmpto_j2k_dec_ctx_get_decoded_img(context.ctx, 1, &img, &status);
        return std::make_pair(result, img);
    });
    // Still waiting after 30 ms shows that the collector blocks on an empty context instead of
    // returning at once, so the stop below is what releases it.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    ASSERT_EQ(cmpto_j2k_dec_ctx_stop(context.ctx), 0);
    ASSERT_EQ(waiting.wait_for(bound), std::future_status::ready);
    const auto answer = waiting.get();
    EXPECT_NE(answer.first, 0);
    EXPECT_EQ(answer.second, nullptr);
    const QByteArray stream = j2ktest::encode(j2ktest::testPlane(16, 16, 1));
    EXPECT_EQ(context.start(stream, context.full), nullptr) << "a stopped context takes no images";
}

TEST(J2kDecoder, KeepsTheCustomBlockAndCallsNoReleaseOnFailure)
{
    Context context;
    const QByteArray stream = j2ktest::encode(j2ktest::testPlane(16, 16, 1));
    cmpto_j2k_dec_img* img = nullptr;
    ASSERT_EQ(cmpto_j2k_dec_img_create(context.ctx, &img), 0);
    void* block = nullptr;
    ASSERT_EQ(cmpto_j2k_dec_img_allocate_custom_data(img, 40, &block), 0);
    // Fills the whole block, so that a check of its last byte after the decode shows the contents
    // were kept up to the end.
    std::memset(block, 0xA5, 40);
    ASSERT_EQ(cmpto_j2k_dec_img_set_cstream(img, stream.constData(), size_t(stream.size()), nullptr), 0);
    ASSERT_EQ(cmpto_j2k_dec_img_decode(img, context.full), 0);
    int status = -1;
    ASSERT_EQ(context.collect(&status), img);
    void* back = nullptr;
    size_t size = 0;
    ASSERT_EQ(cmpto_j2k_dec_img_get_custom_data(img, &back, &size), 0);
    // The same address must come back, so a caller may keep pointers into the block while the
    // image is decoded.
    EXPECT_EQ(back, block);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(static_cast<const unsigned char*>(back)[39], 0xA5);
    EXPECT_NE(cmpto_j2k_dec_img_set_samples_buffer_opencl(img, nullptr, 16), 0);
    EXPECT_EQ(cmpto_j2k_dec_img_destroy(img), 0);
}

TEST(J2kDecoder, ListsNoGpuAndMakesNoContextWithoutADevice)
{
    int platforms = -1;
    ASSERT_EQ(cmpto_j2k_dec_opencl_get_platform_count(&platforms), 0);
    EXPECT_EQ(platforms, 0);
    cmpto_j2k_dec_cuda_info cuda{};
    ASSERT_EQ(cmpto_j2k_dec_cuda_get_info(&cuda), 0);
    EXPECT_EQ(cuda.device_count, 0);
    EXPECT_EQ(cmpto_j2k_dec_get_version()->flags & 1u, 1u);

    cmpto_j2k_dec_ctx_cfg* cfg = nullptr;
    ASSERT_EQ(cmpto_j2k_dec_ctx_cfg_create(&cfg), 0);
    cmpto_j2k_dec_ctx* ctx = nullptr;
    // A configuration without a device is valid in itself; it is refused only when a context is
    // made from it.
    EXPECT_EQ(cmpto_j2k_dec_ctx_create(cfg, &ctx), CMPTO_J2K_DEC_NO_DEVICE);
    j2kdecodertest::DeviceList noCpu;
    noCpu.cpuAllowed = false;
    // The list applies to the whole process, so it is taken back below before the CPU is added
    // again.
    j2kdecodertest::setDevices(&noCpu);
    EXPECT_EQ(cmpto_j2k_dec_get_version()->flags & 1u, 0u);
    EXPECT_NE(cmpto_j2k_dec_ctx_cfg_add_cpu(cfg, 3, 0, 0), 0);
    j2kdecodertest::setDevices(nullptr);
    EXPECT_EQ(cmpto_j2k_dec_ctx_cfg_add_cpu(cfg, 3, 0, 0), 0);
    // A single entry shows that the refused call left nothing behind in the configuration.
    ASSERT_EQ(j2kdecodertest::addedDevices(cfg).size(), 1u);
    EXPECT_EQ(j2kdecodertest::addedDevices(cfg)[0].threads, 3);
    cmpto_j2k_dec_ctx_cfg_destroy(cfg);
}

} // namespace
