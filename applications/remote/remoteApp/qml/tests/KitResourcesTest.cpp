// The program's resources as the kit's QML reaches them: every picture at its size and at twice
// the size, every "images/..." name the kit's documents use, the style module's file byte for
// byte, the six fonts and the notice of the components they come from.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QRawFont>
#include <QRegularExpression>
#include <QVector>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

QString doubleSizeName(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

struct PictureCase
{
    const char* path; // below ":/"
    int width;
    int height;
};

// Later components add their pictures here.
const PictureCase kPictures[] = {
    {"images/button-dot-off.png", 6, 6},
    {"images/button-dot-active.png", 6, 6},
    {"images/button-dot-attention.png", 6, 6},
    {"images/button-dot-remote.png", 6, 6},
    {"images/button-overlay-dot.png", 6, 6},
    {"images/circle-bar-background.png", 120, 120},
    {"images/circle-bar-background-small.png", 92, 92},
};

std::string caseName(const char* path)
{
    std::string name = QFileInfo(QString::fromLatin1(path)).completeBaseName().toStdString();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

std::string pictureCaseName(const ::testing::TestParamInfo<PictureCase>& info)
{
    return caseName(info.param.path);
}

class KitPicture : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P(KitPicture, HasItsSizeAndTwiceItsSizeUnderTheDoubleSizeName)
{
    const QString path = QStringLiteral(":/") + QString::fromLatin1(GetParam().path);
    const QImage single(path);
    const QImage twice(doubleSizeName(path));
    ASSERT_FALSE(single.isNull()) << GetParam().path;
    ASSERT_FALSE(twice.isNull()) << GetParam().path;
    EXPECT_EQ(single.size(), QSize(GetParam().width, GetParam().height));
    EXPECT_EQ(twice.size(), QSize(2 * GetParam().width, 2 * GetParam().height));
}

INSTANTIATE_TEST_SUITE_P(Pictures, KitPicture, ::testing::ValuesIn(kPictures), pictureCaseName);

// The text button's pills, the slider's rail, handles and marks, the group header's arrows.
const PictureCase kControlPictures[] = {
    {"images/button.png", 74, 34},
    {"images/button-active.png", 74, 34},
    {"images/button-attention.png", 74, 34},
    {"images/button-remote.png", 74, 34},
    {"images/button-normal.png", 74, 34},
    {"images/button-overlay.png", 74, 34},
    {"images/button-overlay-active.png", 74, 34},
    {"images/button-overlay-attention.png", 74, 34},
    {"images/button-overlay-remote.png", 74, 34},
    {"images/slider-rail-12.png", 22, 12},
    {"images/slider-overlay-rail-12.png", 22, 12},
    {"images/slider-handle.png", 44, 44},
    {"images/slider-remote-handle.png", 44, 44},
    {"images/slider-overlay-handle.png", 44, 44},
    {"images/slider-value-current.png", 6, 6},
    {"images/slider-remote-value-current.png", 6, 6},
    {"images/slider-overlay-value-current.png", 6, 6},
    {"images/slider-value-new.png", 1, 10},
    {"images/slider-remote-value-new.png", 1, 10},
    {"images/slider-overlay-value-new.png", 1, 10},
    {"images/slider-value-old.png", 1, 10},
    {"images/icon-groupheader-closed.png", 16, 16},
    {"images/icon-groupheader-open.png", 16, 16},
    {"images/icon-dialog-close.png", 26, 26},
    {"images/checkbox.png", 20, 20},
    {"images/checkbox-selected.png", 20, 20},
    {"images/icon-preview-on.png", 20, 20},
    {"images/icon-preview-off.png", 20, 20},
    {"images/icon-auto-34.png", 34, 34},
    {"images/icon-auto-34-selected.png", 34, 34},
    {"images/icon-dialog-titlebar-close.png", 30, 30},
    {"images/icon-dialog-titlebar-close-on.png", 30, 30},
    {"images/icon-dialog-success-60.png", 60, 60},
    {"images/icon-dialog-warning-60.png", 60, 60},
    {"images/icon-dialog-warning-16.png", 16, 16},
    {"images/icon-dialog-critical-60.png", 60, 60},
    {"images/icon-dialog-show.png", 10, 10},
    {"images/icon-dialog-hide-on.png", 10, 10},
    {"images/pattern-exclude-dark.png", 6, 6},
    {"images/icon-dropdown-arrow.png", 10, 6},
    {"images/icon-rgb.png", 66, 34},
    {"images/icon-rgb-on.png", 66, 34},
    {"images/icon-red.png", 34, 34},
    {"images/icon-red-on.png", 34, 34},
    {"images/icon-green.png", 34, 34},
    {"images/icon-green-on.png", 34, 34},
    {"images/icon-blue.png", 34, 34},
    {"images/icon-blue-on.png", 34, 34},
    {"images/icon-seams-reset-34.png", 34, 34},
    {"images/icon-seams-reset-34-pressed.png", 34, 34},
    {"images/icon-bracketing-34.png", 34, 34},
    {"images/icon-bracketing-34-selected.png", 34, 34},
    {"images/icon-timelapse-34.png", 34, 34},
    {"images/icon-timelapse-34-selected.png", 34, 34},
};
INSTANTIATE_TEST_SUITE_P(ControlPictures, KitPicture, ::testing::ValuesIn(kControlPictures), pictureCaseName);

// The middle zebra's tile is sampled unsmoothed by the exposure shader, so its grey levels are the
// stripes' exact levels: one light diagonal rising to the top right, at both sizes.
TEST(ZebraTile, HoldsTheStripeLevelsPixelForPixel)
{
    const int single[6][6] = {{0xef, 0x30, 0, 0, 0, 0x9f}, {0x30, 0, 0, 0, 0x9f, 0xef}, {0, 0, 0, 0x9f, 0xef, 0x30},
                              {0, 0, 0x9f, 0xef, 0x30, 0}, {0, 0x9f, 0xef, 0x30, 0, 0}, {0x9f, 0xef, 0x30, 0, 0, 0}};
    const QImage tile =
        QImage(QStringLiteral(":/images/pattern-exclude-zebra.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(tile.size(), QSize(6, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(tile.pixel(x, y), qRgb(single[y][x], single[y][x], single[y][x])) << x << ", " << y;
    const QImage twice =
        QImage(QStringLiteral(":/images/pattern-exclude-zebra@2x.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(twice.size(), QSize(12, 12));
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const int diagonal = (x + y) % 12;
            const int level = diagonal <= 1 ? 0xff : diagonal >= 10 ? 0x9f : 0;
            EXPECT_EQ(twice.pixel(x, y), qRgb(level, level, level)) << x << ", " << y;
        }
    }
}

// The dialogs' form controls; the radio rings' double-size pictures are 30 pixels, not 32.
struct SizedPictureCase
{
    const char* path; // below ":/"
    QSize single;
    QSize twice;
};
const SizedPictureCase kDialogPictures[] = {
    {"images/icon-dialog-checkbox-on.png", {14, 14}, {28, 28}},
    {"images/icon-dialog-radiobutton.png", {16, 16}, {30, 30}},
    {"images/icon-dialog-radiobutton-on.png", {16, 16}, {30, 30}},
    {"images/icon-dialog-dropdown.png", {20, 20}, {40, 40}},
    {"images/icon-dialog-remove.png", {18, 18}, {36, 36}},
};
class DialogPicture : public ::testing::TestWithParam<SizedPictureCase>
{
};
TEST_P(DialogPicture, HasItsSizeAndItsDoubleSize)
{
    const QString path = QStringLiteral(":/") + QString::fromLatin1(GetParam().path);
    const QImage single(path);
    const QImage twice(doubleSizeName(path));
    ASSERT_FALSE(single.isNull()) << GetParam().path;
    ASSERT_FALSE(twice.isNull()) << GetParam().path;
    EXPECT_EQ(single.size(), GetParam().single);
    EXPECT_EQ(twice.size(), GetParam().twice);
    // Drawn, not blank: the middle row holds a nearly opaque pixel.
    bool drawn = false;
    for (int x = 0; x < single.width(); ++x)
        drawn = drawn || qAlpha(single.pixel(x, single.height() / 2)) > 200;
    EXPECT_TRUE(drawn) << GetParam().path;
}
INSTANTIATE_TEST_SUITE_P(DialogPictures, DialogPicture, ::testing::ValuesIn(kDialogPictures),
                         [](const ::testing::TestParamInfo<SizedPictureCase>& info) {
                             return caseName(info.param.path);
                         });

// The older kit's pictures, probed where their looks are told apart: a point and the colour it must
// show, unpremultiplied, at both sizes (the point scaled with the picture).
struct Probe
{
    int x;
    int y;
    QRgb colour; // its alpha 0 for a transparent point, whose colour is not looked at
};
struct RyPictureCase
{
    const char* path; // below ":/"
    QSize single;
    QSize twice;
    std::vector<Probe> probes;
};

constexpr QRgb kGreen = 0xff94d82a;
constexpr QRgb kDarkGrey = 0xff414141;
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kClear = 0;
constexpr QRgb withAlpha(QRgb colour, int alpha)
{
    return (colour & 0xffffff) | (QRgb(alpha) << 24);
}

const RyPictureCase kRyPictures[] = {
    // A circle line one pixel in from the edge, empty or filled with white at 30 %.
    {"images/icon-placeholder-34.png", {34, 34}, {68, 68}, {{1, 17, kWhite}, {17, 17, kClear}, {0, 17, kClear}}},
    {"images/icon-placeholder-34-selected.png",
     {34, 34},
     {68, 68},
     {{1, 17, kWhite}, {17, 17, withAlpha(kWhite, 77)}, {0, 17, kClear}}},
    // A dark grey pill two pixels in; a white line along the edge.
    {"images/slider-rail.png", {23, 13}, {46, 26}, {{11, 6, kDarkGrey}, {11, 1, kClear}, {1, 6, kClear}}},
    {"images/slider-overlay-rail.png", {23, 13}, {46, 26}, {{11, 0, kWhite}, {11, 12, kWhite}, {11, 6, kClear}}},
    {"images/slider-handle-current.png", {5, 5}, {10, 10}, {{2, 2, kGreen}}},
    {"images/slider-overlay-handle-current.png", {5, 5}, {10, 10}, {{2, 2, kWhite}}},
    // A circle over a faint fill, with the value's line, nine pixels long, at its centre.
    {"images/slider-handle-new.png",
     {43, 43},
     {88, 88},
     {{21, 0, kGreen},
      {21, 21, kGreen},
      {21, 17, kGreen},
      {21, 25, kGreen},
      {21, 16, withAlpha(kGreen, 26)},
      {21, 26, withAlpha(kGreen, 26)},
      {10, 21, withAlpha(kGreen, 26)},
      {0, 0, kClear}}},
    {"images/slider-overlay-handle-new.png",
     {43, 43},
     {88, 88},
     {{21, 0, kWhite}, {21, 21, kWhite}, {21, 14, withAlpha(kWhite, 77)}, {10, 21, withAlpha(kWhite, 77)}}},
};

class RyPicture : public ::testing::TestWithParam<RyPictureCase>
{
};

TEST_P(RyPicture, HasItsSizesAndItsLookAtBoth)
{
    const RyPictureCase& picture = GetParam();
    const QString path = QStringLiteral(":/") + QString::fromLatin1(picture.path);
    for (const QString& file : {path, doubleSizeName(path)}) {
        const QImage image = QImage(file).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << qPrintable(file);
        const bool twice = file != path;
        ASSERT_EQ(image.size(), twice ? picture.twice : picture.single) << qPrintable(file);
        const qreal sx = qreal(image.width()) / picture.single.width();
        const qreal sy = qreal(image.height()) / picture.single.height();
        for (const Probe& probe : picture.probes) {
            // The pixel under the middle of the 1x pixel.
            const int x = int((probe.x + 0.5) * sx);
            const int y = int((probe.y + 0.5) * sy);
            const QRgb seen = image.pixel(x, y);
            const auto where = [&] {
                return file.toStdString() + " at " + std::to_string(x) + ", " + std::to_string(y);
            };
            if (qAlpha(probe.colour) == 0) {
                EXPECT_LE(qAlpha(seen), 8) << where();
                continue;
            }
            // A one-pixel line on a curve covers its pixel by two thirds at least.
            if (qAlpha(probe.colour) == 255)
                EXPECT_GE(qAlpha(seen), 170) << where();
            else
                EXPECT_NEAR(qAlpha(seen), qAlpha(probe.colour), 4) << where();
            EXPECT_NEAR(qRed(seen), qRed(probe.colour), 8) << where();
            EXPECT_NEAR(qGreen(seen), qGreen(probe.colour), 8) << where();
            EXPECT_NEAR(qBlue(seen), qBlue(probe.colour), 8) << where();
        }
    }
}
INSTANTIATE_TEST_SUITE_P(RyPictures, RyPicture, ::testing::ValuesIn(kRyPictures),
                         [](const ::testing::TestParamInfo<RyPictureCase>& info) { return caseName(info.param.path); });

// The status dots are lights: round, opaque in the middle, the same colour at both sizes.
TEST(LedDots, AreRoundWithAnOpaqueCentreOfOneColourAtBothSizes)
{
    for (const char* name : {"off", "active", "attention", "remote"}) {
        const QString path = QStringLiteral(":/images/button-dot-%1.png").arg(QLatin1String(name));
        for (const QString& file : {path, doubleSizeName(path)}) {
            const QImage dot = QImage(file).convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(dot.isNull()) << qPrintable(file);
            const int w = dot.width();
            EXPECT_EQ(qAlpha(dot.pixel(w / 2, w / 2)), 255) << qPrintable(file);
            EXPECT_LT(qAlpha(dot.pixel(0, 0)), 100) << qPrintable(file);
            EXPECT_LT(qAlpha(dot.pixel(w - 1, w - 1)), 100) << qPrintable(file);
        }
        const QRgb single = QImage(path).pixel(3, 3);
        const QRgb twice = QImage(doubleSizeName(path)).pixel(6, 6);
        EXPECT_EQ(single, twice) << name;
    }
    const QRgb active = QImage(QStringLiteral(":/images/button-dot-active.png")).pixel(3, 3);
    const QRgb attention = QImage(QStringLiteral(":/images/button-dot-attention.png")).pixel(3, 3);
    const QRgb remote = QImage(QStringLiteral(":/images/button-dot-remote.png")).pixel(3, 3);
    EXPECT_GT(qGreen(active), qRed(active));
    EXPECT_GT(qRed(attention), qGreen(attention));
    EXPECT_GT(qBlue(remote), qRed(remote));
}

struct RingCase
{
    const char* path; // below ":/", the 1x picture
    int scale;        // 1, or 2 for the "@2x" picture
    int inset;        // pixels between the border and the line's outer edge, at 1x
    int thickness;    // the line's thickness, at 1x
    int tick;         // the tick's length from the line's outer edge, at 1x
};

class GaugeRing : public ::testing::TestWithParam<RingCase>
{
};

// How many pixels of the run starting at (x, y) and stepping by (dx, dy) are mostly opaque, after
// skipping the transparent ones before it; skipped is set to the count of those.
int opaqueRun(const QImage& image, int x, int y, int dx, int dy, int* skipped)
{
    *skipped = 0;
    while (image.rect().contains(x, y) && qAlpha(image.pixel(x, y)) < 128) {
        ++*skipped;
        x += dx;
        y += dy;
    }
    int run = 0;
    while (image.rect().contains(x, y) && qAlpha(image.pixel(x, y)) >= 128) {
        ++run;
        x += dx;
        y += dy;
    }
    return run;
}

// The view-control bar's icons: each in a plain and a lit form, 34 pixels and twice that; the plain
// form is grey, the lit one shows the active green, so that a swapped pair shows at once.
TEST(ViewControlIcons, ComeInAGreyAndAGreenFormAtBothSizes)
{
    const std::pair<const char*, const char*> icons[] = {
        {"icon-wifi-preview-off", "icon-wifi-preview-on"},
        {"icon-sdi-preview-off", "icon-sdi-preview-on"},
        {"icon-spirit-level-34", "icon-spirit-level-34-selected"},
        {"icon-rotate-horizontal", "icon-rotate-horizontal-back"},
        {"icon-stillimage-34", "icon-stillimage-34-selected"},
        {"icon-illuminant-34", "icon-illuminant-34-selected"},
        {"icon-clipping-high-34", "icon-clipping-high-34-selected"},
        {"icon-clipping-low-34", "icon-clipping-low-34-selected"},
        {"icon-zebra-34", "icon-zebra-34-selected"},
        {"icon-rectilinear-34", "icon-rectilinear-34-selected"},
        {"icon-fisheye-34", "icon-fisheye-34-selected"},
        {"icon-hmd-off", "icon-hmd-on"},
        {"icon-lefteye-34", "icon-lefteye-34-selected"},
        {"icon-righteye-34", "icon-righteye-34-selected"},
        {"icon-seams-34", "icon-seams-34-selected"},
        {"icon-prev-camera-34", "icon-prev-camera-34-selected"},
        {"icon-next-camera-34", "icon-next-camera-34-selected"},
        {"icon-contract-34", "icon-contract-34-selected"},
        {"icon-expand-34", "icon-expand-34-selected"},
    };
    // Opaque pixels that are green rather than grey, and opaque pixels at all.
    const auto count = [](const QImage& image, int* opaque) {
        int green = 0;
        *opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) < 150)
                    continue;
                ++*opaque;
                if (qGreen(pixel) > qBlue(pixel) + 80)
                    ++green;
            }
        }
        return green;
    };
    for (const auto& icon : icons) {
        for (int form = 0; form < 2; ++form) {
            const QString path = QStringLiteral(":/images/%1.png").arg(QLatin1String(form ? icon.second : icon.first));
            for (const QString& file : {path, doubleSizeName(path)}) {
                const QImage image = QImage(file).convertToFormat(QImage::Format_ARGB32);
                ASSERT_FALSE(image.isNull()) << qPrintable(file);
                EXPECT_EQ(image.size(), file == path ? QSize(34, 34) : QSize(68, 68)) << qPrintable(file);
                int opaque = 0;
                const int green = count(image, &opaque);
                EXPECT_GT(opaque, 0) << qPrintable(file);
                if (form)
                    EXPECT_GT(green, opaque / 2) << qPrintable(file);
                else
                    EXPECT_EQ(green, 0) << qPrintable(file);
            }
        }
    }
}

