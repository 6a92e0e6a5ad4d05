/*
 * Checks the OpenCL kernel set in two ways: the KernelSet tests look at set-up, failures, queues,
 * rotation quaternions, device lists and reports, and the KernelRun tests run kernels on small
 * images and buffers. The usual path is host pixels with a known formula, copied to the device,
 * one or more kernel calls, a blocking read back and a comparison with the same formula worked out
 * on the host. Most tests share the one set of SharedKernels, while the two set-up failure tests
 * make a context and a Kernels object of their own, so that a failed init does not touch the
 * shared set.
 */
#include "DepthCreator.h"
#include "GaussianBlur.h"
#include "KernelTestSupport.h"
#include "MessageCapture.h"
#include "StitcherException.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <future>

TEST(KernelSet, BuildsEveryWrittenKernelAndLeavesTheOthersForLater)
{
    IXA_REQUIRE_KERNELS();
    Kernels* k = SharedKernels::get();
    int written = 0;
    for (const Kernels::KernelRow& row : Kernels::kernelTable()) {
        EXPECT_EQ(k->*row.handle != nullptr, row.written) << row.name;
        written += row.written ? 1 : 0;
    }
    // Both totals are fixed numbers, so adding or removing a kernel row means changing them here
    // as well.
    EXPECT_EQ(Kernels::kernelTable().size(), 136u);
    EXPECT_EQ(written, 136);
    EXPECT_GE(k->workGroupMultiple, 1u);
    EXPECT_EQ(k->queueCount, 1u);
    // With one compute queue the host queue is the same object as queue 0, whereas transfers get a
    // queue of their own. The unused slot after queue 0 has to stay null.
    EXPECT_EQ(k->hostQueue, k->queues[0]);
    EXPECT_EQ(k->transferQueue, k->transferQueues[0]);
    EXPECT_NE(k->queues[0], k->transferQueues[0]);
    EXPECT_EQ(k->queues[1], nullptr);
}

namespace {

// The kernel sources copied out of the resources into a folder, for the directory form.
QString copySources(const QTemporaryDir& dir, const char* skip = nullptr)
{
    // Writes each kernel file under its own name, except the one called skip, so a caller can take
    // away exactly one source and keep the rest intact.
    for (int i = 0; i < Kernels::kernelFileCount; ++i) {
        const char* name = Kernels::kernelFileNames()[i];
        if (skip != nullptr && std::strcmp(name, skip) == 0) {
            continue;
        }
        char* text = Kernels::loadKernelSource(name, nullptr);
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        // The loader hands over a C string that the caller has to give back with free, not delete.
        free(text);
    }
    // The path is returned with a closing slash, and both callers pass it to init as it is.
    return dir.path() + "/";
}

} // namespace

// Leaves convert.cl out of the folder and then looks at how far init got: the queues exist, the
// program does not. That fixes the order of the set-up steps, so moving the source loading ahead
// of the queues would fail here.
TEST(KernelSet, AMissingSourceFailsAfterTheQueuesAndBeforeAnyProgram)
{
    IXA_REQUIRE_OPENCL();
    QTemporaryDir dir;
    // The byte array needs a name because init gets a bare pointer into it; a temporary would be
    // gone before the call.
    const QByteArray folder = copySources(dir, "convert.cl").toLocal8Bit();
    cl_context context = ClTestDevice::instance().freshContext();
    Kernels kernels;
    MessageCapture capture;
    try {
        kernels.init(context, ClTestDevice::instance().id(), false, folder.constData());
        ADD_FAILURE() << "no exception";
    } catch (const StitcherException& e) {
        EXPECT_EQ(e.code, -1);
    }
    // The whole list is compared, so a second critical message would fail the test just as a
    // changed text would.
    EXPECT_EQ(capture.lines(QtCriticalMsg),
              QStringList{"FATAL ERROR:  -1  ( CL_DEVICE_NOT_FOUND )  \"Kernels::kernelcode\" \"\""});
    EXPECT_NE(kernels.queues[0], nullptr);
    EXPECT_NE(kernels.transferQueue, nullptr);
    EXPECT_EQ(kernels.program, nullptr);
}

