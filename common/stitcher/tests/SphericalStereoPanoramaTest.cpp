/*
 * Exercises the panorama object from its seam tables to its images on the device. The first tests
 * need no device: they call initialize with null store and kernels, or not at all. The later ones
 * use the PanoramaOnDevice fixture, where a test adjusts the parameters, calls bind and then
 * allocates, rotates or releases images. Ownership is followed through the counters of the shared
 * context, as differences from a value taken earlier, and codeOf turns an exception into a number.
 * The last group rotates synthetic pictures there and back and compares them with the originals.
 */
#include "SphericalStereoPanorama.h"
#include "Datastorage.h"
#include "FlowCreator.h"
#include "FlowUpscaler.h"
#include "ImageFormatMapping.h"
#include "MessageCapture.h"
#include "PanoramaTestSupport.h"
#include "StitcherException.h"

#include <cfloat>
#include <cstring>
#include <functional>
#include <iostream>

namespace {

// Gives the code of a StitcherException, or 0 when the call returns normally. An exception of
// another type isn't caught here and fails the test.
int32_t codeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const StitcherException& e) {
        return e.code;
    }
    return 0;
}

struct SeamTableCase
{
    const char* name;
    uint64_t width;
    // Three pairs of angles in degrees, one for each radial seam. In the four-entry tables below,
    // entry 0 stays 0 and the first pair fills entry 1.
    QVector<float> left;
    QVector<float> right;
    float leftWidths[4];
    float leftStarts[4];
    float rightWidths[4];
    float rightStarts[4];
    int32_t cameras;
    // Length expected of the seam tables: 8 for 8 cameras, but still 4 for 2, since the four seam
    // entries are kept.
    int entries;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside the
// type; without it a failing case would be printed as raw bytes.
void PrintTo(const SeamTableCase& c, std::ostream* os)
{
    *os << c.name;
}

class SeamTables : public testing::TestWithParam<SeamTableCase>
{
};

// The tables follow from columns per degree, counted from -180. At width 3960 that is 11, so the
// pair -55, -30 is 25 x 11 = 275 wide and starts at 125 x 11 = 1375. At width 1440 it is 4, so the
// pair 160, 100 is 60 x 4 = 240 wide and starts at 280 x 4 = 1120.
const SeamTableCase seamTableCases[] = {
    {"DefaultAngles",
     3960,
     {-55, -30, 30, 55, 90, 115},
     {-115, -90, -55, -30, 30, 55},
     {0, 275, 275, 275},
     {0, 1375, 2310, 2970},
     {0, 275, 275, 275},
     {0, 715, 1375, 2310},
     8,
     8},
    // Pairs given larger angle first still start at the smaller angle's column.
    {"UnevenPairsInEitherOrder",
     1440,
     {-20, -60, 10, 30, 160, 100},
     {-150, -120, -70, -80, 0, 45},
     {0, 160, 80, 240},
     {0, 480, 760, 1120},
     {0, 120, 40, 180},
     {0, 120, 400, 720},
     8,
     8},
    // The three radial seams have their entries even when fewer cameras are counted.
    {"FewerCamerasThanSeams",
     3960,
     {-55, -30, 30, 55, 90, 115},
     {-115, -90, -55, -30, 30, 55},
     {0, 275, 275, 275},
     {0, 1375, 2310, 2970},
     {0, 275, 275, 275},
     {0, 715, 1375, 2310},
     2,
     4},
};

} // namespace