// The spirit level's dot is opaque green or purple at its centre, and its ring is grey around an
// empty middle, where the dot shows through.
TEST(SpiritLevel, DotsAreGreenOrPurpleAndTheRingIsHollowAtBothSizes)
{
    const std::pair<const char*, QRgb> dots[] = {
        {"images/circle-spirit-level-green-34.png", qRgb(0x94, 0xd8, 0x2a)},
        {"images/circle-spirit-level-purple-34.png", qRgb(0xa0, 0x3c, 0xd2)},
    };
    for (const auto& dot : dots) {
        const QString path = QStringLiteral(":/") + QLatin1String(dot.first);
        for (const QString& file : {path, doubleSizeName(path)}) {
            const QImage image = QImage(file).convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(image.isNull()) << qPrintable(file);
            const int side = file == path ? 12 : 24;
            EXPECT_EQ(image.size(), QSize(side, side)) << qPrintable(file);
            EXPECT_EQ(image.pixel(side / 2, side / 2), dot.second) << qPrintable(file);
            EXPECT_LT(qAlpha(image.pixel(0, 0)), 100) << qPrintable(file);
        }
    }
    const QString ring = QStringLiteral(":/images/circle-spirit-level-grey-34.png");
    for (const QString& file : {ring, doubleSizeName(ring)}) {
        const QImage image = QImage(file).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << qPrintable(file);
        const int side = file == ring ? 34 : 68;
        EXPECT_EQ(image.size(), QSize(side, side)) << qPrintable(file);
        EXPECT_EQ(qAlpha(image.pixel(side / 2, side / 2)), 0) << qPrintable(file);
        int skipped = 0;
        EXPECT_GT(opaqueRun(image, 0, side / 2, 1, 0, &skipped), 0) << qPrintable(file);
        const QRgb line = image.pixel(skipped, side / 2);
        EXPECT_EQ(qRed(line), qGreen(line)) << qPrintable(file);
    }
}

