/*
 * Checks the panorama's pyramid preparation, seam band blending and pole strip blending through
 * image sizes, logged errors and pixels read back from OpenCL. make() builds a store from the
 * shared rig and a panorama on that store, then leaves both eyes at 0.5, which half floats hold
 * exactly, so untouched pixels can be compared for equality. Seam tests turn a camera to the band
 * with aimCamera() and call prepareAdaptiveBlending() with the band's size before blendSeamBand().
 * Strip tests set fractions and options in the parameters after make(), then call
 * blendTopBottomSeams().
 */
#include "Datastorage.h"
#include "KernelTestSupport.h"
#include "MessageCapture.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"
#include "StitcherParameters.h"
#include "StitcherRig.h"

#include <QtCore/qfloat16.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

// Seam bands and pole strips blended by the panorama, on the synthetic rig's cameras in small
// panoramas.
namespace {

const cl_image_format kFloat{CL_RGBA, CL_FLOAT};
constexpr int kCameraSize = 64;
// Seam bands cover these rows of a 32-row panorama, where a camera turned to the band sees it all.
constexpr int kBandRow = 10;
// With kBandRow the band is rows 10 to 21, so rows 9 and 22 are the first that must stay
// untouched.
constexpr int kBandHeight = 12;

// RGBA values of a whole half-float (or float) image.
std::vector<float> readImage(Kernels& k, cl_mem image)
{
    // Waits for the work already queued on this queue before the image is queried and read.
    clFinish(k.hostQueue);
    size_t width = 0;
    size_t height = 0;
    cl_image_format format{};
    clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof(width), &width, nullptr);
    clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof(height), &height, nullptr);
    clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof(format), &format, nullptr);
    // Only the channel type is examined: whatever is not half float is read as 32-bit float, and
    // four channels are assumed. An image of another layout would be misread.
    const bool half = format.image_channel_data_type == CL_HALF_FLOAT;
    std::vector<uint8_t> bytes(width * height * 4 * (half ? 2 : 4));
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    // The read is blocking, so bytes is complete on return. Row pitch 0 means tightly packed rows,
    // which is what the index arithmetic below relies on.
    clEnqueueReadImage(k.hostQueue, image, CL_TRUE, origin, region, 0, 0, bytes.data(), 0, nullptr, nullptr);
    std::vector<float> values(width * height * 4);
    for (size_t i = 0; i < values.size(); ++i) {
        if (half) {
            qfloat16 h;
            // Copied byte by byte because the buffer is a plain uint8_t array; the offset is 2
            // bytes per value here and 4 in the other branch.
            std::memcpy(&h, bytes.data() + 2 * i, 2);
            values[i] = float(h);
        } else {
            std::memcpy(&values[i], bytes.data() + 4 * i, 4);
        }
    }
    return values;
}

// rgba must hold width * height * 4 values, as the write takes its size from the region and not
// from the vector. Values are rounded to half precision, so tests that compare exactly read the
// image back first instead of using rgba itself.
void writeHalfImage(Kernels& k, cl_mem image, size_t width, size_t height, const std::vector<float>& rgba)
{
    std::vector<qfloat16> halves(rgba.begin(), rgba.end());
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    // Blocking, because halves is a local buffer that is gone once this returns.
    clEnqueueWriteImage(k.hostQueue, image, CL_TRUE, origin, region, 0, 0, halves.data(), 0, nullptr, nullptr);
}

// Seeded, so a failing test sees the same values when run again. Different seeds give the two eyes
// different pictures, which lets a test tell which eye a pixel came from.
std::vector<float> noise(size_t count, unsigned seed, float low, float high)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(low, high);
    std::vector<float> values(count);
    for (float& v : values) {
        v = value(generator);
    }
    return values;
}