// Each seam band spans its pair of angles: width in columns, first column at the smaller angle.
TEST_P(SeamTables, SpanEachPairOfSeamAngles)
{
    const SeamTableCase& c = GetParam();
    StitcherParameters parameters;
    parameters.panoramaOutputWidth = c.width;
    parameters.leftAngles = c.left;
    parameters.rightAngles = c.right;
    parameters.inputImageCount = c.cameras;
    SphericalStereoPanorama panorama;
    // The tables are worked out inside initialize, so the parameters must be filled before it;
    // store and kernels can be null for this.
    panorama.initialize(nullptr, nullptr, &parameters);

    ASSERT_EQ(panorama.seamWidthsLeft.size(), c.entries);
    ASSERT_EQ(panorama.seamWidthsRight.size(), c.entries);
    ASSERT_EQ(panorama.seamBandStartsLeft.size(), c.entries);
    ASSERT_EQ(panorama.seamBandStartsRight.size(), c.entries);
    for (int k = 0; k < c.entries; ++k) {
        // The case arrays hold four numbers, so k is tested before they are indexed; table entries
        // from 4 up must be 0.
        const bool seam = k < 4;
        EXPECT_NEAR(panorama.seamBandWidth(k, true), seam ? c.leftWidths[k] : 0.0f, 1e-3f) << k;
        EXPECT_NEAR(panorama.seamBandStart(k, 0, true), seam ? c.leftStarts[k] : 0.0f, 1e-3f) << k;
        EXPECT_NEAR(panorama.seamBandWidth(k, false), seam ? c.rightWidths[k] : 0.0f, 1e-3f) << k;
        EXPECT_NEAR(panorama.seamBandStart(k, 0, false), seam ? c.rightStarts[k] : 0.0f, 1e-3f) << k;
        EXPECT_EQ(panorama.seamBandStart(k, 1, true), 0.0f);
        EXPECT_EQ(panorama.seamBandStart(k, 1, false), 0.0f);
    }
    // Entries outside the tables are an error, not a read past them.
    EXPECT_EQ(codeOf([&] { panorama.seamBandWidth(c.entries, true); }), 1);
    // Besides the entry just past the end, a negative entry and a second index of 2 must be
    // refused; the loop above reads with second index 0 and 1.
    EXPECT_EQ(codeOf([&] { panorama.seamBandStart(-1, 0, false); }), 1);
    EXPECT_EQ(codeOf([&] { panorama.seamBandStart(1, 2, true); }), 1);
}

INSTANTIATE_TEST_SUITE_P(Panorama, SeamTables, testing::ValuesIn(seamTableCases),
                         [](const testing::TestParamInfo<SeamTableCase>& info) { return info.param.name; });

TEST(SphericalStereoPanorama, InitializeNeedsSixSeamAnglesPerEye)
{
    struct Case
    {
        int left;
        int right;
        int32_t code;
    };
    // Only the number of angles decides, as resize fills them with zeros. Five or none on either
    // side is refused, more than six is accepted.
    const Case cases[] = {{5, 6, 1}, {6, 5, 1}, {0, 6, 1}, {6, 0, 1}, {6, 6, 0}, {8, 7, 0}};
    for (const Case& c : cases) {
        StitcherParameters parameters;
        parameters.leftAngles.resize(c.left);
        parameters.rightAngles.resize(c.right);
        SphericalStereoPanorama panorama;
        EXPECT_EQ(codeOf([&] { panorama.initialize(nullptr, nullptr, &parameters); }), c.code)
            << c.left << " left, " << c.right << " right";
        // A refused call must leave the object unbound, with no parameters kept.
        EXPECT_EQ(panorama.initialized, c.code == 0);
        EXPECT_EQ(panorama.parameters(), c.code == 0 ? &parameters : nullptr);
    }
}

// GPU work of a panorama without a kernel set is an error, not a null dereference.
TEST(SphericalStereoPanorama, GpuWorkNeedsTheBindingOfInitialize)
{
    StitcherParameters parameters;
    for (bool bind : {false, true}) {
        SphericalStereoPanorama panorama;
        if (bind) {
            panorama.initialize(nullptr, nullptr, &parameters);
        }
        const std::function<void()> calls[] = {
            [&] { panorama.allocateImages(); },
            [&] { panorama.rotateSphericalPanorama(); },
            [&] { panorama.stitchDirect(true, true, nullptr, nullptr, nullptr, nullptr); },
        };
        for (const std::function<void()>& call : calls) {
            EXPECT_EQ(codeOf(call), 1) << (bind ? "bound without kernels" : "never initialized");
        }
        // The refused allocateImages must not have left an eye behind.
        EXPECT_EQ(panorama.leftEye, nullptr);
    }
}