// Replaces one source with a kernel that uses an undeclared name, so all files load and the
// failure comes from the compiler. The name is then looked for in the printed log, which shows
// that the log itself reaches the user and not just a status.
TEST(KernelSet, ABuildErrorPrintsTheCompilerLogAndRaisesTheBuildStatus)
{
    IXA_REQUIRE_OPENCL();
    QTemporaryDir dir;
    const QByteArray folder = copySources(dir).toLocal8Bit();
    {
        // The inner block closes the file at its end, which flushes the text to disk before init
        // reads the folder.
        QFile broken(dir.filePath("distortion.cl"));
        broken.open(QIODevice::WriteOnly | QIODevice::Truncate);
        broken.write("__kernel void ixaBroken(__global int* out) { out[0] = undeclaredThing; }\n");
    }
    cl_context context = ClTestDevice::instance().freshContext();
    Kernels kernels;
    MessageCapture capture;
    // Standard output is captured apart from the Qt messages because the compiler log is expected
    // on the first and the error lines in the second.
    testing::internal::CaptureStdout();
    try {
        kernels.init(context, ClTestDevice::instance().id(), false, folder.constData());
        ADD_FAILURE() << "no exception";
    } catch (const StitcherException& e) {
        EXPECT_EQ(e.code, CL_BUILD_PROGRAM_FAILURE);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("undeclaredThing"), std::string::npos) << printed;
    EXPECT_TRUE(capture.contains("\"clBuildProgram\""));
    EXPECT_TRUE(capture.lines(QtDebugMsg).contains("Error: Failed to build program executable!"));
    // A failed build must leave the kernel handles null.
    EXPECT_EQ(kernels.rotatedSphericalImageKernel, nullptr);
}

