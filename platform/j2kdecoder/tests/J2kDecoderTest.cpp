#include "J2kDecoder.h"
#include "J2kDecoderTestSeam.h"
#include "J2kTestCodestream.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr auto bound = std::chrono::seconds(10);

// A context on two CPU threads and its two decode configurations, released in order.
struct Context
{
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
        cmpto_j2k_dec_ctx_stop(ctx);
        cmpto_j2k_dec_cfg_destroy(full);
        cmpto_j2k_dec_cfg_destroy(half);
        cmpto_j2k_dec_ctx_destroy(ctx);
        cmpto_j2k_dec_ctx_cfg_destroy(contextConfig);
    }
    cmpto_j2k_dec_cfg* config(int level, uint64_t bits = 10)
    {
        cmpto_j2k_dec_cfg* cfg = nullptr;
        EXPECT_EQ(cmpto_j2k_dec_cfg_create(ctx, &cfg), 0);
        const cmpto_j2k_dec_comp_format format{
            0, CMPTO_J2K_DEC_SAMPLE_UINT16, 0, 1, uint64_t(1024 >> level), bits, 0, 1, 1};
        EXPECT_EQ(cmpto_j2k_dec_cfg_set_samples_format(cfg, &format, 1), 0);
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
            cmpto_j2k_dec_ctx_stop(ctx);
        }
        return next.get();
    }
    std::vector<uint16_t> samplesOf(cmpto_j2k_dec_img* img)
    {
        const void* data = nullptr;
        size_t size = 0;
        if (cmpto_j2k_dec_img_get_samples(img, &data, &size) != 0) {
            return {};
        }
        const auto* first = static_cast<const uint16_t*>(data);
        return std::vector<uint16_t>(first, first + size / 2);
    }

    cmpto_j2k_dec_ctx_cfg* contextConfig = nullptr;
    cmpto_j2k_dec_ctx* ctx = nullptr;
    cmpto_j2k_dec_cfg* full = nullptr;
    cmpto_j2k_dec_cfg* half = nullptr;
};

struct DecodeCase
{
    const char* what;
    bool reversible;
    int level;
    int width;
    int height;
};

class Decoding : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(Decoding, GivesOpenJpegsSamplesAtTheConfiguredResolution)
{
    const DecodeCase& c = GetParam();
    j2ktest::EncodeOptions options;
    options.reversible = c.reversible;
    const j2ktest::Plane plane = j2ktest::testPlane(c.width, c.height, 3);
    const QByteArray stream = j2ktest::encode(plane, options);
    ASSERT_FALSE(stream.isEmpty());

    Context context;
    cmpto_j2k_dec_img* img = context.start(stream, c.level ? context.half : context.full);
    ASSERT_NE(img, nullptr);
    int status = -1;
    ASSERT_EQ(context.collect(&status), img);
    EXPECT_EQ(status, 0);
    const std::vector<uint16_t> samples = context.samplesOf(img);
    EXPECT_EQ(samples.size(), size_t((c.width >> c.level) * (c.height >> c.level)));
    EXPECT_EQ(samples, j2ktest::referenceDecode(stream, c.level));
    if (c.reversible && c.level == 0) {
        // Lossless: the samples come back as they went in, neither shifted nor scaled.
        EXPECT_EQ(samples, plane.samples);
    }
    EXPECT_EQ(cmpto_j2k_dec_img_destroy(img), 0);
}

INSTANTIATE_TEST_SUITE_P(J2kDecoder, Decoding,
                         ::testing::Values(DecodeCase{"lossless_full", true, 0, 64, 64},
                                           DecodeCase{"lossless_half", true, 1, 64, 64},
                                           DecodeCase{"camera_full", false, 0, 128, 96},
                                           DecodeCase{"camera_half", false, 1, 256, 128},
                                           DecodeCase{"camera_odd_size", false, 0, 37, 23}),
                         [](const auto& info) { return std::string(info.param.what); });

