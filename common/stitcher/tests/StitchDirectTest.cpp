#include "CameraParameters.h"
#include "Datastorage.h"
#include "PanoramaTestSupport.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"
#include "StitcherRig.h"

#include <QtCore/qfloat16.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// One projection as the direct stitch should enqueue it. shift is what the camera's yaw is
// reduced by (none for camera 0).
struct Piece
{
    float x;
    size_t width;
    float shift;
};
struct Band
{
    float firstRow;
    size_t height;
    bool middle;
};

// Hand-worked pieces of a 3960-column panorama with the default seam angles: the middle band
// cuts at each eye's seam centres (-42.5, 42.5, 102.5 left; -102.5, -42.5, 42.5 right), the
// strips at the shared boundaries (-72.5, 0, 72.5), rounded to whole columns.
const Piece leftMiddle[4] = {{0, 1513, 0}, {1512.5f, 936, 137.5f}, {2447.5f, 661, 222.5f}, {3107.5f, 853, 282.5f}};
const Piece rightMiddle[4] = {{0, 853, 0}, {852.5f, 661, 77.5f}, {1512.5f, 936, 137.5f}, {2447.5f, 1513, 222.5f}};
const Piece strips[4] = {{0, 1183, 0}, {1183, 798, 107.5f}, {1980, 798, 180.0f}, {2778, 1183, 252.5f}};

struct DirectCase
{
    const char* name;
    float top[2];
    float bottom[2];
    bool renderLeft;
    bool renderRight;
    int projection;
    std::vector<Band> bands;
    int32_t depthMode = 0;
};

const DirectCase directCases[] = {
    // The defaults: only the middle band, one row more than the panorama.
    {"MiddleBandOnly", {0, 0}, {1, 1}, true, true, 0, {{0, 1981, true}}},
    {"LeftEyeOnly", {0, 0}, {1, 1}, true, false, 0, {{0, 1981, true}}},
    {"LeftEyeOnlyThreeBands",
     {0.1f, 0.2f},
     {0.8f, 0.9f},
     true,
     false,
     0,
     {{0, 297, false}, {297, 1387, true}, {1683, 297, false}}},
    {"RightEyeLambert", {0, 0}, {1, 1}, false, true, 1, {{0, 1981, true}}},
    {"ThreeBands", {0.1f, 0.2f}, {0.8f, 0.9f}, true, true, 0, {{0, 297, false}, {297, 1387, true}, {1683, 297, false}}},
    // No top strip: its band is skipped and the middle band starts at row 0.
    {"NoTopBand", {0, 0}, {0.8f, 0.9f}, true, true, 0, {{0, 1684, true}, {1683, 297, false}}},
    // Depth mode hands the projections the depth range.
    {"DepthMode", {0, 0}, {1, 1}, true, true, 0, {{0, 1981, true}}, 1},
};

void PrintTo(const DirectCase& c, std::ostream* os)
{
    *os << c.name;
}

const float rigYaws[4] = {-90, -30, 30, 90};

class DirectBands : public testing::TestWithParam<DirectCase>
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }
};

template <typename T>
T argument(const KernelLaunch& launch, size_t index)
{
    T value{};
    EXPECT_EQ(launch.argumentSizes.at(index), sizeof(T)) << "argument " << index;
    std::memcpy(&value, launch.argumentValues.at(index).data(), sizeof(T));
    return value;
}

size_t roundedUp(size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

} // namespace