TEST(SphericalStereoPanorama, InitializeTwiceKeepsTheFirstBindingAndSaysSo)
{
    StitcherParameters first;
    first.frametype = 3;
    first.multisamplingFactor = 1.5f;
    StitcherParameters second;
    second.frametype = 4;
    SphericalStereoPanorama panorama;
    EXPECT_EQ(panorama.multisamplingFactor, 1.0f);
    panorama.initialize(nullptr, nullptr, &first);
    // The capture starts after the first initialize, so the single line expected below can only
    // come from the second.
    MessageCapture messages;
    panorama.initialize(nullptr, nullptr, &second);
    EXPECT_EQ(messages.lines(), QStringList{"ERROR: SphericalStereoPanorama::initialize - already initialized!"});
    EXPECT_EQ(panorama.parameters(), &first);
    EXPECT_EQ(panorama.frameType, 3);
    EXPECT_EQ(panorama.multisamplingFactor, 1.5f);
    // 1.5 x 2048 = 3072, from the first parameters' factor and the input width they have by
    // default.
    EXPECT_EQ(panorama.viewWidth, 1.5f * 2048.0f);
    EXPECT_EQ(panorama.blendingType, 2);
    EXPECT_EQ(panorama.levelCount, 0);
}

// The 48 bytes the projection kernels receive: clamps, channel count, then 12 zero bytes.
TEST(SphericalStereoPanorama, PixelRangeHoldsTheModeInFixedBytes)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> modes;
        // FLT_MIN in the depth cases is the smallest positive normal float, not the most negative
        // one, so in depth mode the lower bound sits just above zero.
        float minimum;
        float maximum;
        int32_t channels;
    };
    const Case cases[] = {
        {"as constructed", {}, 0.0f, 1.0f, 3},
        {"depth on", {1}, FLT_MIN, FLT_MAX, 1},
        {"any non-zero is depth", {-4}, FLT_MIN, FLT_MAX, 1},
        {"depth on, then off", {1, 0}, 0.0f, 1.0f, 3},
    };
    static_assert(sizeof(PixelRange) == 48, "the kernels read 48 bytes");
    for (const Case& c : cases) {
        SphericalStereoPanorama panorama;
        for (int32_t mode : c.modes) {
            panorama.setDepthMode(mode);
        }
        const PixelRange range = panorama.pixelRange();
        // Copying to bytes pins the layout itself and not the field names: four lower bounds at 0
        // to 15, four upper bounds at 16 to 31, the channel count at 32 to 35, zeros from 36 to
        // 47.
        uint8_t bytes[48];
        std::memcpy(bytes, &range, sizeof(bytes));
        for (int i = 0; i < 4; ++i) {
            float low = 0.0f;
            float high = 0.0f;
            std::memcpy(&low, bytes + 4 * i, 4);
            std::memcpy(&high, bytes + 16 + 4 * i, 4);
            EXPECT_EQ(low, c.minimum) << c.name << " channel " << i;
            EXPECT_EQ(high, c.maximum) << c.name << " channel " << i;
        }
        int32_t channels = 0;
        std::memcpy(&channels, bytes + 32, 4);
        EXPECT_EQ(channels, c.channels) << c.name;
        for (int i = 36; i < 48; ++i) {
            EXPECT_EQ(bytes[i], 0) << c.name << " byte " << i;
        }
        // The mode is stored as given: -4 stays -4, though it acts like 1 on the range.
        EXPECT_EQ(panorama.depthMode, c.modes.empty() ? 0 : c.modes.back()) << c.name;
    }
    // Switching back restores the normal record exactly, not approximately.
    SphericalStereoPanorama fresh;
    SphericalStereoPanorama switched;
    switched.setDepthMode(1);
    switched.setDepthMode(0);
    const PixelRange a = fresh.pixelRange();
    const PixelRange b = switched.pixelRange();
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(PixelRange)), 0);
}