// Compares quaternions with values worked out by hand, then turns a vector there and back to check
// the inverse, and last fixes the direction of a positive yaw.
TEST(KernelSet, RotationQuaternionsComposeYawPitchRoll)
{
    struct Case
    {
        float yaw, pitch, roll;
        RotationQuaternion q;
    };
    // A turn of 90 degrees has the half angle 45, whose sine and cosine are both sqrt(0.5), about
    // 0.7071.
    const float h = std::sqrt(0.5f);
    // The last case settles the order of composition. Yaw (0, h, 0, h) times pitch (h, 0, 0, h)
    // gives z = -h * h = -0.5, while pitch times yaw would give +0.5; the cases with a single
    // angle cannot tell the two apart.
    const Case cases[] = {
        {0, 0, 0, {0, 0, 0, 1}},
        {90, 0, 0, {0, h, 0, h}},
        {0, 90, 0, {h, 0, 0, h}},
        {0, 0, 90, {0, 0, h, h}},
        {90, 90, 0, {0.5f, 0.5f, -0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        const RotationQuaternion q = Kernels::rotationQuaternion(c.yaw, c.pitch, c.roll);
        EXPECT_NEAR(q.x, c.q.x, 1e-6f);
        EXPECT_NEAR(q.y, c.q.y, 1e-6f);
        EXPECT_NEAR(q.z, c.q.z, 1e-6f);
        EXPECT_NEAR(q.w, c.q.w, 1e-6f);
        // The inverse undoes the rotation of any vector.
        const RotationQuaternion inverse = Kernels::inverseRotationQuaternion(c.yaw, c.pitch, c.roll);
        float turned[3];
        float back[3];
        // The vector has three different, non-zero parts, so a swapped axis or a lost sign in the
        // inverse shows up.
        rotateByQuaternion(q, 0.2f, -0.5f, 0.7f, turned);
        rotateByQuaternion(inverse, turned[0], turned[1], turned[2], back);
        EXPECT_NEAR(back[0], 0.2f, 1e-5f);
        EXPECT_NEAR(back[1], -0.5f, 1e-5f);
        EXPECT_NEAR(back[2], 0.7f, 1e-5f);
    }
    // A camera of yaw 90 looks along +x, panorama yaw 90.
    float axis[3];
    rotateByQuaternion(Kernels::rotationQuaternion(90, 0, 0), 0, 0, 1, axis);
    EXPECT_NEAR(axis[0], 1.0f, 1e-6f);
    EXPECT_NEAR(axis[2], 0.0f, 1e-6f);
}

namespace {

const cl_image_format kFloat{CL_RGBA, CL_FLOAT};
const cl_image_format kHalf{CL_RGBA, CL_HALF_FLOAT};
const cl_image_format kBytes{CL_RGBA, CL_UNSIGNED_INT8};

// Test picture whose channel 0 holds x + 100 * y, so pixel (3, 2) is 203 and a wrong value tells
// which pixel was read, as long as the width stays at 100 or less. It is linear in x and y, so
// interpolating or averaging over a symmetric window gives a value that can be written down
// exactly. Channels 1 and 2 hold x and y alone.
std::vector<float> ramp(size_t width, size_t height)
{
    std::vector<float> pixels(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            float* p = &pixels[(y * width + x) * 4];
            p[0] = static_cast<float>(x) + 100.0f * static_cast<float>(y);
            p[1] = static_cast<float>(x);
            p[2] = static_cast<float>(y);
            p[3] = 1.0f;
        }
    }
    return pixels;
}

// Fixture for tests that run kernels of the shared set. It owns the buffers made through buffer()
// and frees them in TearDown, which also runs when an ASSERT has left the test early.
class KernelRun : public testing::Test
{
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so k() can dereference
    // the shared pointer without a check of its own.
    void SetUp() override { IXA_REQUIRE_KERNELS(); }
    Kernels& k() { return *SharedKernels::get(); }
    cl_mem buffer(size_t bytes, const void* host = nullptr)
    {
        // With host data the contents are copied at creation, so the caller's memory need not
        // outlive this call.
        cl_mem mem = ResourceManager::createBuffer(k().context, CL_MEM_READ_WRITE | (host ? CL_MEM_COPY_HOST_PTR : 0),
                                                   bytes, const_cast<void*>(host), nullptr, "KernelRun");
        buffers.push_back(mem);
        return mem;
    }
    template <typename T>
    std::vector<T> readBuffer(cl_mem mem, size_t count)
    {
        std::vector<T> values(count);
        // The read blocks, so the vector is filled when it is returned. The count is in elements
        // of T, not in bytes.
        clEnqueueReadBuffer(k().hostQueue, mem, CL_TRUE, 0, count * sizeof(T), values.data(), 0, nullptr, nullptr);
        return values;
    }
    void TearDown() override
    {
        for (cl_mem mem : buffers) {
            ResourceManager::releaseMemObject(mem);
        }
    }
    std::vector<cl_mem> buffers;
};

} // namespace

TEST_F(KernelRun, ConversionsRoundTripThroughHalfFloatsAndPutRedInChannelTwo)
{
    const size_t w = 16;
    const size_t h = 4;
    const size_t g[2] = {w, h};
    std::vector<uint8_t> frame(w * h * 4);
    for (size_t i = 0; i < frame.size(); ++i) {
        // The frame has 16 * 4 * 4 = 256 bytes and 53 is odd, so i * 53 + 7 modulo 256 takes each
        // byte value exactly once. The round trip through half floats is thus tried with every
        // 8-bit value.
        frame[i] = static_cast<uint8_t>(i * 53 + 7);
    }
    TestImage input(k(), w, h, kBytes, frame.data());
    TestImage working(k(), w, h, kHalf);
    TestImage back(k(), w, h, kBytes);
    k().convertImage(k().convertImageFormatUItoFLOATKernel, g, input.mem, working.mem, 0);
    k().convertImage(k().convertImageFormatFLOATtoUIKernel, g, working.mem, back.mem, 0);
    cl_mem packed = buffer(w * h * 4);
    // The same working image goes out by a second path, into a packed buffer. There the bytes must
    // match the frame in its own order, whereas the image written above comes back with channels 0
    // and 2 exchanged.
    k().convertImage(k().convertImageFormatFLOATtoPACKED_RGBA_UCHARKernel, g, working.mem, packed, 0);
    const std::vector<uint8_t> kept = back.read<uint8_t>();
    const std::vector<uint8_t> written = readBuffer<uint8_t>(packed, w * h * 4);
    for (size_t p = 0; p < w * h; ++p) {
        // Stored as B, G, R, A; written out as R, G, B, A again.
        EXPECT_EQ(kept[p * 4 + 0], frame[p * 4 + 2]) << p;
        EXPECT_EQ(kept[p * 4 + 1], frame[p * 4 + 1]) << p;
        EXPECT_EQ(kept[p * 4 + 2], frame[p * 4 + 0]) << p;
        EXPECT_EQ(kept[p * 4 + 3], frame[p * 4 + 3]) << p;
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(written[p * 4 + c], frame[p * 4 + c]) << p;
        }
    }

    // Packed host layouts in and out again.
    struct Packed
    {
        cl_kernel in;
        cl_kernel out;
        size_t bytesPerPixel;
    };
    // Each row pairs the kernel that reads a host layout with the one that writes it. Bytes per
    // pixel sizes the buffers and, at 12, also marks the float layout.
    const Packed packs[] = {
        {k().convertImageFormatPACKED_RGB_UCHARtoFLOATKernel, k().convertImageFormatFLOATtoPACKED_RGB_UCHARKernel, 3},
        {k().convertImageFormatPACKED_RGB_SHORTtoFLOATKernel, k().convertImageFormatFLOATtoPACKED_RGB_SHORTKernel, 6},
        {k().convertImageFormatPACKED_RGB_FLOATtoFLOATKernel, k().convertImageFormatFLOATtoPACKED_RGB_FLOATKernel, 12},
        {k().convertImageFormatUIPackedtoFLOATKernel, k().convertImageFormatFLOATtoUIPackedKernel, 4},
    };
    // The image between the two kernels holds full floats, since a half float has 11 significant
    // bits and could not keep every 16-bit or 32-bit value for the exact comparison below.
    TestImage wide(k(), w, h, kFloat);
    for (const Packed& pack : packs) {
        std::vector<uint8_t> host(w * h * pack.bytesPerPixel);
        for (size_t i = 0; i < host.size(); ++i) {
            host[i] = static_cast<uint8_t>(i * 29 + 3);
        }
        // Arbitrary bytes read as floats could be NaN or huge, so the float layout gets real
        // values from 0 up to just below 1, one for every four bytes. At i = 100, for example, the
        // value is 3 / 97.
        if (pack.bytesPerPixel == 12) {
            for (size_t i = 0; i < host.size(); i += 4) {
                const float value = static_cast<float>(i % 97) / 97.0f;
                std::memcpy(&host[i], &value, 4);
            }
        }
        cl_mem source = buffer(host.size(), host.data());
        cl_mem target = buffer(host.size());
        k().convertImage(pack.in, g, source, wide.mem, 0);
        k().convertImage(pack.out, g, wide.mem, target, 0);
        // The comparison is byte for byte, with no tolerance for rounding.
        EXPECT_EQ(readBuffer<uint8_t>(target, host.size()), host) << pack.bytesPerPixel;
    }
    // The first packed layout lands with R in channel 2.
    const std::vector<float> last = wide.read<float>();
    // The image still holds what the last row of the table put there, the layout of 4 bytes per
    // pixel. Its first host byte is 0 * 29 + 3 = 3, which has to appear in channel 2 as 3 / 255.
    EXPECT_FLOAT_EQ(last[2], static_cast<float>(3 | 0) / 255.0f);
}