// The gauges rotate copies of the ring about its centre to mark their levels and their shaders
// take its centre as the picture's: the circle must be centred, and the tick must stand on the
// vertical centre line at 12 o'clock and nowhere else.
TEST_P(GaugeRing, IsACentredWhiteLineWithOneInwardTickAt12)
{
    const RingCase& ring = GetParam();
    QString path = QStringLiteral(":/") + QString::fromLatin1(ring.path);
    if (ring.scale == 2)
        path = doubleSizeName(path);
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull()) << qPrintable(path);
    const int s = ring.scale, w = image.width(), h = image.height(), mid = w / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            ASSERT_LE(std::abs(qAlpha(image.pixel(x, y)) - qAlpha(image.pixel(w - 1 - x, y))), 2)
                << "not mirrored about the centre line at " << x << ", " << y;
    int skipped = 0;
    // At 9, 3 and 6 o'clock: the line, inset from the border.
    for (const auto& from : {std::array<int, 4>{0, h / 2, 1, 0}, std::array<int, 4>{w - 1, h / 2, -1, 0},
                             std::array<int, 4>{mid, h - 1, 0, -1}}) {
        const int run = opaqueRun(image, from[0], from[1], from[2], from[3], &skipped);
        EXPECT_EQ(skipped, ring.inset * s) << from[0] << ", " << from[1];
        EXPECT_NEAR(run, ring.thickness * s, 1) << from[0] << ", " << from[1];
    }
    // At 12 o'clock the line and the tick make one run inwards.
    for (int x : {mid - 1, mid}) {
        const int run = opaqueRun(image, x, 0, 0, 1, &skipped);
        EXPECT_EQ(skipped, ring.inset * s);
        EXPECT_NEAR(run, ring.tick * s, 1) << "the tick at column " << x;
    }
    EXPECT_EQ(qAlpha(image.pixel(mid + s + 1, (ring.inset + ring.thickness + 2) * s)), 0) << "the tick is narrow";
    EXPECT_EQ(qAlpha(image.pixel(mid, h / 2)), 0);
    const QRgb line = image.pixel(ring.inset * s, h / 2);
    EXPECT_EQ(qRed(line), 255);
    EXPECT_EQ(qGreen(line), 255);
    EXPECT_EQ(qBlue(line), 255);
}