namespace {

// A panorama bound to the shared kernel set at a small size: view 36 x 36, eyes 40 x 20.
class PanoramaOnDevice : public testing::Test
{
protected:
    // With a factor of 1.5 the input side 24 becomes the view side 36. The panorama itself waits
    // for bind.
    void SetUp() override
    {
        IXA_REQUIRE_KERNELS();
        k = SharedKernels::get();
        parameters.inputWidth = 24.0f;
        parameters.inputHeight = 24.0f;
        parameters.multisamplingFactor = 1.5f;
        parameters.panoramaOutputWidth = 40;
        parameters.panoramaOutputHeight = 20;
        store = std::make_unique<Datastorage>(&parameters);
    }
    void TearDown() override { SharedKernels::finishIfMade(); }

    // A second initialize on the same panorama is refused, so each bind makes a new object.
    // Parameters that a test changes for initialize to take up must be set before this call.
    void bind()
    {
        panorama = std::make_unique<SphericalStereoPanorama>();
        panorama->initialize(store.get(), k, &parameters);
    }
    // The context is shared between tests, so its counts may not start at zero; compare them only
    // with a value taken earlier in the same test.
    ResourceManager::Counters counters() const { return ResourceManager::counters(k->context); }
    cl_mem newImage(const cl_image_format& format)
    {
        return ResourceManager::createImage2D(k->context, CL_MEM_READ_WRITE, &format, 8, 8, 0, nullptr, nullptr,
                                              "PanoramaOnDevice");
    }

    Kernels* k = nullptr;
    // Members are destroyed in reverse order: the panorama goes first, then the store, then the
    // parameters that both were given a pointer to. Keep this order.
    StitcherParameters parameters;
    std::unique_ptr<Datastorage> store;
    std::unique_ptr<SphericalStereoPanorama> panorama;
};

struct ImageExpectation
{
    const char* name;
    cl_mem SphericalStereoPanorama::*handle;
    size_t width;
    size_t height;
    cl_image_format asked;
};

} // namespace

// One render's working set in the sizes and formats it is used with; only the eyes outlive it.
TEST_F(PanoramaOnDevice, RenderWorkingSetIsMadeOnceAndGivenBackExceptTheEyes)
{
    bind();
    const ResourceManager::Counters before = counters();
    // Nothing to give back before a render: the counts stay and levelCount stays 0.
    panorama->releaseImages();
    EXPECT_EQ(counters().inUseImages, before.inUseImages);
    EXPECT_EQ(counters().inUseBuffers, before.inUseBuffers);
    EXPECT_EQ(panorama->levelCount, 0);

    panorama->allocateImages();
    const ImageExpectation images[] = {
        {"viewImage", &SphericalStereoPanorama::viewImage, 36, 36, SphericalStereoPanorama::rgbaHalf},
        {"viewImageSwap", &SphericalStereoPanorama::viewImageSwap, 36, 36, SphericalStereoPanorama::rgbaHalf},
        // One channel, made with four: the device stores wrong values when kernels write CL_R half.
        {"badPixelImage", &SphericalStereoPanorama::badPixelImage, 36, 36, {CL_RGBA, CL_HALF_FLOAT}},
        {"interpolationMask", &SphericalStereoPanorama::interpolationMask, 36, 36, {CL_RG, CL_HALF_FLOAT}},
        {"leftEye", &SphericalStereoPanorama::leftEye, 40, 20, {CL_RGBA, CL_HALF_FLOAT}},
        {"rightEye", &SphericalStereoPanorama::rightEye, 40, 20, {CL_RGBA, CL_HALF_FLOAT}},
    };
    for (const ImageExpectation& e : images) {
        cl_mem image = (*panorama).*e.handle;
        ASSERT_NE(image, nullptr) << e.name;
        size_t width = 0;
        size_t height = 0;
        cl_image_format made{};
        clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof(width), &width, nullptr);
        clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof(height), &height, nullptr);
        clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof(made), &made, nullptr);
        // The format asked for may not be the one made, so the expected value is looked up for
        // this context first.
        const cl_image_format expected = ImageFormatMapping::madeFormat(k->context, e.asked);
        EXPECT_EQ(width, e.width) << e.name;
        EXPECT_EQ(height, e.height) << e.name;
        EXPECT_EQ(made.image_channel_order, expected.image_channel_order) << e.name;
        EXPECT_EQ(made.image_channel_data_type, expected.image_channel_data_type) << e.name;
    }
    for (cl_mem buffer : {panorama->warpBufferA, panorama->warpBufferB}) {
        size_t bytes = 0;
        ASSERT_NE(buffer, nullptr);
        clGetMemObjectInfo(buffer, CL_MEM_SIZE, sizeof(bytes), &bytes, nullptr);
        EXPECT_EQ(bytes, size_t(36 * 36 * 4 * 5));
    }
    EXPECT_EQ(counters().inUseImages, before.inUseImages + 6);
    EXPECT_EQ(counters().inUseBuffers, before.inUseBuffers + 2);

    // Existing images are kept, not made again.
    const cl_mem eye = panorama->leftEye;
    const cl_mem view = panorama->viewImage;
    panorama->allocateImages();
    EXPECT_EQ(panorama->leftEye, eye);
    EXPECT_EQ(panorama->viewImage, view);
    EXPECT_EQ(counters().inUseImages, before.inUseImages + 6);

    panorama->releaseImages();
    EXPECT_EQ(counters().inUseImages, before.inUseImages + 2);
    EXPECT_EQ(counters().inUseBuffers, before.inUseBuffers);
    EXPECT_EQ(panorama->leftEye, eye);
    EXPECT_EQ(panorama->viewImage, nullptr);
    EXPECT_EQ(panorama->warpBufferA, nullptr);

    panorama->releaseAllImages();
    EXPECT_EQ(counters().inUseImages, before.inUseImages);
    EXPECT_EQ(panorama->leftEye, nullptr);
    EXPECT_EQ(panorama->rightEye, nullptr);
}

