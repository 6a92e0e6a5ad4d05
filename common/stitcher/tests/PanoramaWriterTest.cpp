/*
 * Checks which image files the panorama writer makes, how they are named and sized, and which
 * pixels they hold. The fixture sets a 48 x 24 panorama in the parameters, has a shared synthetic
 * rig fill the data store, and gives each test a temporary folder. A test then builds a writer
 * over store, kernels and parameters, saves uniform or camera images and decodes the files again
 * to compare them. GPU pixels hold blue first while decoded files hold red first, so the
 * comparisons swap channels 0 and 2. Several tests also compare the number of device images in use
 * before and after a save.
 */
#include "PanoramaWriter.h"
#include "Datastorage.h"
#include "ImageWriter.h"
#include "KernelTestSupport.h"
#include "MessageCapture.h"
#include "StillImageDecoder.h"
#include "StitcherException.h"
#include "StitcherParameters.h"
#include "StitcherRig.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <ostream>

namespace {

const cl_image_format kFloat{CL_RGBA, CL_FLOAT};
const cl_image_format kHalf{CL_RGBA, CL_HALF_FLOAT};
const cl_image_format kUint8{CL_RGBA, CL_UNSIGNED_INT8};

// A uniform RGBA image: every pixel (b, g, r, a).
std::vector<float> uniform(size_t width, size_t height, const float (&pixel)[4])
{
    std::vector<float> pixels(width * height * 4);
    for (size_t i = 0; i < width * height; ++i) {
        std::copy(pixel, pixel + 4, &pixels[i * 4]);
    }
    return pixels;
}

// Sorted by name and without folders, so the whole listing can be compared with an expected list.
// A folder that does not exist gives an empty list.
QStringList filesIn(const QString& path)
{
    return QDir(path).entryList(QDir::Files, QDir::Name);
}

// The synthetic rig's cameras in a small panorama, with the writer over them.
class PanoramaWriterFixture : public testing::Test
{
protected:
    // The panorama size goes into the parameters before the rig and the store are given them, and
    // the rig then fills the store that the writers read. The root ends in a slash because the
    // writer puts file names directly behind the directory string.
    void SetUp() override
    {
        IXA_REQUIRE_KERNELS();
        parameters.panoramaOutputWidth = W;
        parameters.panoramaOutputHeight = H;
        rig().configure(parameters);
        store = std::make_unique<Datastorage>(&parameters);
        rig().fill(*store);
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + QLatin1Char('/');
    }

    // Built on first use and then shared by the tests of the run, so SetUp configures it and fills
    // a new store from it for each test.
    static StitcherRig& rig()
    {
        static StitcherRig shared(64);
        return shared;
    }

    // The rig's camera images as RGBA float images on the device.
    std::vector<cl_mem> cameraImages()
    {
        // Uploads happen on the first call of a test only. The handles returned stay owned by the
        // fixture's images and must not be released by the caller.
        if (images.empty()) {
            for (int c = 0; c < StitcherRig::cameraCount; ++c) {
                images.push_back(std::make_unique<TestImage>(k, 64, 64, kFloat, rig().image(c).data()));
            }
        }
        std::vector<cl_mem> handles;
        for (const auto& image : images) {
            handles.push_back(image->mem);
        }
        return handles;
    }

    // Tests read this count before and after a save. Equal numbers show that the writer gave back
    // as many images as it took, also when it threw.
    int imagesInUse() const { return ResourceManager::counters(k.context).inUseImages; }