INSTANTIATE_TEST_SUITE_P(Rings, GaugeRing,
                         ::testing::Values(RingCase{"images/circle-bar-background.png", 1, 0, 3, 8},
                                           RingCase{"images/circle-bar-background.png", 2, 0, 3, 8},
                                           RingCase{"images/circle-bar-background-small.png", 1, 2, 2, 9},
                                           RingCase{"images/circle-bar-background-small.png", 2, 2, 2, 9}),
                         [](const ::testing::TestParamInfo<RingCase>& info) {
                             return caseName(info.param.path) + "_x" + std::to_string(info.param.scale);
                         });

// The system notices' warning signs and the excluded area's hatching tile.
const PictureCase kNoticePictures[] = {
    {"images/icon-notification-warning-16.png", 16, 16},
    {"images/icon-notification-warning.png", 70, 70},
    {"images/pattern-exclude.png", 6, 6},
};
INSTANTIATE_TEST_SUITE_P(NoticePictures, KitPicture, ::testing::ValuesIn(kNoticePictures), pictureCaseName);

// The side panel's notification card signs.
const PictureCase kCardPictures[] = {
    {"images/icon-notification-success.png", 70, 70},
    {"images/icon-notification-attempting.png", 70, 70},
    {"images/icon-notification-remote.png", 70, 70},
};
INSTANTIATE_TEST_SUITE_P(CardPictures, KitPicture, ::testing::ValuesIn(kCardPictures), pictureCaseName);