TEST_F(KernelRun, ChannelConversionsSwapAndSpread)
{
    const size_t g[2] = {8, 2};
    const std::vector<float> source = ramp(8, 2);
    TestImage in(k(), 8, 2, kFloat, source.data());
    TestImage out(k(), 8, 2, kFloat);
    k().convertImage(k().convertImageFormatFLOATBGRAtoFLOATRGBAKernel, g, in.mem, out.mem, 0);
    std::vector<float> swapped = out.read<float>();
    for (size_t p = 0; p < 16; ++p) {
        EXPECT_EQ(swapped[p * 4 + 0], source[p * 4 + 2]);
        EXPECT_EQ(swapped[p * 4 + 2], source[p * 4 + 0]);
    }
    // Channel 0 is spread over the others and channel 3 is set to 1. Channel 1 of the source holds
    // only x, so in the second row it differs from the x + 100 expected here.
    k().convertImage(k().convertImageFormatFLOATRtoFLOATRGBAKernel, g, in.mem, out.mem, 0);
    std::vector<float> grey = out.read<float>();
    for (size_t p = 0; p < 16; ++p) {
        EXPECT_EQ(grey[p * 4 + 1], source[p * 4]);
        EXPECT_EQ(grey[p * 4 + 3], 1.0f);
    }
    k().convertImage(k().convertImageFormatFLOATtoFLOATKernel, g, in.mem, out.mem, 0);
    EXPECT_EQ(out.read<float>(), source);

    TestImage window(k(), 8, 2, kFloat);
    // The fill of -1 cannot occur in the ramp, so it marks the pixels that the partial copy must
    // leave alone.
    k().clearImage(g, window.mem, -1.0f, 0, 0, 0);
    // Copies 3 x 1 pixels from (2, 1) to (5, 0), although the global size covers the whole image.
    k().convertPartialImage(k().convertPartialImageFLOATtoFLOATKernel, g, in.mem, window.mem, 2, 1, 5, 0, 3, 1, 0);
    const std::vector<float> moved = window.read<float>();
    for (size_t x = 0; x < 8; ++x) {
        // Destination column x comes from source column x - 3 in row 1, so column 5 holds 2 + 100
        // = 102.
        const float expected = x >= 5 ? source[((1 * 8) + x - 3) * 4] : -1.0f;
        EXPECT_EQ(moved[x * 4], expected) << x;
        EXPECT_EQ(moved[(8 + x) * 4], -1.0f) << x;
    }
}