class PanoramaBlending : public testing::Test
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }

    // A panorama of width x height over the rig, with its eyes made and cleared to 0.5.
    void make(uint64_t width, uint64_t height)
    {
        W = width;
        H = height;
        parameters.panoramaOutputWidth = W;
        parameters.panoramaOutputHeight = H;
        rig().configure(parameters);
        // Set after configure(), so this value holds whatever configure() wrote.
        parameters.multisamplingFactor = 1.0f;
        // The store and the panorama are both given the address of the fixture's parameters. Tests
        // change fields after make() or assign a whole new object to it, and neither moves it.
        store = std::make_unique<Datastorage>(&parameters);
        rig().fill(*store);
        panorama = std::make_unique<SphericalStereoPanorama>();
        panorama->initialize(store.get(), &k, &parameters);
        panorama->allocateImages();
        const size_t whole[2] = {W, H};
        // Both eyes start at 0.5 in all channels the tests inspect; a pixel that still reads
        // exactly 0.5 counts as not written.
        k.clearImage(whole, panorama->leftEye, 0.5f, 0, 0, 0);
        k.clearImage(whole, panorama->rightEye, 0.5f, 0, 0, 0);
    }

    // Built once and shared by all tests. Turning a camera changes only the store, and make()
    // fills a new store from the rig, so an aimed camera does not carry over to the next test.
    static StitcherRig& rig()
    {
        static StitcherRig shared(kCameraSize);
        return shared;
    }

    // The returned handle is owned by images, so it stays valid until the fixture is destroyed.
    // Callers must not release it.
    cl_mem rigImage(int camera)
    {
        images.push_back(std::make_unique<TestImage>(k, kCameraSize, kCameraSize, kFloat, rig().image(camera).data()));
        return images.back()->mem;
    }
    // All four channels get the value, alpha included, so a test may look at any channel of the
    // result.
    cl_mem flatImage(float value)
    {
        const std::vector<float> pixels(kCameraSize * kCameraSize * 4, value);
        images.push_back(std::make_unique<TestImage>(k, kCameraSize, kCameraSize, kFloat, pixels.data()));
        return images.back()->mem;
    }

    // Camera c's image projected into a whole panorama of its own, as the eyes are made.
    std::vector<float> projected(int camera, cl_mem image)
    {
        // A separate target in the half-float format keeps the eyes untouched and gives the
        // reference the same rounding as the blended pixels it is compared with.
        TestImage target(k, W, H, SphericalStereoPanorama::rgbaHalf);
        const CameraParameters c = store->cameraParameters(camera);
        const size_t whole[2] = {W, H};
        const cl_float2 zero = {{0, 0}};
        k.rotatedSphericalImage(whole, image, target.mem, CameraParameters::lensDescriptor(c), zero, zero, c.angles.x(),
                                c.angles.y(), c.angles.z(), panorama->pixelRange(), 0, 0);
        return readImage(k, target.mem);
    }

    // Camera 1 turned to look at the middle of columns [x, x + width) and checked to see every
    // pixel of them in rows [y, y + height); -1 when it does not.
    int aimCamera(int x, int width, int y, int height)
    {
        const int camera = 1;
        const CameraParameters c = store->cameraParameters(camera);
        // Turns the band's middle column into degrees, with column 0 at -180. For x = 500 and
        // width = 160 in 1980 columns this is 580 * 360 / 1980 - 180, about -74.5; for the back
        // seam, x = -22 and width = 44, the middle is column 0 and the yaw is -180.
        const float yaw = (static_cast<float>(x) + static_cast<float>(width) / 2.0f) * 360.0f / W - 180.0f;
        // halfFov is in radians and the setter is given the full angle in degrees, so it is
        // doubled and converted: a halfFov of pi / 3 becomes 120.
        const double fov = 2.0 * static_cast<double>(c.halfFov) * 180.0 / M_PI;
        // Either sign, so that the test does not depend on the yaw convention.
        for (float sign : {1.0f, -1.0f}) {
            // Only the yaw changes; the other values come from the copy c taken before the loop,
            // so the second try does not build on the first. The turned camera stays in the store,
            // and that is what the later blendSeamBand() call uses.
            store->setCameraParameters(camera, sign * yaw, c.angles.y(), c.angles.z(), c.centre.x(), c.centre.y(),
                                       c.position.x(), c.position.y(), c.position.z(), fov, c.focal.x(), c.focal.y(),
                                       c.distortion.x(), c.distortion.y(), c.distortion.z(), c.distortion.w());
            // An all-white image makes the projection a coverage map: pixels the camera sees
            // completely come out as 1.
            const std::vector<float> seen = projected(camera, flatImage(1.0f));
            bool all = true;
            for (int column = x; column < x + width && all; ++column) {
                // Adding W before the remainder brings negative columns into range: -22 becomes
                // 1958 for W = 1980. The casts to int matter, since W is unsigned and a negative
                // column would otherwise be converted to a huge number.
                const size_t wrapped = static_cast<size_t>((column + static_cast<int>(W)) % static_cast<int>(W));
                for (int row = y; row < y + height && all; ++row) {
                    // The limit is just under 1, so a pixel only partly covered at the image's
                    // edge already counts as unseen.
                    all = seen[index(wrapped, static_cast<size_t>(row))] > 0.999f;
                }
            }
            if (all) {
                return camera;
            }
        }
        // Callers assert on this value before going on; with a band only partly seen, the
        // comparisons with projected() would say nothing about the blend.
        return -1;
    }

    // Position of a value in the row-major RGBA vectors from readImage(). With W = 64, column 3,
    // row 2, channel 1 is (2 * 64 + 3) * 4 + 1 = 525. It uses the current W, so it fits only
    // images as wide as the panorama.
    size_t index(size_t column, size_t row, int channel = 0) const { return (row * W + column) * 4 + channel; }

    Kernels& k = *SharedKernels::get();
    uint64_t W = 0;
    uint64_t H = 0;
    StitcherParameters parameters;
    std::unique_ptr<Datastorage> store;
    std::unique_ptr<SphericalStereoPanorama> panorama;
    // Keeps the test images alive, because the blending calls are handed bare cl_mem handles.
    std::vector<std::unique_ptr<TestImage>> images;
};

struct LevelRow
{
    int width;
    int height;
    // 1 counts the levels by the width; the rows with 0 and 2 count them by the height.
    int direction;
    int levels;
};

} // namespace