// The side panel's status groups: the power group's battery signs, the storage group's menu button.
const PictureCase kStatusGroupPictures[] = {
    {"images/icon-power-battery-good.png", 22, 22},
    {"images/icon-power-battery-low.png", 22, 22},
    {"images/icon-power-battery-attention.png", 22, 22},
    {"images/icon-list-menu.png", 34, 34},
};
INSTANTIATE_TEST_SUITE_P(StatusGroupPictures, KitPicture, ::testing::ValuesIn(kStatusGroupPictures), pictureCaseName);

// A sign in outline: every visible pixel is the attention red, the picture's corners stay clear,
// and the middle column crosses the apex, the exclamation mark and the base as separate strokes.
TEST(WarningSigns, AreRedOutlinesWithAnExclamationMarkAtBothSizes)
{
    for (const char* name : {"icon-notification-warning-16", "icon-notification-warning"}) {
        const QString path = QStringLiteral(":/images/%1.png").arg(QLatin1String(name));
        for (const QString& file : {path, doubleSizeName(path)}) {
            const QImage sign = QImage(file).convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(sign.isNull()) << qPrintable(file);
            const int w = sign.width(), h = sign.height();
            int opaque = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const QRgb pixel = sign.pixel(x, y);
                    if (qAlpha(pixel) < 128)
                        continue;
                    ++opaque;
                    ASSERT_NEAR(qRed(pixel), 0xed, 3) << qPrintable(file) << " at " << x << ", " << y;
                    ASSERT_NEAR(qGreen(pixel), 0x1f, 3) << qPrintable(file) << " at " << x << ", " << y;
                    ASSERT_NEAR(qBlue(pixel), 0x24, 3) << qPrintable(file) << " at " << x << ", " << y;
                }
            EXPECT_LT(opaque, w * h / 3) << qPrintable(file) << ": an outline, not a filled sign";
            EXPECT_EQ(qAlpha(sign.pixel(0, 0)), 0) << qPrintable(file);
            EXPECT_EQ(qAlpha(sign.pixel(w - 1, 0)), 0) << qPrintable(file);
            int strokes = 0;
            int skipped = 0;
            for (int y = 0; y < h;) {
                const int run = opaqueRun(sign, w / 2, y, 0, 1, &skipped);
                y += skipped + run;
                strokes += run > 0 ? 1 : 0;
            }
            EXPECT_GE(strokes, 3) << qPrintable(file);
        }
    }
}