// Runs each copy into a freshly marked image and compares every pixel, inside and outside the
// window, with a formula for the expected value. The second half checks copies that also change
// the size.
TEST_F(KernelRun, CopiesKeepALinearRampWithFactorAndOffsets)
{
    const size_t w = 16;
    const size_t h = 8;
    const std::vector<float> source = ramp(w, h);
    TestImage in(k(), w, h, kFloat, source.data());
    TestImage out(k(), w, h, kFloat);
    const size_t g[2] = {8, 4};
    struct Case
    {
        const char* name;
        std::function<void()> copy;
        std::function<float(int, int)> expected; // channel 0 at destination (x, y); NaN: untouched
    };
    // The ramp and the factors are never negative, so -5 cannot be mistaken for a copied pixel.
    const float untouched = -5.0f;
    const auto at = [&](int x, int y) { return static_cast<float>(x) + 100.0f * static_cast<float>(y); };
    // Every copy covers an 8 x 4 window. In copyPixels, (2, 0) receives source (3, 1) doubled, 2 *
    // 103 = 206. In cropImage, (5, 3) would read (17, 9), which is held at (15, 7), so it gets 0.5
    // * 715 = 357.5. The seam copy starts at column 12 on both sides and goes on at column 0, so
    // columns 12 to 15 and 0 to 3 keep their own values.
    const Case cases[] = {
        {"copyPixels", [&] { k().copyPixels(g, in.mem, out.mem, 2.0f, 3, 1, 2, 0, 0); },
         [&](int x, int y) { return x >= 2 && x < 10 && y < 4 ? 2.0f * at(x - 2 + 3, y + 1) : untouched; }},
        // Reads past the source edge repeat the edge pixel.
        {"cropImage", [&] { k().cropImage(g, in.mem, out.mem, 0.5f, 12, 6, 0, 0, 0); },
         [&](int x, int y) {
             return x < 8 && y < 4 ? 0.5f * at(std::min(x + 12, 15), std::min(y + 6, 7)) : untouched;
         }},
        // Columns wrap across the back seam.
        {"copyPixelsBackSeam", [&] { k().copyPixelsBackSeam(g, in.mem, out.mem, 1.0f, 12, 0, 12, 0, 0); },
         [&](int x, int y) {
             const bool written = y < 4 && (x >= 12 || x < 4);
             return written ? at(x, y) : untouched;
         }},
    };
    for (const Case& c : cases) {
        const size_t whole[2] = {w, h};
        // All cases write to the same image, so it is marked anew to keep one case's pixels out of
        // the next one's check.
        k().clearImage(whole, out.mem, untouched, 0, 0, 0);
        c.copy();
        const std::vector<float> result = out.read<float>();
        for (int y = 0; y < static_cast<int>(h); ++y) {
            for (int x = 0; x < static_cast<int>(w); ++x) {
                ASSERT_FLOAT_EQ(result[(y * w + x) * 4], c.expected(x, y)) << c.name << " at " << x << "," << y;
            }
        }
    }

    // Resampling copies halve the ramp: each reads the middle of a 2 x 2 block.
    TestImage small(k(), 8, 4, kFloat);
    for (cl_kernel kernel : {k().copyImageLinearKernel, k().copyImageBicubicKernel, k().copyImageLinearBlurKernel,
                             k().copyImageNearestKernel}) {
        k().copyImage(kernel, g, in.mem, small.mem, 3.0f, 0, 0, 0, 0, 0);
        const std::vector<float> result = small.read<float>();
        const bool nearest = kernel == k().copyImageNearestKernel;
        for (int y = 1; y < 3; ++y) {
            for (int x = 1; x < 7; ++x) { // away from the clamped border of the bicubic taps
                // The centre of a small pixel falls on the corner shared by four source pixels.
                // Blending gives their mean, and for (1, 1) that is 202 + 50.5 = 252.5, or 757.5
                // after the factor of 3. The nearest copy takes the pixel on the upper side of the
                // boundary, (3, 3), which gives 303 and then 909.
                const float middle = nearest ? at(2 * x + 1, 2 * y + 1) : at(2 * x, 2 * y) + 0.5f + 50.0f;
                EXPECT_NEAR(result[(y * 8 + x) * 4], 3.0f * middle, 1e-2f) << x << "," << y;
            }
        }
    }
}