TEST_F(PanoramaBlending, PyramidDepthFollowsTheBlendedDimension)
{
    make(64, 32);
    const LevelRow rows[] = {
        {275, 1980, 1, 4}, // a radial seam band
        {44, 1980, 1, 2},  // the back seam
        {35, 1980, 1, 1},  // 35 / 2 = 17 is under 18 at once
        {36, 40, 1, 2},    // 18 is enough for one halving
        {3960, 35, 2, 1},  // strips blend across their height
        {64, 198, 0, 4},   // ... whatever their width
        {64, 70, 2, 2},
    };
    for (const LevelRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        // The size is halved with integer division while the result is at least 18. 275 gives 137,
        // 68 and 34, and 17 is too small, so four levels; 70 gives 35 and then 17, so two.
        panorama->prepareAdaptiveBlending(row.width, row.height, row.direction);
        EXPECT_EQ(panorama->levelCount, row.levels);
        // Goes over all slots and not just the used ones: after a deep pyramid a shallower one
        // must leave the upper slots null. The table puts 1 level after 2, and 2 after 4, to cover
        // this.
        for (int i = 0; i < SphericalStereoPanorama::levelSlots; ++i) {
            const bool made = i < row.levels;
            for (cl_mem image : {panorama->levelImagesA[i], panorama->levelImagesB[i], panorama->levelImagesScratch[i],
                                 panorama->levelMasks[i]}) {
                // An assertion, not an expectation, since the size queries below need a real
                // image.
                ASSERT_EQ(image != nullptr, made) << "level " << i;
                if (made) {
                    size_t width = 0;
                    size_t height = 0;
                    clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof(width), &width, nullptr);
                    clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof(height), &height, nullptr);
                    // Shifting by the level rounds down as repeated halving does: 275 >> 3 is 34.
                    EXPECT_EQ(width, static_cast<size_t>(row.width >> i));
                    EXPECT_EQ(height, static_cast<size_t>(row.height >> i));
                }
            }
        }
    }
    panorama->releaseImages();
    // Releasing must also reset the count, or it would still announce levels whose images are
    // gone.
    EXPECT_EQ(panorama->levelCount, 0);
}

TEST_F(PanoramaBlending, UnknownBlendingTypesAndMissingCamerasAreErrors)
{
    make(64, 32);
    cl_mem camera = rigImage(1);
    struct Case
    {
        int blendingType;
        std::function<void()> call;
        const char* message;
        // Null when the case has no second message to look for.
        const char* debugLine;
    };
    const Case cases[] = {
        {5, [&] { panorama->prepareAdaptiveBlending(16, 32, 1); }, "Unknown Blending parameter",
         "Blending type parameter set to undefined value"},
        {-1,
         [&] { panorama->blendSeamBand(16, 32, 16, 32, 16.0f, 0, camera, camera, 1, 1, panorama->leftEye, 0, 0, 1); },
         "Unknown Blending parameter", nullptr},
        {2,
         [&] { panorama->blendSeamBand(16, 32, 16, 32, 16.0f, 0, camera, camera, -1, 1, panorama->leftEye, 0, 0, 1); },
         "improper usage in Adaptive Blending  function", nullptr},
        {2,
         [&] {
             panorama->blendSeamBand(16, 32, 16, 32, 16.0f, 0, camera, panorama->leftEye, 1, -1, panorama->leftEye, 0,
                                     0, 1);
         },
         "improper usage in Adaptive Blending  function", nullptr},
    };
    // Prepared before the cases run, so that the blendSeamBand() cases fail on their type or
    // camera index and not for lack of a pyramid.
    panorama->prepareAdaptiveBlending(16, 32, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Set just before the call because both methods look at it: 5 is refused while preparing,
        // -1 while blending. The last two cases use the valid type 2, so only the camera index of
        // -1 can be the reason, once for source A and once for source B.
        panorama->blendingType = c.blendingType;
        // A new capture for each case, so a message logged by one case cannot satisfy the next.
        MessageCapture capture;
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const StitcherException& e) {
            EXPECT_EQ(e.code, 1);
        }
        // Checked after the catch, as the text is expected on the message channel and the
        // exception is only checked for its code. The double space in one expected text is part of
        // the match.
        EXPECT_TRUE(capture.contains(QString::fromLatin1(c.message)));
        if (c.debugLine != nullptr) {
            EXPECT_TRUE(capture.contains(QString::fromLatin1(c.debugLine)));
        }
    }
    panorama->blendingType = 2;
}

TEST_F(PanoramaBlending, AnUninitializedPanoramaRefusesToBlend)
{
    // initialize() is deliberately not called. The null images and empty camera list are harmless
    // only if the methods refuse before using them, which the expected message confirms.
    SphericalStereoPanorama unbound;
    const std::function<void()> calls[] = {
        [&] { unbound.prepareAdaptiveBlending(16, 16, 1); },
        [&] { unbound.blendSeamBand(16, 16, 16, 16, 16.0f, 0, nullptr, nullptr, 0, 1, nullptr, 0, 0, 1); },
        [&] { unbound.prepareTopBottomBlending(16, 16); },
        [&] { unbound.blendTopBottomSeams(16.0f, SphericalStereoPanorama::CameraImages{}); },
    };
    for (const auto& call : calls) {
        MessageCapture capture;
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const StitcherException& e) {
            EXPECT_EQ(e.code, 1);
        }
        EXPECT_TRUE(capture.contains(QStringLiteral("the panorama is not initialized")));
    }
}