// Whole sizes and one whose sample count ends in a part of the clamp's blocks.
TEST(J2kDecoder, ClampsSamplesToTheConfiguredBitDepth)
{
    for (const auto& [width, height] : {std::pair<int, int>{64, 64}, std::pair<int, int>{61, 39}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        j2ktest::EncodeOptions options;
        options.reversible = true;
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
        EXPECT_GT(clamped, 100u) << "the plane should reach above ten bits";
        cmpto_j2k_dec_img_destroy(img);
    }
}

TEST(J2kDecoder, FailsATruncatedStreamWithOpenJpegsReason)
{
    const QByteArray good = j2ktest::encode(j2ktest::testPlane(64, 64, 1));
    ASSERT_GT(good.size(), 400);
    const QByteArray cut = good.left(good.size() * 2 / 3);
    Context context;
    cmpto_j2k_dec_img_info info{};
    ASSERT_EQ(cmpto_j2k_dec_cstream_get_img_info(cut.constData(), size_t(cut.size()), &info), 0)
        << "the header is whole, only the data is cut";
    cmpto_j2k_dec_img* img = context.start(cut, context.full);
    ASSERT_NE(img, nullptr);
    int status = 0;
    ASSERT_EQ(context.collect(&status), img);
    EXPECT_NE(status, 0) << "strict mode refuses a stream that ends early";
    const char* error = nullptr;
    ASSERT_EQ(cmpto_j2k_dec_img_get_error(img, &error), 0);
    EXPECT_GT(std::strlen(error), 0u);
    const void* samples = nullptr;
    size_t size = 0;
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
    const QByteArray garbage(300, '\x5a');
    cmpto_j2k_dec_img_info info{};
    EXPECT_NE(cmpto_j2k_dec_cstream_get_img_info(garbage.constData(), size_t(garbage.size()), &info), 0);
}

TEST(J2kDecoder, BoundsTheImagesInFlight)
{
    j2kdecodertest::setDefaultImageLimit(2);
    j2kdecodertest::holdDecoding(true);
    const QByteArray stream = j2ktest::encode(j2ktest::testPlane(32, 32, 4));
    {
        Context context;
        j2kdecodertest::setDefaultImageLimit(0);
        EXPECT_EQ(cmpto_j2k_dec_ctx_is_saturated(context.ctx, 1, 0), 0);
        cmpto_j2k_dec_img* first = context.start(stream, context.full);
        EXPECT_EQ(cmpto_j2k_dec_ctx_is_saturated(context.ctx, 2, 0), 1);
        cmpto_j2k_dec_img* second = context.start(stream, context.full);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(cmpto_j2k_dec_ctx_is_saturated(context.ctx, 1, 0), 1);
        EXPECT_EQ(context.start(stream, context.full), nullptr) << "a third image is refused";
        EXPECT_NE(cmpto_j2k_dec_img_destroy(first), 0) << "the context holds it";
        j2kdecodertest::holdDecoding(false);
        int status = -1;
        for (int i = 0; i < 2; ++i) {
            cmpto_j2k_dec_img* img = context.collect(&status);
            ASSERT_TRUE(img == first || img == second);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(cmpto_j2k_dec_img_destroy(img), 0);
        }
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
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly) ||
            comm.readAll().trimmed().toStdString() != name) {
            continue;
        }
        // Behind the name in parentheses: the state (field 3) and on to the nice value (field 19).
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 16) {
            found.push_back(fields[16].toInt());
        }
    }
    return found;
}

TEST(J2kDecoder, WorkersRunBehindTheThreadThatMadeTheContext)
{
    errno = 0;
    const int callerNice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    {
        Context context(3);
        const std::vector<int> workers = niceOfThreadsNamed(j2kdecodertest::workerThreadName);
        ASSERT_EQ(workers.size(), 3u) << "the threads the device was given";
        for (int nice : workers) {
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
    std::memset(block, 0xA5, 40);
    ASSERT_EQ(cmpto_j2k_dec_img_set_cstream(img, stream.constData(), size_t(stream.size()), nullptr), 0);
    ASSERT_EQ(cmpto_j2k_dec_img_decode(img, context.full), 0);
    int status = -1;
    ASSERT_EQ(context.collect(&status), img);
    void* back = nullptr;
    size_t size = 0;
    ASSERT_EQ(cmpto_j2k_dec_img_get_custom_data(img, &back, &size), 0);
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
    EXPECT_EQ(cmpto_j2k_dec_ctx_create(cfg, &ctx), CMPTO_J2K_DEC_NO_DEVICE);
    j2kdecodertest::DeviceList noCpu;
    noCpu.cpuAllowed = false;
    j2kdecodertest::setDevices(&noCpu);
    EXPECT_EQ(cmpto_j2k_dec_get_version()->flags & 1u, 0u);
    EXPECT_NE(cmpto_j2k_dec_ctx_cfg_add_cpu(cfg, 3, 0, 0), 0);
    j2kdecodertest::setDevices(nullptr);
    EXPECT_EQ(cmpto_j2k_dec_ctx_cfg_add_cpu(cfg, 3, 0, 0), 0);
    ASSERT_EQ(j2kdecodertest::addedDevices(cfg).size(), 1u);
    EXPECT_EQ(j2kdecodertest::addedDevices(cfg)[0].threads, 3);
    cmpto_j2k_dec_ctx_cfg_destroy(cfg);
}

} // namespace