// The flow upscaling helpers live only for a render, and only when flows are upscaled.
TEST_F(PanoramaOnDevice, FlowUpscalingHelpersExistOnlyWithinARenderThatUpscales)
{
    for (bool upscale : {false, true}) {
        parameters.upscaleFlows = upscale;
        bind();
        panorama->allocateImages();
        EXPECT_EQ(panorama->flowCreator != nullptr, upscale);
        for (const std::unique_ptr<FlowUpscaler>& upscaler : panorama->flowUpscalers) {
            ASSERT_EQ(upscaler != nullptr, upscale);
            if (upscale) {
                // 24 is the input side; the view side would be 36.
                EXPECT_EQ(upscaler->width, 24);
                EXPECT_EQ(upscaler->height, 24);
                EXPECT_EQ(upscaler->step, 3);
                EXPECT_EQ(upscaler->radius, 5);
                EXPECT_EQ(upscaler->colourSigma, 5.0f);
                EXPECT_EQ(upscaler->distanceSigma, 10.0f);
            }
        }
        panorama->releaseImages();
        EXPECT_EQ(panorama->flowCreator, nullptr);
        EXPECT_EQ(panorama->flowUpscalers[0], nullptr);
        EXPECT_EQ(panorama->flowUpscalers[1], nullptr);
    }
}