// The projections of the direct stitch, recorded: which camera goes where, with which yaw.
TEST_P(DirectBands, ProjectEachCameraIntoItsPieceOfEachBand)
{
    const DirectCase& c = GetParam();
    Kernels& k = *SharedKernels::get();
    StitcherParameters parameters;
    parameters.topStripBlendHigh = c.top[0];
    parameters.topStripBlendLow = c.top[1];
    parameters.bottomStripBlendHigh = c.bottom[0];
    parameters.bottomStripBlendLow = c.bottom[1];
    parameters.projection = c.projection;
    Datastorage store(&parameters);
    // Distinct pitch and roll per camera show that each projection takes its own camera's.
    for (int i = 0; i < 4; ++i) {
        store.setValue(QStringLiteral("d%1").arg(i + 1), 1980.0f - 10.0f * i);
        store.setCameraParameters(i, rigYaws[i], 1.0 + i, -2.0 - i, 1024, 1020 + i, 0, 0, 0, 195, 590, 590, 0.02, -0.01,
                                  0.002, -0.0001);
    }
    SphericalStereoPanorama panorama;
    panorama.initialize(&store, &k, &parameters);
    panorama.setDepthMode(c.depthMode);
    // Recorded launches never reach OpenCL, so the handles only have to be told apart.
    auto fake = [](uintptr_t n) { return reinterpret_cast<cl_mem>(n); };
    panorama.leftEye = fake(0x100);
    panorama.rightEye = fake(0x200);
    const cl_mem cameras[4] = {fake(0x10), fake(0x11), fake(0x12), fake(0x13)};

    std::vector<KernelLaunch> launches;
    k.recorder = &launches;
    panorama.stitchDirect(c.renderLeft, c.renderRight, cameras[0], cameras[1], cameras[2], cameras[3]);
    k.recorder = nullptr;
    panorama.leftEye = nullptr;
    panorama.rightEye = nullptr;

    size_t expectedCount = 0;
    size_t n = 0;
    const PixelRange range =
        c.depthMode != 0 ? SphericalStereoPanorama::depthPixelRange() : SphericalStereoPanorama::normalPixelRange();
    for (int camera = 0; camera < 4; ++camera) {
        const CameraParameters record = store.cameraParameters(camera);
        const LensDescriptor lens = CameraParameters::lensDescriptor(record);
        for (const Band& band : c.bands) {
            for (int eye = 0; eye < 2; ++eye) {
                if ((eye == 0 && !c.renderLeft) || (eye == 1 && !c.renderRight)) {
                    continue;
                }
                ++expectedCount;
                ASSERT_LT(n, launches.size()) << c.name;
                const KernelLaunch& launch = launches[n++];
                const Piece& piece = (band.middle ? (eye == 0 ? leftMiddle : rightMiddle) : strips)[camera];
                SCOPED_TRACE(testing::Message()
                             << c.name << ": camera " << camera << ", eye " << eye << ", band at " << band.firstRow);
                EXPECT_EQ(launch.label, "Kernels::rotatedSphericalImage");
                EXPECT_EQ(launch.kernel,
                          c.projection == 0 ? k.rotatedSphericalImageKernel : k.rotatedSphericalLambertImageKernel);
                EXPECT_EQ(launch.queue, 0);
                ASSERT_EQ(launch.argumentValues.size(), 9u);
                EXPECT_EQ(argument<cl_mem>(launch, 0), cameras[camera]);
                EXPECT_EQ(argument<cl_mem>(launch, 1), eye == 0 ? fake(0x100) : fake(0x200));
                const LensDescriptor passedLens = argument<LensDescriptor>(launch, 2);
                EXPECT_EQ(std::memcmp(&passedLens, &lens, sizeof(lens)), 0);
                const cl_float2 projectionOffset = argument<cl_float2>(launch, 3);
                const cl_float2 destinationOffset = argument<cl_float2>(launch, 4);
                EXPECT_EQ(projectionOffset.s[0], 0.0f);
                EXPECT_NEAR(projectionOffset.s[1], band.firstRow, 1e-3f);
                EXPECT_EQ(destinationOffset.s[0], piece.x);
                EXPECT_NEAR(destinationOffset.s[1], band.firstRow, 1e-3f);
                const RotationQuaternion q = argument<RotationQuaternion>(launch, 5);
                const RotationQuaternion expected =
                    Kernels::rotationQuaternion(rigYaws[camera] - piece.shift, 1.0f + camera, -2.0f - camera);
                EXPECT_NEAR(q.x, expected.x, 1e-5f);
                EXPECT_NEAR(q.y, expected.y, 1e-5f);
                EXPECT_NEAR(q.z, expected.z, 1e-5f);
                EXPECT_NEAR(q.w, expected.w, 1e-5f);
                const PixelRange passedRange = argument<PixelRange>(launch, 6);
                EXPECT_EQ(std::memcmp(&passedRange, &range, sizeof(range)), 0);
                EXPECT_EQ(argument<cl_int>(launch, 7), static_cast<cl_int>(piece.width));
                EXPECT_EQ(argument<cl_int>(launch, 8), static_cast<cl_int>(band.height));
                // Whole work groups over the piece: the device's tile group where it has one.
                EXPECT_EQ(launch.global[0],
                          roundedUp(piece.width, launch.hasLocal ? launch.local[0] : k.workGroupMultiple));
                EXPECT_EQ(launch.global[1],
                          roundedUp(band.height, launch.hasLocal ? launch.local[1] : k.workGroupMultiple));
            }
        }
    }
    EXPECT_EQ(launches.size(), expectedCount) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Panorama, DirectBands, testing::ValuesIn(directCases),
                         [](const testing::TestParamInfo<DirectCase>& info) { return info.param.name; });