// The tile's line and the corners of its neighbours' lines lie on x + y = 0, 6 and 12 in tile
// units: pixels on them are white and lit, pixels two units away are clear, so tiles join into
// unbroken diagonals.
TEST(ExcludePattern, IsOneWhiteDiagonalThatJoinsItsNeighboursAtBothSizes)
{
    const QString path = QStringLiteral(":/images/pattern-exclude.png");
    for (const int scale : {1, 2}) {
        const QImage tile = QImage(scale == 1 ? path : doubleSizeName(path)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(tile.size(), QSize(6 * scale, 6 * scale));
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x) {
                const qreal sum = (x + y + 1.0) / scale;
                const qreal distance =
                    std::min({std::abs(sum), std::abs(sum - 6), std::abs(sum - 12)}) / std::sqrt(2.0);
                const QRgb pixel = tile.pixel(x, y);
                if (distance < 0.3) {
                    EXPECT_GT(qAlpha(pixel), 150) << "x" << scale << " at " << x << ", " << y;
                    EXPECT_EQ(qRed(pixel), 255) << "x" << scale << " at " << x << ", " << y;
                    EXPECT_EQ(qBlue(pixel), 255) << "x" << scale << " at " << x << ", " << y;
                } else if (distance > 1.2) {
                    EXPECT_EQ(qAlpha(pixel), 0) << "x" << scale << " at " << x << ", " << y;
                }
            }
    }
}