// Uses two properties of averaging filters: weights that sum to 1 leave a constant image as it is,
// and a symmetric window over a linear ramp returns the value at its centre.
TEST_F(KernelRun, FiltersKeepConstantsAndAverageRamps)
{
    const size_t w = 16;
    const size_t h = 16;
    const size_t g[2] = {w, h};
    std::vector<float> constant(w * h * 4, 0.25f);
    const std::vector<float> source = ramp(w, h);
    TestImage flat(k(), w, h, kFloat, constant.data());
    TestImage sloped(k(), w, h, kFloat, source.data());
    TestImage out(k(), w, h, kFloat);
    TestImage weights(k(), 6, 6, {CL_INTENSITY, CL_FLOAT});
    TestImage scratch(k(), w, h, kFloat);
    TestImage mask(k(), w, h, {CL_R, CL_FLOAT});
    // A mask of 1 everywhere lets the masked blur further down act on the whole image.
    k().clearImage(g, mask.mem, 1.0f, 0, 0, 0);

    GaussianBlur::buildGaussianKernel(k(), 2.5f, 3.5f / 3.33333f, weights.mem, 0);
    const std::vector<float> w6 = weights.read<float>();
    float sum = 0;
    for (size_t i = 0; i < w6.size(); i += 4) {
        sum += w6[i];
    }
    // The sum has to be 1, or the convolution below would brighten or darken the constant image.
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(w6[0], w6[(6 * 6 - 1) * 4]); // symmetric

    // The convolution gets flat together with a scratch image, and flat itself is read back below.
    // It has to stay at 0.25, as the later blurs and combineChannels use it as their constant
    // input.
    GaussianBlur::convolutionFilter(k(), g, flat.mem, weights.mem, scratch.mem, 0);
    k().averageFilterImageHorizontal(g, flat.mem, out.mem, 2, 0);
    for (float v : out.read<float>()) {
        ASSERT_NEAR(v, 0.25f, 1e-6f);
    }
    for (float v : flat.read<float>()) {
        ASSERT_NEAR(v, 0.25f, 1e-6f);
    }
    // The step is given as a share of the image size: 1 / w is one pixel to the right, and 0 means
    // no vertical movement.
    GaussianBlur::gaussianMaskedDirectionalBlur(k(), g, flat.mem, mask.mem, 1.0f / w, 0.0f, out.mem, 0);
    for (float v : out.read<float>()) {
        ASSERT_NEAR(v, 0.25f, 1e-5f);
    }
    k().gaussianDirectionalBlur(g, flat.mem, 1.5f, 0, 1, 3, out.mem, 0);
    for (float v : out.read<float>()) {
        ASSERT_NEAR(v, 0.25f, 1e-5f);
    }

    // A box average of a ramp is the ramp, away from the clamped edges.
    k().averageFilterImageVertical(g, sloped.mem, out.mem, 2, 0);
    std::vector<float> averaged = out.read<float>();
    // Two rows are left out at the top and bottom, where the window reaches past the edge. All
    // columns are checked because a vertical average never leaves its column.
    for (size_t y = 2; y < h - 2; ++y) {
        for (size_t x = 0; x < w; ++x) {
            ASSERT_NEAR(averaged[(y * w + x) * 4], source[(y * w + x) * 4], 1e-3f);
        }
    }
    TestImage half(k(), 8, 8, kFloat);
    const size_t halfSize[2] = {8, 8};
    k().boxDownScale(halfSize, sloped.mem, half.mem, 0);
    const std::vector<float> boxed = half.read<float>();
    for (size_t y = 0; y < 8; ++y) {
        for (size_t x = 0; x < 8; ++x) {
            // Each result is the mean of a 2 x 2 block. For (1, 1) the block holds 202, 203, 302
            // and 303, and the mean is 252.5.
            ASSERT_NEAR(boxed[(y * 8 + x) * 4], 2.0f * x + 0.5f + 100.0f * (2.0f * y + 0.5f), 1e-3f);
        }
    }
    k().combineChannels(g, sloped.mem, flat.mem, out.mem, 0);
    const std::vector<float> combined = out.read<float>();
    // Channels 0 and 1 come from the first image and channel 2 from the second.
    EXPECT_EQ(combined[5 * 4 + 0], source[5 * 4 + 0]);
    EXPECT_EQ(combined[5 * 4 + 1], source[5 * 4 + 1]);
    EXPECT_FLOAT_EQ(combined[5 * 4 + 2], 0.25f);
}