    static constexpr uint64_t W = 48;
    static constexpr uint64_t H = 24;
    Kernels& k = *SharedKernels::get();
    StitcherParameters parameters;
    // Declared after the parameters, whose address it is given, so that it is destroyed before
    // them.
    std::unique_ptr<Datastorage> store;
    std::vector<std::unique_ptr<TestImage>> images;
    QTemporaryDir dir;
    QString root;
};

// Before C++17 a static constexpr member needs a definition outside its class as soon as a
// reference is bound to it.
constexpr uint64_t PanoramaWriterFixture::W;
constexpr uint64_t PanoramaWriterFixture::H;

struct FrameTypeRow
{
    int frameType;
    QStringList files;
    int width; // of every file, in panorama widths
    int height;
};

// Google Test finds this overload through the row's namespace and uses it to print the parameter
// instead of a dump of its bytes.
void PrintTo(const FrameTypeRow& row, std::ostream* os)
{
    *os << "frametype_" << row.frameType;
}

class PanoramaWriterFrameTypes : public PanoramaWriterFixture, public testing::WithParamInterface<FrameTypeRow>
{
};

} // namespace

TEST(PanoramaWriterCrop, WindowsFollowTheCameraTable)
{
    struct Row
    {
        int camera;
        PanoramaWriter::CropWindow window;
    };
    // For 3960 x 1980, cameras 0 to 3 get half the width at full height, starting at 0, 1/6, 2/6
    // and 3/6 of the width (660 per sixth). Cameras 4 to 7 get the full width and a third of the
    // height: 4 and 5 the top third, 6 and 7 the bottom one, from row 1320.
    const Row rows[] = {
        {0, {1980, 1980, 0, 0}}, {1, {1980, 1980, 660, 0}}, {2, {1980, 1980, 1320, 0}}, {3, {1980, 1980, 1980, 0}},
        {4, {3960, 660, 0, 0}},  {5, {3960, 660, 0, 0}},    {6, {3960, 660, 0, 1320}},  {7, {3960, 660, 0, 1320}},
    };
    for (const Row& row : rows) {
        const PanoramaWriter::CropWindow got = PanoramaWriter::cropWindow(row.camera, 3960, 1980);
        EXPECT_EQ(got.width, row.window.width) << row.camera;
        EXPECT_EQ(got.height, row.window.height) << row.camera;
        EXPECT_EQ(got.x, row.window.x) << row.camera;
        EXPECT_EQ(got.y, row.window.y) << row.camera;
    }
    // Unsigned divisions and truncation of the odd sizes.
    const PanoramaWriter::CropWindow odd = PanoramaWriter::cropWindow(6, 101, 50);
    // Of 101 x 50, a third of the height is 50 / 3 = 16. The offset is 2 * 50 / 3 = 33, divided
    // last; twice the truncated third would give 32. For camera 1, 101 / 6 = 16 is the offset and
    // 101 / 2 = 50 the width.
    EXPECT_EQ(odd.width, 101u);
    EXPECT_EQ(odd.height, 16u);
    EXPECT_EQ(odd.y, 33);
    EXPECT_EQ(PanoramaWriter::cropWindow(1, 101, 50).x, 16);
    EXPECT_EQ(PanoramaWriter::cropWindow(1, 101, 50).width, 50u);
}