struct KitDocument
{
    QString relative; // below the QML source folder
    QString text;
};

// The kit's own documents (not its tests' or benchmarks') with the given name patterns, read whole.
std::vector<KitDocument> kitDocuments(const QStringList& patterns)
{
    std::vector<KitDocument> found;
    QDirIterator documents(QStringLiteral(IXA_QML_SOURCE_DIR), patterns, QDir::Files, QDirIterator::Subdirectories);
    while (documents.hasNext()) {
        const QString file = documents.next();
        const QString relative = file.mid(int(qstrlen(IXA_QML_SOURCE_DIR)) + 1);
        if (relative.startsWith(QLatin1String("tests/")) || relative.startsWith(QLatin1String("bench/")))
            continue;
        QFile source(file);
        EXPECT_TRUE(source.open(QIODevice::ReadOnly)) << qPrintable(file);
        found.push_back({relative, QString::fromUtf8(source.readAll())});
    }
    return found;
}

// Every picture a document of the kit names must be a resource: Qt Quick shows a missing one as
// nothing and only warns.
TEST(KitQml, NamesOnlyPicturesThatAreResources)
{
    const QRegularExpression picture(QStringLiteral("\"(images/[^\"]+)\""));
    int named = 0;
    for (const KitDocument& document : kitDocuments({QStringLiteral("*.qml")})) {
        for (auto match = picture.globalMatch(document.text); match.hasNext();) {
            const QString name = match.next().captured(1);
            ++named;
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/") + name))
                << qPrintable(document.relative) << " names " << qPrintable(name);
        }
    }
    EXPECT_GE(named, 5) << "the scan found the LED's pictures";
}