// Seam angles out of order or strip fractions below 0 leave pieces without columns or bands
// without rows: those are not projected (a negative size would become a huge launch).
TEST(DirectBandsRecorded, SkipPiecesWithoutColumnsAndBandsWithoutRows)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    struct Case
    {
        const char* name;
        QVector<float> leftAngles;
        float top;
        std::vector<float> leftColumns;
        std::vector<size_t> heights;
    };
    const Case cases[] = {
        // The first two seams swapped: camera 1's middle piece would end before it starts.
        {"SeamsOutOfOrder", {30, 55, -55, -30, 90, 115}, 0.0f, {0, 1512.5f, 3107.5f}, {1981}},
        // A top strip above the panorama: its band has a negative height.
        {"TopStripAboveThePanorama", {-55, -30, 30, 55, 90, 115}, -0.1f, {0, 1512.5f, 2447.5f, 3107.5f}, {2179}},
    };
    for (const Case& c : cases) {
        StitcherParameters parameters;
        parameters.leftAngles = c.leftAngles;
        parameters.topStripBlendHigh = c.top;
        parameters.topStripBlendLow = c.top;
        Datastorage store(&parameters);
        for (int i = 0; i < 4; ++i) {
            store.setCameraParameters(i, rigYaws[i], 0, 0, 1024, 1024, 0, 0, 0, 195, 590, 590, 0, 0, 0, 0);
        }
        SphericalStereoPanorama panorama;
        panorama.initialize(&store, &k, &parameters);
        std::vector<KernelLaunch> launches;
        k.recorder = &launches;
        panorama.stitchDirect(true, false, nullptr, nullptr, nullptr, nullptr);
        k.recorder = nullptr;
        ASSERT_EQ(launches.size(), c.leftColumns.size() * c.heights.size()) << c.name;
        for (size_t i = 0; i < launches.size(); ++i) {
            EXPECT_EQ(argument<cl_float2>(launches[i], 4).s[0], c.leftColumns[i]) << c.name << " launch " << i;
            EXPECT_GT(argument<cl_int>(launches[i], 7), 0) << c.name << " launch " << i;
            EXPECT_EQ(argument<cl_int>(launches[i], 8), static_cast<cl_int>(c.heights[0])) << c.name;
        }
    }
    // Parameters replaced after initialize are checked again before their angles are read.
    StitcherParameters parameters;
    Datastorage store(&parameters);
    SphericalStereoPanorama panorama;
    panorama.initialize(&store, &k, &parameters);
    StitcherParameters shorter;
    shorter.rightAngles.resize(4);
    panorama.setParameters(&shorter);
    std::vector<KernelLaunch> launches;
    k.recorder = &launches;
    int32_t code = 0;
    try {
        panorama.stitchDirect(true, true, nullptr, nullptr, nullptr, nullptr);
    } catch (const StitcherException& e) {
        code = e.code;
    }
    k.recorder = nullptr;
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(launches.empty());
}

namespace {

// The rig's radial cameras stitched directly into a 144 x 72 panorama, whose seam columns are all
// whole numbers with the default angles (0.4 columns per degree).
struct RigCase
{
    const char* name;
    float top[2];
    float bottom[2];
    bool renderLeft;
    bool renderRight;
    int projection = 0;
};

void PrintTo(const RigCase& c, std::ostream* os)
{
    *os << c.name;
}

class DirectStitchOnRig : public testing::TestWithParam<RigCase>
{
protected:
    static constexpr int size = 64;
    static constexpr size_t W = 144;
    static constexpr size_t H = 72;
    // Outside [0, 1], where every projected value is clamped: a pixel still holding it was
    // never written.
    static constexpr float canary = -0.5f;