// Which files each frame type writes, their sizes, and the eye each part of them shows.
TEST_P(PanoramaWriterFrameTypes, WritesTheFilesOfTheFrameType)
{
    const FrameTypeRow row = GetParam();
    parameters.frametype = row.frameType;
    const float leftPixel[4] = {0.125f, 0.25f, 0.5f, 1.0f};
    const float rightPixel[4] = {0.75f, 0.625f, 0.375f, 1.0f};
    const std::vector<float> leftPixels = uniform(W, H, leftPixel);
    const std::vector<float> rightPixels = uniform(W, H, rightPixel);
    // The eyes as the panorama holds them: half floats (these values are exact in half).
    TestImage left(k, W, H, kFloat, leftPixels.data());
    TestImage right(k, W, H, kFloat, rightPixels.data());
    TestImage leftHalf(k, W, H, kHalf);
    TestImage rightHalf(k, W, H, kHalf);
    const size_t size[2] = {W, H};
    k.convertImage(k.convertImageFormatFLOATtoFLOATKernel, size, left.mem, leftHalf.mem, 0);
    k.convertImage(k.convertImageFormatFLOATtoFLOATKernel, size, right.mem, rightHalf.mem, 0);
    // Counted after the test has made its own images, so that a different number after the save
    // can only come from the writer.
    const int inUse = imagesInUse();

    PanoramaWriter writer(store.get(), &k, &parameters);
    writer.saveToFiles(leftHalf.mem, rightHalf.mem, root, QStringLiteral("12"), QStringLiteral("png"));
    EXPECT_EQ(imagesInUse(), inUse);
    ASSERT_EQ(filesIn(root), row.files);
    // Only the combined frame types are checked for a combined size: type 1 stacks the eyes to 48
    // x 48, type 2 puts them side by side to 96 x 24.
    if (row.frameType == 1 || row.frameType == 2) {
        EXPECT_EQ(writer.combinedWidth, W * row.width);
        EXPECT_EQ(writer.combinedHeight, H * row.height);
    }
    for (const QString& name : row.files) {
        SCOPED_TRACE(name.toStdString());
        const DecodedStill still = decodeStill(root + name);
        ASSERT_TRUE(still.error.empty()) << still.error;
        ASSERT_EQ(still.width, static_cast<int>(W) * row.width);
        ASSERT_EQ(still.height, static_cast<int>(H) * row.height);
        EXPECT_EQ(still.components, 3);
        for (int y = 0; y < still.height; ++y) {
            for (int x = 0; x < still.width; ++x) {
                // Separate files tell the eye by their name. In a stacked frame the right eye
                // starts at row 24, in a side-by-side frame at column 48.
                const bool rightPart = name.startsWith(QLatin1String("righteye")) ||
                                       (row.frameType == 1 && y >= static_cast<int>(H)) ||
                                       (row.frameType == 2 && x >= static_cast<int>(W));
                const float* f = rightPart ? rightPixel : leftPixel;
                // Component 0 of the file is red, which is channel 2 of the GPU pixel. The match
                // is exact because half floats hold these values without rounding.
                ASSERT_EQ(still.at(x, y, 0), ImageWriter::sampleValue(f[2])) << x << "," << y;
                ASSERT_EQ(still.at(x, y, 1), ImageWriter::sampleValue(f[1])) << x << "," << y;
                ASSERT_EQ(still.at(x, y, 2), ImageWriter::sampleValue(f[0])) << x << "," << y;
            }
        }
    }
}

// Sizes are in multiples of one eye, so {1, 2} means 48 x 48. The type 999 stands for an unknown
// value: the save must write nothing and must not throw.
INSTANTIATE_TEST_SUITE_P(
    EveryFrameType, PanoramaWriterFrameTypes,
    testing::Values(FrameTypeRow{0, {QStringLiteral("lefteye12.png"), QStringLiteral("righteye12.png")}, 1, 1},
                    FrameTypeRow{1, {QStringLiteral("frame12.png")}, 1, 2},
                    FrameTypeRow{2, {QStringLiteral("frame12.png")}, 2, 1},
                    FrameTypeRow{3, {QStringLiteral("lefteye12.png")}, 1, 1},
                    FrameTypeRow{4, {QStringLiteral("righteye12.png")}, 1, 1}, FrameTypeRow{999, {}, 1, 1}));