// Every character beyond ASCII in the kit's documents (the "ⓘ" of a dialog line, arrows, degree
// signs) must have a face on the machine: Qt draws a character no face holds as an empty box.
TEST(KitQml, WritesOnlyCharactersSomeFaceDraws)
{
    QString characters;
    for (const KitDocument& document : kitDocuments({QStringLiteral("*.qml"), QStringLiteral("*.js")}))
        for (const QChar c : document.text)
            if (c.unicode() > 0x7F && !c.isSpace() && !characters.contains(c))
                characters += c;
    ASSERT_TRUE(characters.contains(QChar(0x24D8))) << "the scan found the dialog line's sign";
    QVector<QRawFont> faces;
    for (const QString& family : QFontDatabase().families())
        faces.append(QRawFont::fromFont(QFont(family)));
    for (const QChar c : characters) {
        const bool drawn =
            std::any_of(faces.begin(), faces.end(), [c](const QRawFont& face) { return face.supportsCharacter(c); });
        EXPECT_TRUE(drawn) << "no face draws U+" << QString::number(c.unicode(), 16).toUpper().toStdString();
    }
}

TEST(StyleModule, DefinitionIsTwoLinesEndingInCrLfInTheSourcesAndTheResources)
{
    const QByteArray expected = "singleton Style Style.qml\r\nsingleton SorvantaFonts SorvantaFonts.qml\r\n";
    QFile resource(QStringLiteral(":/SorvantaStyles/qmldir"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_EQ(resource.readAll(), expected);
    QFile source(QStringLiteral(IXA_QML_SOURCE_DIR "/SorvantaStyles/qmldir"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(source.readAll(), expected);
}

struct FontCase
{
    const char* file;
    const char* style; // the face of DejaVu Sans the file must hold
};

class KitFont : public ::testing::TestWithParam<FontCase>
{
};

TEST_P(KitFont, LoadsAsAFamilyWithItsFace)
{
    const QString path = QStringLiteral(":/fonts/") + QString::fromLatin1(GetParam().file);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    const QByteArray data = file.readAll();
    const int id = QFontDatabase::addApplicationFontFromData(data);
    ASSERT_GE(id, 0);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(families.first(), QStringLiteral("DejaVu Sans"));
    QFontDatabase::removeApplicationFont(id);

    const QRawFont raw(data, 12);
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.styleName(), QString::fromLatin1(GetParam().style));
}

INSTANTIATE_TEST_SUITE_P(Fonts, KitFont,
                         ::testing::Values(FontCase{"QuelmPureTextRegular.ttf", "Book"},
                                           FontCase{"QuelmPureTextLight.ttf", "ExtraLight"},
                                           FontCase{"QuelmPureTextBold.ttf", "Bold"},
                                           FontCase{"QuelmPureHeadlineUltralight.ttf", "ExtraLight"},
                                           FontCase{"QuelmPureHeadlineLight.ttf", "ExtraLight"},
                                           FontCase{"QuelmPureHeadlineBold.ttf", "Bold"}),
                         [](const ::testing::TestParamInfo<FontCase>& info) { return caseName(info.param.file); });

TEST(LegalNotice, NamesThePackagesOfTheFontsAndTheQmlControls)
{
    QFile notice(QStringLiteral(":/legal_notice.txt"));
    ASSERT_TRUE(notice.open(QIODevice::ReadOnly));
    const QByteArray text = notice.readAll();
    for (const char* package : {"fonts-dejavu-core", "fonts-dejavu-extra", "qml-module-qtquick-controls"})
        EXPECT_TRUE(text.contains(QByteArray("\r\n") + package + "\r\n")) << package;
    // The file dialog's module.
    EXPECT_TRUE(text.contains("\r\nqml-module-qtquick-dialogs\r\n"));
    // The fly-in notification's glow.
    EXPECT_TRUE(text.contains("\r\nqml-module-qtgraphicaleffects\r\n"));
    EXPECT_EQ(text.count('\n'), text.count("\r\n"));
}

} // namespace