TEST_F(KernelRun, FillsAndClearsCoverTheirWindowOnly)
{
    const size_t g[2] = {4, 2};
    TestImage image(k(), 8, 4, kFloat);
    const size_t whole[2] = {8, 4};
    k().clearImage(whole, image.mem, 0.0f, 0, 0, 0);
    // The window starts at column 5 and is 4 wide, so columns 5 to 7 are written and column 8 does
    // not exist.
    k().clearImage(g, image.mem, 3.0f, 5, 1, 0); // runs off the right edge
    const std::vector<float> cleared = image.read<float>();
    for (size_t y = 0; y < 4; ++y) {
        for (size_t x = 0; x < 8; ++x) {
            const bool inside = x >= 5 && y >= 1 && y < 3;
            // Channel 3 is the one compared, which shows that the fill value goes into alpha too.
            ASSERT_EQ(cleared[(y * 8 + x) * 4 + 3], inside ? 3.0f : 0.0f) << x << "," << y;
        }
    }
    // Three layers cleared to 0, then only the middle one (a count running past the array too).
    const cl_image_format arrayFormat{CL_RGBA, CL_FLOAT};
    // Zeroing the description leaves both pitches at 0, which OpenCL requires when no host pointer
    // is given.
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D_ARRAY;
    description.image_width = 8;
    description.image_height = 4;
    description.image_array_size = 3;
    cl_int status = CL_SUCCESS;
    cl_mem layers = clCreateImage(k().context, CL_MEM_READ_WRITE, &arrayFormat, &description, nullptr, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    DepthCreator::clearImageArray(k(), whole, layers, 0, 3, 0.0f, 0);
    DepthCreator::clearImageArray(k(), whole, layers, 1, 1, 0.5f, 0);
    // The numbers after the image are the first layer and the count. This call has a count of 0,
    // so the value 9 must not turn up in any layer.
    DepthCreator::clearImageArray(k(), whole, layers, 2, 0, 9.0f, 0);
    std::vector<float> values(8 * 4 * 3 * 4);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {8, 4, 3};
    ASSERT_EQ(
        clEnqueueReadImage(k().hostQueue, layers, CL_TRUE, origin, region, 0, 0, values.data(), 0, nullptr, nullptr),
        CL_SUCCESS);
    clReleaseMemObject(layers);
    for (size_t i = 0; i < values.size(); ++i) {
        // One layer takes 8 * 4 * 4 = 128 floats, so the division yields the layer number; values
        // 128 to 255 belong to layer 1.
        EXPECT_EQ(values[i], i / (8 * 4 * 4) == 1 ? 0.5f : 0.0f) << i;
    }
    // clearBuffer covers one element per channel and pixel of its size, no more.
    const std::vector<float> halves(2 * 8 * 4 + 1, 0.5f);
    cl_mem scatter = buffer(halves.size() * sizeof(float), halves.data());
    const size_t pixels[2] = {8, 4};
    k().clearBuffer(pixels, scatter, 1, 0, 0);
    const std::vector<float> cleared2 = readBuffer<float>(scatter, halves.size());
    for (size_t i = 0; i < cleared2.size(); ++i) {
        EXPECT_EQ(cleared2[i], i < 32 ? 0.0f : 0.5f) << i;
    }
    TestImage checker(k(), 16, 16, kFloat);
    const size_t sixteen[2] = {16, 16};
    k().checkerFill(sixteen, checker.mem, 0);
    const std::vector<float> squares = checker.read<float>();
    // Moving 8 pixels to the right changes the colour, and moving 8 down as well changes it back.
    EXPECT_EQ(squares[0], 0.0f);
    EXPECT_EQ(squares[8 * 4], 1.0f);
    EXPECT_EQ(squares[(8 * 16 + 8) * 4], 0.0f);
}

// Blocks the transfer queue with a user event and checks that finish() still returns, which it
// could not do if it also waited for that queue.
TEST(KernelSet, FinishWaitsForTheComputeQueueOnly)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    cl_int status = CL_SUCCESS;
    cl_event gate = clCreateUserEvent(k.context, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    // Work on the transfer queue held back by the gate.
    ASSERT_EQ(clEnqueueMarkerWithWaitList(k.transferQueue, 1, &gate, nullptr), CL_SUCCESS);
    clFlush(k.transferQueue);
    // finish() runs on a thread of its own so that the wait can be limited; called directly, a
    // wrong wait would hang the test program.
    auto finished = std::async(std::launch::async, [&] { k.finish(); });
    const bool returned = finished.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The gate opens before the result is checked, whatever the result was. Otherwise the marker,
    // and a finish() stuck behind it, would never complete and the clFinish on the next line would
    // hang.
    clSetUserEventStatus(gate, CL_COMPLETE);
    clFinish(k.transferQueue);
    clReleaseEvent(gate);
    EXPECT_TRUE(returned) << "finish waited for the transfer queue";
    // The task refers to local variables, so it has to end before they go out of scope.
    finished.wait();
}

TEST(KernelSet, DeviceListHelpers)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    EXPECT_EQ(Kernels::contextDevices(k.context), std::vector<cl_device_id>{ClTestDevice::instance().id()});
    EXPECT_EQ(Kernels::contextDeviceCount(k.context), 1);
    // Small integers stand in for device handles. They are only compared and must not be passed to
    // OpenCL.
    const auto id = [](uintptr_t n) { return reinterpret_cast<cl_device_id>(n); };
    const std::vector<cl_device_id> four{id(1), id(2), id(3), id(4)};
    // The arguments are the count and then the first index, so 2 from index 1 gives the second and
    // third device. A count that runs past the end is cut short, and a start beyond the end gives
    // an empty list.
    EXPECT_EQ(Kernels::sliceDevices(std::vector<cl_device_id>(four), 2, 1), (std::vector<cl_device_id>{id(2), id(3)}));
    EXPECT_EQ(Kernels::sliceDevices(std::vector<cl_device_id>(four), 5, 3), std::vector<cl_device_id>{id(4)});
    EXPECT_TRUE(Kernels::sliceDevices(std::vector<cl_device_id>(four), 2, 9).empty());
    // This machine has no GPU platform: the scan reports the last creation status.
    MessageCapture capture;
    // Either outcome passes: a context, which is released here, or an exception with the expected
    // code and message. The platform name must have been printed in both cases.
    try {
        cl_context context = Kernels::createContextFromPlatforms();
        if (context != nullptr) {
            clReleaseContext(context);
        }
    } catch (const StitcherException& e) {
        EXPECT_EQ(e.code, CL_DEVICE_NOT_FOUND);
        EXPECT_TRUE(capture.contains("\"clCreateContextFromType\""));
    }
    EXPECT_TRUE(capture.contains("  CL_PLATFORM_NAME: "));
}

TEST(KernelSet, TheMemoryObjectReportNamesTypeSizeAndFormat)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    TestImage image(k, 12, 7, {CL_RGBA, CL_HALF_FLOAT});
    cl_mem buffer = ResourceManager::createBuffer(k.context, CL_MEM_READ_WRITE, 640, nullptr, nullptr, "report");
    // Capturing starts after both objects exist, so the line count below covers the two reports
    // alone.
    MessageCapture capture;
    ResourceManager::printMemObjectInfo(image.mem);
    ResourceManager::printMemObjectInfo(buffer);
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 10);
    EXPECT_TRUE(lines[0].startsWith("Mem object"));
    EXPECT_EQ(lines[2], "\tType \"IMAGE2D\"");
    EXPECT_EQ(lines[3], "\tDimensions 12 7");
    EXPECT_EQ(lines[4], "\tComponents \"CL_RGBA\"");
    EXPECT_EQ(lines[5], "\tData type \"CL_HALF_FLOAT\"");
    EXPECT_EQ(lines[8], "\tType \"BUFFER\"");
    EXPECT_EQ(lines[9], "\tSize 640");
    ResourceManager::releaseMemObject(buffer);
}