// The directory is a plain prefix: missing folders are made with their parents, and a
// directory without a trailing separator runs into the file name.
TEST_F(PanoramaWriterFixture, DirectoryIsAPrefixAndIsCreatedWithItsParents)
{
    const float pixel[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const std::vector<float> pixels = uniform(W, H, pixel);
    TestImage eye(k, W, H, kFloat, pixels.data());
    PanoramaWriter writer(store.get(), &k, &parameters);
    // The capture has to exist before the save, since the message about the new folder is logged
    // during it.
    MessageCapture capture;
    writer.saveToFiles(eye.mem, eye.mem, root + QStringLiteral("a/b/c/"), QStringLiteral("3"), QStringLiteral("tiff"));
    EXPECT_EQ(filesIn(root + QStringLiteral("a/b/c")),
              (QStringList{QStringLiteral("lefteye3.tiff"), QStringLiteral("righteye3.tiff")}));
    EXPECT_TRUE(capture.contains(QStringLiteral("Created output dir: ") + root + QStringLiteral("a/b/c/")))
        << capture.lines().join('\n').toStdString();

    // Without the trailing slash the folder "out" is still made but stays empty, and the files
    // land beside it as "outlefteye1.dpx" and "outrighteye1.dpx".
    writer.saveToFiles(eye.mem, eye.mem, root + QStringLiteral("out"), QStringLiteral("1"), QStringLiteral("dpx"));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("outlefteye1.dpx")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("outrighteye1.dpx")));
    EXPECT_TRUE(QDir(root + QStringLiteral("out")).exists());
    EXPECT_TRUE(filesIn(root + QStringLiteral("out")).isEmpty());
    const DecodedStill still = decodeStill(root + QStringLiteral("outlefteye1.dpx"));
    ASSERT_TRUE(still.error.empty()) << still.error;
    EXPECT_EQ(still.codec, AV_CODEC_ID_DPX);
    EXPECT_EQ(still.depth, 10);
    // Half of the largest 10-bit value is 1023 / 2 = 511.5, so the tolerance of 1 accepts rounding
    // to 511 or to 512.
    EXPECT_NEAR(still.at(3, 4, 1), 511.5, 1.0);
}