// The blending images go back by the blending type: the pyramid only below its level count.
TEST_F(PanoramaOnDevice, ReleaseGivesBackTheBlendingImagesOfItsType)
{
    bind();
    const cl_image_format half = SphericalStereoPanorama::rgbaHalf;
    // The handles are filled in by hand, without allocateImages, so that the number given back
    // comes from the blending images alone.
    for (int i = 0; i < 2; ++i) {
        panorama->levelImagesA[i] = newImage(half);
        panorama->levelImagesB[i] = newImage(half);
        panorama->levelImagesScratch[i] = newImage(half);
        panorama->levelMasks[i] = newImage(SphericalStereoPanorama::intensityHalf);
    }
    cl_mem beyondLevels = newImage(half);
    panorama->levelImagesA[2] = beyondLevels;
    panorama->levelCount = 2;
    panorama->stripImagesAllocated = true;
    for (cl_mem& strip : panorama->stripImages) {
        strip = newImage(half);
    }
    // Taken after the images are made, so the release shows as a drop: 2 levels x 4 images + 4
    // strips = 12. The image at level 2 stays counted, as it lies past levelCount.
    const ResourceManager::Counters before = counters();
    panorama->releaseImages();
    EXPECT_EQ(counters().inUseImages, before.inUseImages - 12);
    EXPECT_EQ(panorama->levelCount, 0);
    EXPECT_EQ(panorama->levelImagesA[0], nullptr);
    EXPECT_EQ(panorama->levelMasks[1], nullptr);
    EXPECT_EQ(panorama->levelImagesA[2], beyondLevels);
    EXPECT_EQ(panorama->stripImages[3], nullptr);
    // The handle is cleared before the image is released by hand, so the panorama can't release it
    // again.
    panorama->levelImagesA[2] = nullptr;
    ResourceManager::releaseMemObject(beyondLevels);

    panorama->blendingType = 1;
    panorama->lowPassA = newImage(half);
    panorama->lowPassB = newImage(half);
    panorama->releaseImages();
    EXPECT_EQ(panorama->lowPassA, nullptr);
    EXPECT_EQ(panorama->lowPassB, nullptr);

    panorama->blendingType = 7;
    MessageCapture messages;
    EXPECT_EQ(codeOf([&] { panorama->releaseImages(); }), 1);
    EXPECT_TRUE(messages.contains("Unknown Blending parameter"));
    // Back to the type of the first release above, so the panorama isn't torn down while it holds
    // an unknown one.
    panorama->blendingType = 2;
}