    void SetUp() override { IXA_REQUIRE_KERNELS(); }

    static StitcherRig& rig()
    {
        static StitcherRig shared(size);
        return shared;
    }

    // Bilinear read of a host image at pixel position (px, py), pixel centres at whole numbers,
    // edges clamped: the sampler of the projection.
    static void sample(const std::vector<float>& image, float px, float py, float* out)
    {
        const float fx = std::floor(px);
        const float fy = std::floor(py);
        const float a = px - fx;
        const float b = py - fy;
        auto at = [&](int x, int y, int channel) {
            x = std::min(std::max(x, 0), size - 1);
            y = std::min(std::max(y, 0), size - 1);
            return image[(static_cast<size_t>(y) * size + x) * 4 + channel];
        };
        const int x0 = static_cast<int>(fx);
        const int y0 = static_cast<int>(fy);
        for (int channel = 0; channel < 4; ++channel) {
            out[channel] = (1 - a) * (1 - b) * at(x0, y0, channel) + a * (1 - b) * at(x0 + 1, y0, channel) +
                           (1 - a) * b * at(x0, y0 + 1, channel) + a * b * at(x0 + 1, y0 + 1, channel);
        }
    }
};

// An eye image laid over host memory one pixel wider and one row taller than the image, which
// holds a canary: a write past the image's last column or row would land on it wherever the
// device works in the host memory itself (CPU devices do).
class CanaryEye
{
public:
    CanaryEye(Kernels& kernels, size_t width, size_t height, float canary)
        : kernels(kernels)
        , width(width)
        , height(height)
        , pixels(static_cast<qfloat16*>(std::aligned_alloc(4096, bytes())), &std::free)
    {
        std::fill(pixels.get(), pixels.get() + (width + 1) * (height + 1) * 4, qfloat16(canary));
        cl_image_desc description{};
        description.image_type = CL_MEM_OBJECT_IMAGE2D;
        description.image_width = width;
        description.image_height = height;
        description.image_row_pitch = rowPitch();
        const cl_image_format format = SphericalStereoPanorama::rgbaHalf;
        cl_int status = CL_SUCCESS;
        mem = clCreateImage(kernels.context, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, &format, &description,
                            pixels.get(), &status);
        EXPECT_EQ(status, CL_SUCCESS);
    }
    ~CanaryEye() { clReleaseMemObject(mem); }
    CanaryEye(const CanaryEye&) = delete;
    CanaryEye& operator=(const CanaryEye&) = delete;

    // The image's own pixels, synchronised through a map; whether the device wrote into the
    // host memory itself (so that the canary can show a stray write).
    std::vector<float> read(bool* inPlace)
    {
        clFinish(kernels.hostQueue);
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {width, height, 1};
        size_t pitch = 0;
        cl_int status = CL_SUCCESS;
        auto* mapped =
            static_cast<const uint8_t*>(clEnqueueMapImage(kernels.hostQueue, mem, CL_TRUE, CL_MAP_READ, origin, region,
                                                          &pitch, nullptr, 0, nullptr, nullptr, &status));
        EXPECT_EQ(status, CL_SUCCESS);
        std::vector<float> rgba;
        for (size_t y = 0; mapped != nullptr && y < height; ++y) {
            const auto* row = reinterpret_cast<const qfloat16*>(mapped + y * pitch);
            rgba.insert(rgba.end(), row, row + width * 4);
        }
        *inPlace = mapped == reinterpret_cast<const uint8_t*>(pixels.get()) && pitch == rowPitch();
        clEnqueueUnmapMemObject(kernels.hostQueue, mem, const_cast<uint8_t*>(mapped), 0, nullptr, nullptr);
        clFinish(kernels.hostQueue);
        return rgba;
    }
    // The canary pixels (column width of every row, then row height) that no longer hold it.
    int touchedCanaries(float canary) const
    {
        int touched = 0;
        for (size_t y = 0; y <= height; ++y) {
            for (size_t x = 0; x <= width; ++x) {
                if (x < width && y < height) {
                    continue;
                }
                const qfloat16* p = pixels.get() + (y * (width + 1) + x) * 4;
                for (int channel = 0; channel < 4; ++channel) {
                    touched += float(p[channel]) != canary ? 1 : 0;
                }
            }
        }
        return touched;
    }