TEST_F(PanoramaWriterFixture, UnknownExtensionsRaiseCodeSixAndGiveTheImagesBack)
{
    const float pixel[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const std::vector<float> pixels = uniform(W, H, pixel);
    TestImage eye(k, W, H, kFloat, pixels.data());
    const std::vector<cl_mem> cameras = cameraImages();
    const int inUse = imagesInUse();
    PanoramaWriter writer(store.get(), &k, &parameters);
    // Extensions are matched exactly: "tiff" and "png" are known, but neither the short "tif" nor
    // the upper-case "PNG" is.
    for (const char* ext : {"tif", "PNG"}) {
        MessageCapture capture;
        try {
            writer.saveToFiles(eye.mem, eye.mem, root, QStringLiteral("1"), QString::fromLatin1(ext));
            ADD_FAILURE() << ext;
        } catch (const StitcherException& e) {
            EXPECT_EQ(e.code, 6) << ext;
        }
        EXPECT_TRUE(capture.contains("\"Unknown file type\"")) << ext;
        try {
            writer.saveConvertedToFiles(root, QStringLiteral("1"), QString::fromLatin1(ext), cameras.data(), 8, true,
                                        0);
            ADD_FAILURE() << ext;
        } catch (const StitcherException& e) {
            EXPECT_EQ(e.code, 6) << ext;
        }
        // Both saves have thrown by now, so this shows that the images taken on the way are given
        // back on the error path too.
        EXPECT_EQ(imagesInUse(), inUse) << ext;
    }
    EXPECT_TRUE(filesIn(root).isEmpty());
}

// Cameras 0 to 3 always, the others below the camera count; each file the camera's full
// spherical image, or with crop only its window of it and zeros elsewhere.
TEST_F(PanoramaWriterFixture, ConvertedCamerasKeepTheirWindowsWhenCropped)
{
    const std::vector<cl_mem> cameras = cameraImages();
    PanoramaWriter writer(store.get(), &k, &parameters);
    const int inUse = imagesInUse();
    writer.saveConvertedToFiles(root + QStringLiteral("full/"), QStringLiteral("9"), QStringLiteral("png"),
                                cameras.data(), 8, false, 0);
    writer.saveConvertedToFiles(root + QStringLiteral("crop/"), QStringLiteral("9"), QStringLiteral("png"),
                                cameras.data(), 8, true, 0);
    EXPECT_EQ(imagesInUse(), inUse);
    QStringList all;
    // File names count cameras from 1. With a single digit the name order of the listing is also
    // the camera order, so all[c] below is the file of camera c.
    for (int c = 1; c <= 8; ++c) {
        all << QStringLiteral("cam%1_spherical_9.png").arg(c);
    }
    ASSERT_EQ(filesIn(root + QStringLiteral("full")), all);
    ASSERT_EQ(filesIn(root + QStringLiteral("crop")), all);

    TestImage reference(k, W, H, kFloat);
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        const DecodedStill full = decodeStill(root + QStringLiteral("full/") + all[c]);
        const DecodedStill cropped = decodeStill(root + QStringLiteral("crop/") + all[c]);
        ASSERT_TRUE(full.error.empty() && cropped.error.empty());
        ASSERT_EQ(full.components, 4);
        ASSERT_EQ(cropped.width, static_cast<int>(W));
        ASSERT_EQ(cropped.height, static_cast<int>(H));
        // The uncropped file is the camera's conversion, to the precision of the half image.
        const size_t size[2] = {W, H};
        // One reference image serves all eight cameras, so it is cleared first; otherwise pixels
        // of the camera before could remain in it.
        k.clearImage(size, reference.mem, 0.0f, 0, 0, 0);
        writer.convertToSpherical(c, static_cast<int>(W), static_cast<int>(H), cameras[c], reference.mem, 0);
        const std::vector<float> expected = reference.read<float>();
        // In this 48 x 24 panorama camera 1 keeps columns 8 to 31 at full height, and camera 6
        // keeps rows 16 to 23 at full width.
        const PanoramaWriter::CropWindow window = PanoramaWriter::cropWindow(c, W, H);
        int seenInWindow = 0;
        for (int y = 0; y < static_cast<int>(H); ++y) {
            for (int x = 0; x < static_cast<int>(W); ++x) {
                const float* f = &expected[(static_cast<size_t>(y) * W + x) * 4];
                // Maps file order red, green, blue, alpha to the GPU pixel's blue, green, red,
                // alpha.
                const int channels[4] = {2, 1, 0, 3};
                const bool inside = x >= window.x && x < window.x + static_cast<int>(window.width) && y >= window.y &&
                                    y < window.y + static_cast<int>(window.height);
                for (int s = 0; s < 4; ++s) {
                    // The reference is a full float image while the file went through a half image
                    // with 11 significant bits, hence the tolerance.
                    ASSERT_NEAR(full.at(x, y, s), ImageWriter::sampleValue(f[channels[s]]), 40) << x << "," << y;
                    // Cropped and full file must agree exactly inside the window, and outside it
                    // all four channels, alpha included, must be zero.
                    ASSERT_EQ(cropped.at(x, y, s), inside ? full.at(x, y, s) : 0) << x << "," << y << " " << s;
                }
                seenInWindow += inside && full.at(x, y, 3) > 0 ? 1 : 0;
            }
        }
        // Without this count of visible pixels the comparison above would also pass for a camera
        // whose images are entirely empty.
        EXPECT_GT(seenInWindow, 0) << "the camera shows nothing in its window";
    }
}

TEST_F(PanoramaWriterFixture, CameraCountLimitsTheCamerasFromFourOn)
{
    const std::vector<cl_mem> cameras = cameraImages();
    PanoramaWriter writer(store.get(), &k, &parameters);
    // Counts below four still give four files: {2, 4} and {0, 4}. From four on, the number of
    // files follows the count.
    const struct
    {
        int count;
        int files;
    } rows[] = {{6, 6}, {4, 4}, {2, 4}, {0, 4}, {8, 8}};
    for (const auto& row : rows) {
        // A folder for each count keeps the files of one row out of the listing of the next.
        const QString sub = root + QString::number(row.count) + QLatin1Char('/');
        writer.saveConvertedToFiles(sub, QStringLiteral("1"), QStringLiteral("tiff"), cameras.data(), row.count, true,
                                    1);
        QStringList expected;
        for (int c = 1; c <= row.files; ++c) {
            expected << QStringLiteral("cam%1_spherical_1.tiff").arg(c);
        }
        EXPECT_EQ(filesIn(sub), expected) << row.count;
    }
}