namespace {

struct RotationCase
{
    const char* name;
    float yaw;
    float pitch;
    float roll;
};

void PrintTo(const RotationCase& c, std::ostream* os)
{
    *os << c.name;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PanoramaRotation : public PanoramaOnDevice, public testing::WithParamInterface<RotationCase>
{
protected:
    // A smooth picture of the directions themselves, so that resampling loses little; the poles
    // differ, and so do the two eyes, so that a swap of the eye images shows.
    std::vector<float> picture(int eye) const
    {
        const size_t w = parameters.panoramaOutputWidth;
        const size_t h = parameters.panoramaOutputHeight;
        std::vector<float> rgba;
        for (size_t y = 0; y < h; ++y) {
            for (size_t x = 0; x < w; ++x) {
                float d[3];
                panoramaDirection(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                                  static_cast<float>(h), 0, d);
                // The sign mirrors red around 0.5 for the second eye. With direction components
                // between -1 and 1, red stays within 0.15 and 0.85, green within 0.2 and 0.8 and
                // blue within 0.3 and 0.7, clear of 0 and 1.
                const float sign = eye == 0 ? 1.0f : -1.0f;
                rgba.insert(rgba.end(), {0.5f + 0.35f * sign * d[0], 0.5f + 0.3f * d[1],
                                         0.5f + 0.2f * std::sin(2.5f * d[2] + 1.3f * d[0]), 1.0f});
            }
        }
        return rgba;
    }
};

// Euler angles (yaw, pitch, roll) of the inverse rotation, in the order the kernels compose them.
void inverseAngles(float yaw, float pitch, float roll, float* out)
{
    RotationQuaternion q = Kernels::rotationQuaternion(yaw, pitch, roll);
    // Negating the vector part of a unit quaternion gives the inverse rotation. Negating the three
    // angles instead would do for a turn about one axis, but not for three, since the order of the
    // turns has to be reversed as well.
    q.x = -q.x;
    q.y = -q.y;
    q.z = -q.z;
    // Only five entries of the rotation matrix are needed. m02 and m22 are the sine and cosine of
    // yaw, each times the cosine of pitch; m10 and m11 are the same for roll; m12 is minus the
    // sine of pitch. At a pitch of 90 degrees that cosine vanishes, and yaw and roll can no longer
    // be told apart.
    const float m02 = 2.0f * (q.x * q.z + q.y * q.w);
    const float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    const float m10 = 2.0f * (q.x * q.y + q.z * q.w);
    const float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    const float m12 = 2.0f * (q.y * q.z - q.x * q.w);
    const float degrees = 180.0f / IXA_PI_F;
    out[0] = std::atan2(m02, m22) * degrees;
    // Rounding can push the value just past 1, where asin gives NaN, so it is clamped first.
    out[1] = std::asin(std::max(-1.0f, std::min(1.0f, -m12))) * degrees;
    out[2] = std::atan2(m10, m11) * degrees;
}

const RotationCase rotationCases[] = {
    {"YawOnly", 75.0f, 0.0f, 0.0f},
    {"PitchOnly", 0.0f, 35.0f, 0.0f},
    {"AllThree", 30.0f, 20.0f, 10.0f},
    {"AllThreeNegative", -120.0f, -15.0f, 60.0f},
};

} // namespace

// Rotating both eyes and then rotating them back by the inverse leaves each eye's picture.
TEST_P(PanoramaRotation, ThenItsInverseGivesEachEyeBack)
{
    const RotationCase& c = GetParam();
    parameters.panoramaOutputWidth = 256;
    parameters.panoramaOutputHeight = 128;
    parameters.frametype = 3;
    bind();
    panorama->allocateImages();
    const size_t w = 256;
    const size_t h = 128;
    const std::vector<float> original[2] = {picture(0), picture(1)};
    writeHalfImage(*k, panorama->leftEye, w, h, original[0]);
    writeHalfImage(*k, panorama->rightEye, w, h, original[1]);
    const ResourceManager::Counters before = counters();

    // The angles are written after bind, so the rotation has to read them through the pointer
    // given to initialize at each call; the second call below relies on this for the inverse
    // angles.
    parameters.yaw = c.yaw;
    parameters.pitch = c.pitch;
    parameters.roll = c.roll;
    panorama->rotateSphericalPanorama();
    const double moved = colourPsnr(readHalfImage(*k, panorama->leftEye, w, h), original[0]);

    float inverse[3];
    inverseAngles(c.yaw, c.pitch, c.roll, inverse);
    const RotationQuaternion q = Kernels::rotationQuaternion(c.yaw, c.pitch, c.roll);
    const RotationQuaternion back = Kernels::rotationQuaternion(inverse[0], inverse[1], inverse[2]);
    // Real part of the product of the two quaternions. It is 1 or -1 when they undo each other,
    // because q and -q stand for the same rotation, hence the fabs.
    const float dot = q.w * back.w - q.x * back.x - q.y * back.y - q.z * back.z;
    ASSERT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << "the angles found are not the inverse rotation";
    parameters.yaw = inverse[0];
    parameters.pitch = inverse[1];
    parameters.roll = inverse[2];
    panorama->rotateSphericalPanorama();

    // Each rotation takes one new image and gives one back.
    EXPECT_EQ(counters().inUseImages, before.inUseImages);
    const char* eyes[2] = {"left", "right"};
    // The handles are fetched after both rotations, since a rotation replaces images and an
    // earlier handle could be stale.
    cl_mem images[2] = {panorama->leftEye, panorama->rightEye};
    for (int eye = 0; eye < 2; ++eye) {
        const std::vector<float> back = readHalfImage(*k, images[eye], w, h);
        const double psnr = colourPsnr(back, original[eye]);
        std::cout << "PSNR " << c.name << " " << eyes[eye] << " eye after rotation and its inverse: " << psnr
                  << " dB\n";
        RecordProperty(std::string("psnr_") + eyes[eye], std::to_string(psnr));
        EXPECT_GT(psnr, 35.0) << eyes[eye];
        // Nowhere a local fault either, such as a pole blended with the opposite one.
        EXPECT_LT(largestColourError(back, original[eye]), 0.02f) << eyes[eye];
    }
    // The rotation did move the picture: a rotation that did nothing would pass the round trip.
    EXPECT_LT(moved, 30.0);
}

INSTANTIATE_TEST_SUITE_P(Panorama, PanoramaRotation, testing::ValuesIn(rotationCases),
                         [](const testing::TestParamInfo<RotationCase>& info) { return info.param.name; });