struct BandRow
{
    int blendingType;
    // First column of the band. It may be negative for a band that crosses column 0: -22 with
    // width 44 covers columns 1958 to 1979 and then 0 to 21.
    int x;
    int width;
};

// Each band runs through all the TEST_P bodies below. They set blendingType before
// prepareAdaptiveBlending(), because preparation and blending must work with the same type.
class SeamBands : public PanoramaBlending, public testing::WithParamInterface<BandRow>
{
};

// The same camera on both sides of a band gives the band of a direct projection, whatever the
// blend, placed at its columns (wrapped across column 0 for the back seam); nothing else moves.
TEST_P(SeamBands, IdenticalSourcesComeOutUnchanged)
{
    const BandRow row = GetParam();
    make(1980, 32);
    const int camera = aimCamera(row.x, row.width, kBandRow, kBandHeight);
    ASSERT_GE(camera, 0) << "the camera does not see the whole band";
    cl_mem image = rigImage(camera);
    // Must come after aimCamera(), as the projection uses the camera's angles from the store.
    const std::vector<float> direct = projected(camera, image);
    panorama->blendingType = row.blendingType;
    panorama->prepareAdaptiveBlending(row.width, kBandHeight, 1);
    // Both sources are the same image through the same camera, so weights that add up to 1 must
    // give back the direct projection. row.x is passed unwrapped, which leaves the wrap at column
    // 0 to the method.
    panorama->blendSeamBand(row.width, kBandHeight, row.width, kBandHeight, 16.0f, 0, image, image, camera, camera,
                            panorama->leftEye, row.x, kBandRow, 1);
    const std::vector<float> eye = readImage(k, panorama->leftEye);
    int wrong = 0;
    for (size_t column = 0; column < W; ++column) {
        // Distance from the band's first column, going right around the panorama. For x = -22,
        // column 1958 gives 0 and column 21 gives 43, both inside the width of 44, while column 22
        // gives 44 and is outside.
        const int offset = (static_cast<int>(column) - row.x + static_cast<int>(W)) % static_cast<int>(W);
        for (size_t y = 0; y < H; ++y) {
            const bool inBand = offset < row.width && y >= kBandRow && y < kBandRow + kBandHeight;
            for (int c = 0; c < 4; ++c) {
                const float want = inBand ? direct[index(column, y, c)] : 0.5f;
                // The tolerance allows for rounding in the blend's passes. wrong counts each
                // mismatch but only the first five are printed, so a broken band does not flood
                // the log; the total is checked after the loops.
                if (std::fabs(eye[index(column, y, c)] - want) > 4e-3f && ++wrong <= 5) {
                    ADD_FAILURE() << "column " << column << " row " << y << " channel " << c << ": "
                                  << eye[index(column, y, c)] << " instead of " << want;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    panorama->blendingType = 2;
}

// Source A all 0 and source B all 1 through the same camera: every row rises monotonically from
// near 0 at the band's first column to near 1 at its last, also where it crosses column 0.
TEST_P(SeamBands, ZeroAndOneGiveAMonotoneRampInsideTheUnitRange)
{
    const BandRow row = GetParam();
    make(1980, 32);
    const int camera = aimCamera(row.x, row.width, kBandRow, kBandHeight);
    ASSERT_GE(camera, 0) << "the camera does not see the whole band";
    panorama->blendingType = row.blendingType;
    panorama->prepareAdaptiveBlending(row.width, kBandHeight, 1);
    // With A at 0 and B at 1, each output value is simply the weight B received, so the checks
    // below read the blend curve directly.
    panorama->blendSeamBand(row.width, kBandHeight, row.width, kBandHeight, 16.0f, 0, flatImage(0.0f), flatImage(1.0f),
                            camera, camera, panorama->leftEye, row.x, kBandRow, 1);
    const std::vector<float> eye = readImage(k, panorama->leftEye);
    for (size_t y = kBandRow; y < kBandRow + kBandHeight; ++y) {
        // Below any accepted value, so the first column passes the monotony check.
        float previous = -1.0f;
        for (int i = 0; i < row.width; ++i) {
            const size_t column = static_cast<size_t>((row.x + i + static_cast<int>(W)) % static_cast<int>(W));
            const float v = eye[index(column, y)];
            ASSERT_GE(v, -1e-3f) << "row " << y << " column " << column;
            ASSERT_LE(v, 1.0f + 1e-3f) << "row " << y << " column " << column;
            // A drop of up to 0.001 from one column to the next is accepted, to allow for
            // rounding.
            ASSERT_GE(v, previous - 1e-3f) << "row " << y << " column " << column;
            previous = v;
        }
        const auto at = [&](int i) {
            return eye[index(static_cast<size_t>((row.x + i + static_cast<int>(W)) % static_cast<int>(W)), y)];
        };
        // The ends are not required to be exactly 0 and 1, because the ramp may already have begun
        // in the first column and may not be finished in the last.
        EXPECT_LT(at(0), 0.1f) << "row " << y;
        EXPECT_GT(at(row.width - 1), 0.9f) << "row " << y;
        // The transition is centred on the band.
        EXPECT_NEAR(at(row.width / 2 - 1) + at(row.width / 2), 1.0f, 0.1f) << "row " << y;
        // The columns either side of the band are not touched.
        EXPECT_EQ(eye[index(static_cast<size_t>((row.x - 1 + static_cast<int>(W)) % static_cast<int>(W)), y)], 0.5f);
        EXPECT_EQ(eye[index(static_cast<size_t>((row.x + row.width) % static_cast<int>(W)), y)], 0.5f);
    }
    // Nor the rows above and below it.
    const size_t middle = static_cast<size_t>((row.x + row.width / 2 + static_cast<int>(W)) % static_cast<int>(W));
    // Rows 9 and 22, looked at in the band's middle column: 580 for the radial band and 0 for the
    // back seam.
    EXPECT_EQ(eye[index(middle, kBandRow - 1)], 0.5f);
    EXPECT_EQ(eye[index(middle, kBandRow + kBandHeight)], 0.5f);
    panorama->blendingType = 2;
}

// A textured camera image against a flat grey one: every level's mask weighs the details, so the
// result keeps to the sources' range, follows source A at the band's start and B at its end.
TEST_P(SeamBands, DifferentSourcesKeepEachSidesPictureAtTheBandsEnds)
{
    const BandRow row = GetParam();
    make(1980, 32);
    const int camera = aimCamera(row.x, row.width, kBandRow, kBandHeight);
    ASSERT_GE(camera, 0) << "the camera does not see the whole band";
    cl_mem textured = rigImage(camera);
    const std::vector<float> direct = projected(camera, textured);
    panorama->blendingType = row.blendingType;
    panorama->prepareAdaptiveBlending(row.width, kBandHeight, 1);
    // Source B is flat grey, so the expected picture is known at both ends: the direct projection
    // at the start and 0.5 at the end.
    panorama->blendSeamBand(row.width, kBandHeight, row.width, kBandHeight, 16.0f, 0, textured, flatImage(0.5f), camera,
                            camera, panorama->leftEye, row.x, kBandRow, 1);
    const std::vector<float> eye = readImage(k, panorama->leftEye);
    double startError = 0;
    double endError = 0;
    int samples = 0;
    for (int y = kBandRow; y < kBandRow + kBandHeight; ++y) {
        for (int i = 0; i < row.width; ++i) {
            const size_t column = static_cast<size_t>((row.x + i + static_cast<int>(W)) % static_cast<int>(W));
            for (int c = 0; c < 3; ++c) {
                const float v = eye[index(column, static_cast<size_t>(y), c)];
                // The limits are wider than the unit range because adding up separately blended
                // detail levels can overshoot a little near strong edges.
                ASSERT_GE(v, -0.1f) << "row " << y << " column " << column;
                ASSERT_LE(v, 1.1f) << "row " << y << " column " << column;
                // The first and last four columns are judged, where one source should dominate.
                // The two groups stay apart as long as the band has at least 8 columns; the
                // narrowest here has 44.
                if (i < 4) {
                    startError += std::fabs(v - direct[index(column, static_cast<size_t>(y), c)]);
                    // Counted at the start only. The end has as many values, 4 columns * 12 rows *
                    // 3 channels = 144, so one divisor gives both means.
                    ++samples;
                } else if (i >= row.width - 4) {
                    endError += std::fabs(v - 0.5f);
                }
            }
        }
    }
    EXPECT_LT(startError / samples, 0.05);
    EXPECT_LT(endError / samples, 0.05);
    panorama->blendingType = 2;
}

// Gradient, two-band and multi-band, on a radial band of four levels and on the back seam of two.
static std::string bandName(const testing::TestParamInfo<BandRow>& info)
{
    // Indexed by blendingType, so a type above 2 in the list below needs a name here first. The
    // names must also stay unique, as gtest requires for the instances of a suite.
    static const char* const names[] = {"Gradient", "TwoBand", "MultiBand"};
    return std::string(names[info.param.blendingType]) + (info.param.x < 0 ? "BackSeam" : "RadialSeam");
}

INSTANTIATE_TEST_SUITE_P(Blends, SeamBands,
                         testing::Values(BandRow{2, 500, 160}, BandRow{2, -22, 44}, BandRow{1, 500, 160},
                                         BandRow{1, -22, 44}, BandRow{0, 500, 160}, BandRow{0, -22, 44}),
                         bandName);

TEST_F(PanoramaBlending, DefaultStripFractionsChangeNothing)
{
    make(64, 32);
    const std::vector<float> left = noise(W * H * 4, 21, 0.0f, 1.0f);
    const std::vector<float> right = noise(W * H * 4, 22, 0.0f, 1.0f);
    writeHalfImage(k, panorama->leftEye, W, H, left);
    writeHalfImage(k, panorama->rightEye, W, H, right);
    // Read back before the call, since writing rounded the noise to half precision; comparing with
    // left and right directly would fail.
    const std::vector<float> leftBefore = readImage(k, panorama->leftEye);
    const std::vector<float> rightBefore = readImage(k, panorama->rightEye);
    cl_mem leftHandle = panorama->leftEye;
    cl_mem rightHandle = panorama->rightEye;
    SphericalStereoPanorama::CameraImages cameras{};
    for (int c = 0; c < StitcherRig::cameraCount; ++c) {
        // All cameras are supplied, so the unchanged eyes come from the default fractions and not
        // from a missing image.
        cameras[static_cast<size_t>(c)] = rigImage(c);
    }
    panorama->blendTopBottomSeams(16.0f, cameras);
    // The handles are compared too: a path that makes new eye images would be noticed even if it
    // copied the pixels exactly.
    EXPECT_EQ(panorama->leftEye, leftHandle);
    EXPECT_EQ(panorama->rightEye, rightHandle);
    EXPECT_EQ(readImage(k, panorama->leftEye), leftBefore);
    EXPECT_EQ(readImage(k, panorama->rightEye), rightBefore);
    EXPECT_FALSE(panorama->stripImagesAllocated);
}

struct StripRow
{
    // 0 blends the right eye towards the left one, 1 the left eye towards the right one.
    int option;
    bool flat; // flat eyes show the ramp; textured ones show exact copies
};

class BottomStrip : public PanoramaBlending, public testing::WithParamInterface<StripRow>
{
};

// Fractions 0.8 and 0.9 of 1980 rows: the strip is rows 1584 to 1781; below it the eye blended
// into becomes the other eye, above it stays itself, and the other eye is not touched.
TEST_P(BottomStrip, MakesThePoleMonoscopicBelowATwoBandStrip)
{
    const StripRow row = GetParam();
    make(16, 1980);
    // Changed after make(); the panorama sees it because it was given the address of parameters.
    parameters.bottomStripBlendHigh = 0.8f;
    parameters.bottomStripBlendLow = 0.9f;
    parameters.bottomStitchOption = row.option;
    const size_t count = W * H * 4;
    writeHalfImage(k, panorama->leftEye, W, H, row.flat ? std::vector<float>(count, 0.25f) : noise(count, 31, 0, 1));
    writeHalfImage(k, panorama->rightEye, W, H, row.flat ? std::vector<float>(count, 0.75f) : noise(count, 32, 0, 1));
    // other is the eye that is only read, blended the one that changes. Both handles are taken
    // before the call and read again after it, so the blend has to happen in the same images.
    cl_mem other = row.option == 0 ? panorama->leftEye : panorama->rightEye;
    cl_mem blended = row.option == 0 ? panorama->rightEye : panorama->leftEye;
    const std::vector<float> otherBefore = readImage(k, other);
    const std::vector<float> blendedBefore = readImage(k, blended);
    panorama->blendTopBottomSeams(16.0f, SphericalStereoPanorama::CameraImages{});
    EXPECT_TRUE(panorama->stripImagesAllocated);
    const std::vector<float> otherAfter = readImage(k, other);
    const std::vector<float> after = readImage(k, blended);
    EXPECT_EQ(otherAfter, otherBefore);
    // For the last row, index(0, y + 1) is the end of the vector, so 1979 is still a valid row to
    // ask for.
    const auto rowOf = [&](const std::vector<float>& image, size_t y) {
        return std::vector<float>(image.begin() + static_cast<long>(index(0, y)),
                                  image.begin() + static_cast<long>(index(0, y + 1)));
    };
    // The top row and the last row before the strip.
    for (size_t y : {size_t{0}, size_t{1583}}) {
        EXPECT_EQ(rowOf(after, y), rowOf(blendedBefore, y)) << "row " << y;
    }
    // The first row below the strip, one further down and the last of the panorama.
    for (size_t y : {size_t{1782}, size_t{1900}, size_t{1979}}) {
        EXPECT_EQ(rowOf(after, y), rowOf(otherBefore, y)) << "row " << y;
    }
    // One of the strip's two middle rows, 1682 and 1683. It must differ from both eyes, which
    // shows that the strip is blended and not just cut over.
    EXPECT_NE(rowOf(after, 1682), rowOf(blendedBefore, 1682));
    EXPECT_NE(rowOf(after, 1682), rowOf(otherBefore, 1682));
    if (row.flat) {
        // The strip's first and last rows are already blended.
        EXPECT_NE(rowOf(after, 1584), rowOf(blendedBefore, 1584));
        EXPECT_NE(rowOf(after, 1781), rowOf(otherBefore, 1781));
        const float from = blendedBefore[0];
        const float to = otherBefore[0];
        // Starting from the unblended value makes the loop check the step into the strip as well.
        float previous = from;
        for (size_t y = 1584; y <= 1781; ++y) {
            const float v = after[index(3, y)];
            // An even ramp over 198 rows moves 0.5 / 198, about 0.0025 a row, so the limit of 0.02
            // leaves room for a steeper middle but catches a visible edge.
            EXPECT_LE(std::fabs(v - previous), 0.02f) << "row " << y; // no step
            // The product is positive when the value moves towards the other eye, so one check
            // serves the rising ramp (0.25 to 0.75) and the falling one.
            EXPECT_GE((v - previous) * (to - from), -1e-3f) << "row " << y;
            previous = v;
        }
        EXPECT_NEAR(after[index(3, 1682)], (from + to) / 2, 0.02f);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, BottomStrip,
                         testing::Values(StripRow{0, true}, StripRow{0, false}, StripRow{1, true}, StripRow{1, false}),
                         [](const testing::TestParamInfo<StripRow>& info) {
                             // The first half of the name tells which eye changes, the second
                             // whether the ramp or the exact copies are checked.
                             return std::string(info.param.option == 0 ? "RightTakesLeft" : "LeftTakesRight") +
                                    (info.param.flat ? "Flat" : "Textured");
                         });

// The top strip mirrors the bottom one: rows above the strip are copied, at the top.
TEST_F(PanoramaBlending, TopStripOptionZeroCopiesTheLeftEyeAboveTheStrip)
{
    make(16, 64);
    // 0.25 * 64 = 16 is the strip's first row and 0.375 * 64 = 24 the first row after it.
    parameters.topStripBlendHigh = 0.25f;
    parameters.topStripBlendLow = 0.375f;
    parameters.topStitchOption = 0;
    const size_t count = W * H * 4;
    writeHalfImage(k, panorama->leftEye, W, H, noise(count, 41, 0, 1));
    writeHalfImage(k, panorama->rightEye, W, H, noise(count, 42, 0, 1));
    const std::vector<float> left = readImage(k, panorama->leftEye);
    const std::vector<float> right = readImage(k, panorama->rightEye);
    panorama->blendTopBottomSeams(16.0f, SphericalStereoPanorama::CameraImages{});
    const std::vector<float> after = readImage(k, panorama->rightEye);
    EXPECT_EQ(readImage(k, panorama->leftEye), left);
    // t = 16, s = 8: rows 0 to 15 copied, 16 to 23 blended, 24 on untouched.
    for (size_t y = 0; y < H; ++y) {
        const std::vector<float> got(after.begin() + static_cast<long>(index(0, y)),
                                     after.begin() + static_cast<long>(index(0, y + 1)));
        const std::vector<float>& source = y < 16 ? left : right;
        const std::vector<float> want(source.begin() + static_cast<long>(index(0, y)),
                                      source.begin() + static_cast<long>(index(0, y + 1)));
        // Rows 16 to 23 are left out: they hold a mixture of both eyes that this test does not
        // predict.
        if (y < 16 || y >= 24) {
            EXPECT_EQ(got, want) << "row " << y;
        }
    }
}

// Without the pole camera an option falls back to the gradient towards the pole image, which is
// then black: the eyes fade to 0 towards the pole and keep their rows beyond the strip.
TEST_F(PanoramaBlending, MissingPoleCamerasFallBackToTheGradient)
{
    struct Case
    {
        bool top;
        int option;
        const char* debugLine;
    };
    // The missing cameras make each option take the same path, so one set of pixel checks serves
    // all three cases.
    const Case cases[] = {{true, 6, "top stitch option 6"}, {false, 7, nullptr}, {false, 3, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top ? "top " : "bottom ") + std::to_string(c.option));
        // Clears the fractions and option of the previous case; without it the top strip of the
        // first case would still be blended in the bottom cases. It must come before make(), which
        // writes the panorama's size into the parameters.
        parameters = StitcherParameters();
        make(16, 64);
        if (c.top) {
            parameters.topStripBlendHigh = 0.125f;
            parameters.topStripBlendLow = 0.25f;
            parameters.topStitchOption = c.option;
        } else {
            parameters.bottomStripBlendHigh = 0.75f;
            parameters.bottomStripBlendLow = 0.875f;
            parameters.bottomStitchOption = c.option;
        }
        // The noise starts at 0.25, so no source pixel is 0 and a 0 in the result can only come
        // from the black pole image. Both eyes get the same picture, so one copy of before serves
        // for both.
        const std::vector<float> eye = noise(W * H * 4, 51, 0.25f, 1.0f);
        writeHalfImage(k, panorama->leftEye, W, H, eye);
        writeHalfImage(k, panorama->rightEye, W, H, eye);
        const std::vector<float> before = readImage(k, panorama->leftEye);
        SphericalStereoPanorama::CameraImages cameras{};
        // Only cameras 0 to 3 are filled in; the others stay as CameraImages{} made them, which is
        // how a pole camera is missing here.
        for (int camera : {0, 1, 2, 3}) {
            cameras[static_cast<size_t>(camera)] = rigImage(camera);
        }
        // Taken after the test's own images exist, so a difference can only come from the blend
        // itself.
        const int inUse = ResourceManager::counters(k.context).inUseImages;
        MessageCapture capture;
        panorama->blendTopBottomSeams(16.0f, cameras);
        if (c.debugLine != nullptr) {
            EXPECT_TRUE(capture.contains(QString::fromLatin1(c.debugLine)));
        }
        // The gradient writes each eye into a new image; the pole image and the former right eye go back.
        EXPECT_EQ(ResourceManager::counters(k.context).inUseImages, inUse);
        // The handles are fetched from the panorama after the call, because the gradient replaces
        // the eye images and older handles would be out of date.
        for (cl_mem image : {panorama->leftEye, panorama->rightEye}) {
            const std::vector<float> after = readImage(k, image);
            for (size_t y = 0; y < H; ++y) {
                // The strip is rows 8 to 15 at the top (0.125 and 0.25 of 64) or 48 to 55 at the
                // bottom (0.75 and 0.875). Its own rows are checked neither as pole nor as kept.
                const bool pole = c.top ? y < 8 : y >= 56;
                const bool kept = c.top ? y >= 16 : y < 48;
                for (size_t x = 0; x < W; ++x) {
                    if (pole) {
                        ASSERT_EQ(after[index(x, y)], 0.0f) << "row " << y;
                    } else if (kept) {
                        ASSERT_EQ(after[index(x, y)], before[index(x, y)]) << "row " << y;
                    }
                }
            }
        }
    }
}

// With a pole camera the strip is a vertical band blend of camera and eye, and beyond it both
// eyes show the camera's own projection.
TEST_F(PanoramaBlending, PoleCameraOptionsShowTheCameraBeyondTheStrip)
{
    struct Case
    {
        bool top;
        int option;
        // Index of the pole camera, one less than the option: option 7 shows camera 6. With a
        // wrong pairing the comparison with pole below would fail.
        int camera;
        const char* debugLine;
    };
    const Case cases[] = {{false, 7, 6, "top bottom camera 7 option"},
                          {false, 8, 7, nullptr},
                          {true, 5, 4, "top bottom camera 5 option"},
                          {true, 6, 5, "top stitch option 6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top ? "top " : "bottom ") + std::to_string(c.option));
        parameters = StitcherParameters();
        make(64, 64);
        if (c.top) {
            parameters.topStripBlendHigh = 0.125f;
            parameters.topStripBlendLow = 0.25f;
            parameters.topStitchOption = c.option;
        } else {
            parameters.bottomStripBlendHigh = 0.75f;
            parameters.bottomStripBlendLow = 0.875f;
            parameters.bottomStitchOption = c.option;
        }
        SphericalStereoPanorama::CameraImages cameras{};
        for (int camera = 0; camera < StitcherRig::cameraCount; ++camera) {
            cameras[static_cast<size_t>(camera)] = rigImage(camera);
        }
        // Projected after make(), with the store's current angles, through the same image handle
        // the blend is given. This is the exact picture expected beyond the strip.
        const std::vector<float> pole = projected(c.camera, cameras[static_cast<size_t>(c.camera)]);
        MessageCapture capture;
        panorama->blendTopBottomSeams(16.0f, cameras);
        if (c.debugLine != nullptr) {
            EXPECT_TRUE(capture.contains(QString::fromLatin1(c.debugLine)));
        }
        for (cl_mem image : {panorama->leftEye, panorama->rightEye}) {
            const std::vector<float> after = readImage(k, image);
            for (size_t y = 0; y < H; ++y) {
                const bool beyond = c.top ? y < 8 : y >= 56;
                const bool kept = c.top ? y >= 16 : y < 48;
                for (size_t x = 0; x < W; ++x) {
                    if (beyond) {
                        // Compared for equality and not within a tolerance: beyond the strip the
                        // camera's pixels have to arrive unblended.
                        ASSERT_EQ(after[index(x, y)], pole[index(x, y)]) << "row " << y;
                    } else if (kept) {
                        // The eyes were not written after make(), so the rows on the eye's side
                        // must still hold the cleared 0.5.
                        ASSERT_EQ(after[index(x, y)], 0.5f) << "row " << y;
                    }
                }
            }
            // The strip's rows next to the camera are close to it, those next to the eye close to the eye.
            const size_t nearPole = c.top ? 8 : 55;
            const size_t nearEye = c.top ? 15 : 48;
            double poleError = 0;
            double eyeError = 0;
            for (size_t x = 0; x < W; ++x) {
                poleError += std::fabs(after[index(x, nearPole)] - pole[index(x, nearPole)]);
                eyeError += std::fabs(after[index(x, nearEye)] - 0.5f);
            }
            double poleToEye = 0;
            for (size_t x = 0; x < W; ++x) {
                // How far the unblended camera lies from 0.5 in the same row. It is the yardstick
                // for eyeError: the blend must bring the row closer to the eye than the camera
                // alone would be, whatever the picture shows there.
                poleToEye += std::fabs(pole[index(x, nearEye)] - 0.5f);
            }
            EXPECT_LT(eyeError, poleToEye) << "the eye's side of the strip";
            // A mean over the row's W pixels in the first channel. The limit is loose because the
            // strip is only 8 rows high and the eye already has some weight in this row.
            EXPECT_LT(poleError / W, 0.2) << "the camera's side of the strip";
        }
    }
}