    Kernels& kernels;
    size_t width;
    size_t height;
    cl_mem mem = nullptr;

private:
    size_t rowPitch() const { return (width + 1) * 4 * sizeof(qfloat16); }
    size_t bytes() const { return (rowPitch() * (height + 1) + 4095) / 4096 * 4096; }
    std::unique_ptr<qfloat16, decltype(&std::free)> pixels;
};

struct ModelPixel
{
    float rgba[4];
    // Near the edge of the lens's field the device and the host may disagree on whether it is seen.
    bool certain = true;
};

} // namespace

// Every pixel of each rendered eye is its piece's camera seen along the pixel's own direction:
// a host model of the whole band sequence in true geometry (each camera at its own yaw), so the
// yaw shifts, the piece boundaries, the extra row and column and the band order all show.
TEST_P(DirectStitchOnRig, MatchesTheHostModelOfTheBands)
{
    const RigCase& c = GetParam();
    Kernels& k = *SharedKernels::get();
    StitcherParameters parameters;
    rig().configure(parameters);
    parameters.multisamplingFactor = 1.0f;
    parameters.panoramaOutputWidth = W;
    parameters.panoramaOutputHeight = H;
    parameters.topStripBlendHigh = c.top[0];
    parameters.topStripBlendLow = c.top[1];
    parameters.bottomStripBlendHigh = c.bottom[0];
    parameters.bottomStripBlendLow = c.bottom[1];
    parameters.projection = c.projection;
    Datastorage store(&parameters);
    rig().fill(store);
    SphericalStereoPanorama panorama;
    panorama.initialize(&store, &k, &parameters);
    panorama.allocateImages();

    // The cameras as the stage hands them over: RGBA half.
    std::vector<float> hostImages[4];
    std::vector<std::unique_ptr<TestImage>> images;
    for (int i = 0; i < 4; ++i) {
        const std::vector<float>& pixels = rig().image(i);
        std::vector<qfloat16> halves(pixels.begin(), pixels.end());
        hostImages[i].assign(halves.begin(), halves.end());
        images.push_back(std::make_unique<TestImage>(k, size, size, SphericalStereoPanorama::rgbaHalf, halves.data()));
    }
    // The eyes are laid over host memory with a canary column and row beyond them.
    CanaryEye canaryEyes[2] = {{k, W, H, canary}, {k, W, H, canary}};
    ResourceManager::releaseMemObject(panorama.leftEye);
    ResourceManager::releaseMemObject(panorama.rightEye);
    panorama.leftEye = canaryEyes[0].mem;
    panorama.rightEye = canaryEyes[1].mem;

    panorama.stitchDirect(c.renderLeft, c.renderRight, images[0]->mem, images[1]->mem, images[2]->mem, images[3]->mem);
    bool inPlace[2] = {false, false};
    const std::vector<float> eyes[2] = {canaryEyes[0].read(&inPlace[0]), canaryEyes[1].read(&inPlace[1])};
    panorama.leftEye = nullptr;
    panorama.rightEye = nullptr;

    // The bands and the cut columns, worked out for this size: t and m the strip rows, and the
    // first column of camera k's piece (k = 1 to 3) in the strips and in each eye's middle band.
    const float t = H * (c.top[0] + c.top[1]) / 2.0f;
    const float m = H * (c.bottom[0] + c.bottom[1]) / 2.0f;
    const Band bands[3] = {{0, static_cast<size_t>(std::lround(t)), false},
                           {t, static_cast<size_t>(std::lround(m - t)) + 1, true},
                           {m, static_cast<size_t>(std::lround(H - m)), false}};
    const int stripCuts[3] = {43, 72, 101};
    const int middleCuts[2][3] = {{55, 89, 113}, {31, 55, 89}};

    std::vector<ModelPixel> model[2];
    for (int eye = 0; eye < 2; ++eye) {
        model[eye].assign(W * H, ModelPixel{{canary, canary, canary, canary}, true});
    }
    const LensDescriptor lens = rig().lens(0);
    for (int camera = 0; camera < 4; ++camera) {
        const StitcherRig::Camera& pose = rig().camera(camera);
        const RotationQuaternion rotation = Kernels::rotationQuaternion(pose.yaw, pose.pitch, pose.roll);
        for (const Band& band : bands) {
            for (int eye = 0; eye < 2; ++eye) {
                if (band.height == 0 || (eye == 0 && !c.renderLeft) || (eye == 1 && !c.renderRight)) {
                    continue;
                }
                const int* cuts = band.middle ? middleCuts[eye] : stripCuts;
                const int first = camera == 0 ? 0 : cuts[camera - 1];
                // Each piece reaches one column into the next camera's (the last to column W).
                const int end = (camera == 3 ? static_cast<int>(W) : cuts[camera]) + 1;
                const int top = static_cast<int>(band.firstRow);
                for (int row = top; row < top + static_cast<int>(band.height) && row < static_cast<int>(H); ++row) {
                    for (int column = first; column < end && column < static_cast<int>(W); ++column) {
                        float d[3];
                        float v[3];
                        panoramaDirection(static_cast<float>(column), static_cast<float>(row), W, H, c.projection, d);
                        rotateByInverse(rotation, d[0], d[1], d[2], v);
                        ModelPixel& pixel = model[eye][static_cast<size_t>(row) * W + column];
                        const float theta = std::acos(std::max(-1.0f, std::min(1.0f, v[2])));
                        pixel.certain = std::fabs(theta - lens.maxLensFov) > 2e-3f;
                        float px = 0.0f;
                        float py = 0.0f;
                        if (lensProject(&lens, v[0], v[1], v[2], &px, &py) != 0) {
                            sample(hostImages[camera], px, py, pixel.rgba);
                            for (float& value : pixel.rgba) {
                                value = std::min(1.0f, std::max(0.0f, value));
                            }
                        } else {
                            std::fill(pixel.rgba, pixel.rgba + 4, 0.0f);
                        }
                    }
                }
            }
        }
    }

    for (int eye = 0; eye < 2; ++eye) {
        int wrong = 0;
        int seen = 0;
        for (size_t i = 0; i < W * H; ++i) {
            const ModelPixel& expected = model[eye][i];
            seen += expected.rgba[3] > 0.5f ? 1 : 0;
            if (!expected.certain) {
                continue;
            }
            for (int channel = 0; channel < 4; ++channel) {
                const float got = eyes[eye][i * 4 + channel];
                if (std::fabs(got - expected.rgba[channel]) > 5e-3f) {
                    if (++wrong <= 5) {
                        ADD_FAILURE() << c.name << " eye " << eye << " pixel (" << i % W << ", " << i / W
                                      << ") channel " << channel << ": " << got << ", model " << expected.rgba[channel];
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0) << c.name << " eye " << eye;
        // The rig's cameras see much of the ring: a model of black pixels would prove nothing.
        const bool rendered = eye == 0 ? c.renderLeft : c.renderRight;
        EXPECT_GT(seen, rendered ? static_cast<int>(W * H / 4) : -1) << c.name << " eye " << eye;
    }
    SharedKernels::finishIfMade();
    // The extra row of the middle band and the extra column of camera 3 lie past the eye image.
    if (!inPlace[0] || !inPlace[1]) {
        GTEST_SKIP() << "the device keeps its own copy of the eye images, so their canaries cannot show a stray write";
    }
    for (int eye = 0; eye < 2; ++eye) {
        EXPECT_EQ(canaryEyes[eye].touchedCanaries(canary), 0) << c.name << " eye " << eye;
    }
}

namespace {

const RigCase rigCases[] = {
    {"MiddleBandOnly", {0, 0}, {1, 1}, true, true},
    {"ThreeBands", {0.2f, 0.3f}, {0.7f, 0.8f}, true, true},
    {"LeftEyeOnly", {0, 0}, {1, 1}, true, false},
    {"RightEyeOnlyThreeBands", {0.2f, 0.3f}, {0.7f, 0.8f}, false, true},
    // The equal-area layout: rows stand for other pitches, the pieces stay the same.
    {"ThreeBandsLambert", {0.2f, 0.3f}, {0.7f, 0.8f}, true, true, 1},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Panorama, DirectStitchOnRig, testing::ValuesIn(rigCases),
                         [](const testing::TestParamInfo<RigCase>& info) { return info.param.name; });