TEST_F(PanoramaWriterFixture, ImageSetsAreNamedByIndex)
{
    const float a[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    const float b[4] = {0.9f, 0.8f, 0.7f, 1.0f};
    const size_t w = 10;
    const size_t h = 6;
    TestImage first(k, w, h, kFloat, uniform(w, h, a).data());
    TestImage second(k, w, h, kFloat, uniform(w, h, b).data());
    PanoramaWriter writer(store.get(), &k, &parameters);
    // Sizes are passed explicitly here because these images are not of panorama size. The position
    // in the list, counted from 1, becomes the camera number in the file name.
    writer.saveImagesToFiles(root, QStringLiteral("5"), QStringLiteral("tiff"), static_cast<int>(w),
                             static_cast<int>(h), {first.mem, second.mem});
    ASSERT_EQ(filesIn(root), (QStringList{QStringLiteral("cam1_5.tiff"), QStringLiteral("cam2_5.tiff")}));
    const DecodedStill one = decodeStill(root + QStringLiteral("cam1_5.tiff"));
    const DecodedStill two = decodeStill(root + QStringLiteral("cam2_5.tiff"));
    ASSERT_TRUE(one.error.empty() && two.error.empty());
    EXPECT_EQ(one.codec, AV_CODEC_ID_TIFF);
    EXPECT_EQ(one.width, static_cast<int>(w));
    // Checks the last pixel of the first image and the first pixel of the second. Red comes from
    // channel 2 (0.3) and blue from channel 0 (0.9).
    EXPECT_EQ(one.at(9, 5, 0), ImageWriter::sampleValue(0.3f));
    EXPECT_EQ(two.at(0, 0, 2), ImageWriter::sampleValue(0.9f));
}

// The 8-bit files go through QImage: channel 0 of the GPU pixel is blue.
TEST_F(PanoramaWriterFixture, EightBitFilesShowChannelZeroAsBlue)
{
    const float pixel[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    const size_t w = 9;
    const size_t h = 4;
    TestImage floats(k, w, h, kFloat, uniform(w, h, pixel).data());
    std::vector<uint8_t> bytes(w * h * 4);
    for (size_t i = 0; i < w * h; ++i) {
        const uint8_t p[4] = {10, 20, 30, 40};
        std::copy(p, p + 4, &bytes[i * 4]);
    }
    TestImage uints(k, w, h, kUint8, bytes.data());
    const int inUse = imagesInUse();
    PanoramaWriter writer(store.get(), &k, &parameters);
    writer.saveFloatImage8bit(root + QStringLiteral("float.png"), floats.mem, w, h);
    writer.saveUintImage(root + QStringLiteral("uint.png"), uints.mem, w, h);
    EXPECT_EQ(imagesInUse(), inUse);

    const QImage fromFloats(root + QStringLiteral("float.png"));
    ASSERT_FALSE(fromFloats.isNull());
    EXPECT_EQ(fromFloats.size(), QSize(9, 4));
    EXPECT_FALSE(fromFloats.hasAlphaChannel());
    // The last pixel of the last row also shows whether the rows were placed correctly for a width
    // of nine.
    const QColor converted = fromFloats.pixelColor(8, 3);
    // Floats are scaled by 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153.
    EXPECT_EQ(converted.blue(), 51);
    EXPECT_EQ(converted.green(), 102);
    EXPECT_EQ(converted.red(), 153);
    const QImage fromBytes(root + QStringLiteral("uint.png"));
    ASSERT_FALSE(fromBytes.isNull());
    const QColor copied = fromBytes.pixelColor(0, 0);
    EXPECT_EQ(copied.blue(), 10);
    EXPECT_EQ(copied.green(), 20);
    EXPECT_EQ(copied.red(), 30);
    // The source alpha of 40 is not carried over; the file reads back as opaque.
    EXPECT_EQ(copied.alpha(), 255);
}
