// The tone curves' levels formula, the all-channels curve under the colour ones, the lists in and
// out, a channel outside the four and the painted curves.
#include "SorvantaGammaCurveComponent.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct CurveCase
{
    const char* name;
    QList<double> gammaWhiteBlack; // for all channels
    double x;
    double expected;
};

class GammaCurve : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P(GammaCurve, FollowsTheLevelsFormula)
{
    SorvantaGammaCurveComponent curve;
    curve.setRGBGammaWhiteBlack(GetParam().gammaWhiteBlack);
    EXPECT_NEAR(curve.curveValue(SorvantaGammaCurveComponent::RGB, GetParam().x), GetParam().expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, GammaCurve,
    ::testing::Values(CurveCase{"identity", {0, 0, 0}, 0.3, 0.3}, CurveCase{"gamma2", {1, 0, 0}, 0.25, 0.5},
                      CurveCase{"whiteRaised", {0, 0.25, 0}, 0.5, 0.4}, CurveCase{"blackRaised", {0, 0, 0.2}, 0.6, 0.5},
                      CurveCase{"belowBlack", {0, 0, 0.2}, 0.1, 0}, CurveCase{"clippedWhite", {0, -0.5, 0}, 0.75, 1},
                      // No span between black and white: a step at black, never a division by zero.
                      CurveCase{"noSpan", {0, -0.5, 0.5}, 0.6, 1}, CurveCase{"zeroGamma", {-1, 0, 0}, 0.5, 0}),
    [](const ::testing::TestParamInfo<CurveCase>& info) { return std::string(info.param.name); });

TEST(GammaCurveChannels, ColourCurveFollowsTheAllChannelsCurve)
{
    SorvantaGammaCurveComponent curve;
    curve.setGamma({2, 1, 1});
    EXPECT_NEAR(curve.curveValue(SorvantaGammaCurveComponent::Red, 0.25), 0.5, 1e-12);
    curve.setRGBGammaWhiteBlack({1, 0, 0});
    // sqrt(sqrt(x)) for red, sqrt(x) for green.
    EXPECT_NEAR(curve.curveValue(SorvantaGammaCurveComponent::Red, 0.0625), 0.5, 1e-12);
    EXPECT_NEAR(curve.curveValue(SorvantaGammaCurveComponent::Green, 0.0625), 0.25, 1e-12);
}

TEST(GammaCurveChannels, ListsKeepTheAllChannelsEntryAndAShortGwbChangesNothing)
{
    SorvantaGammaCurveComponent curve;
    curve.setWhiteLevel({0.1, 0.2, 0.3});
    curve.setBlackLevel({-0.01});
    curve.setRGBGammaWhiteBlack({0.5, 0.4});
    EXPECT_EQ(curve.whiteLevelsList(), (QList<double>{0, 0.1, 0.2, 0.3}));
    EXPECT_EQ(curve.blackLevelsList(), (QList<double>{0, -0.01, 0, 0}));
    EXPECT_EQ(curve.gammaList(), (QList<double>{0, 1, 1, 1}));
    curve.setRGBGammaWhiteBlack({0.5, 0.4, -0.1});
    EXPECT_EQ(curve.gammaList(), (QList<double>{0.5, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(curve.whiteLevel(), 0.4);
    EXPECT_DOUBLE_EQ(curve.blackLevel(), -0.1);
}

TEST(GammaCurveChannels, ChannelOutsideTheFourKeepsTheSelection)
{
    SorvantaGammaCurveComponent curve;
    curve.setColor(SorvantaGammaCurveComponent::Blue);
    curve.handleGammaChange(-1.5);
    for (int outside : {-1, 4, 255}) {
        curve.setColor(outside);
        EXPECT_EQ(curve.color(), SorvantaGammaCurveComponent::Blue) << outside;
    }
    // The selected gamma reads as its absolute value; the list keeps its sign.
    EXPECT_DOUBLE_EQ(curve.gamma(), 1.5);
    EXPECT_EQ(curve.gammaList(), (QList<double>{0, 1, 1, -1.5}));
    EXPECT_EQ(curve.curveValue(7, 0.5), 0);
}

TEST(GammaCurvePainting, DrawsTheIdentityAlongTheDiagonal)
{
    SorvantaGammaCurveComponent curve;
    curve.setSize(QSizeF(100, 100));
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        curve.paint(&painter);
    }
    // The white all-channels line rises from bottom left to top right over the colour ones; off
    // it, nothing.
    EXPECT_GT(qRed(image.pixel(50, 50)), 150);
    EXPECT_GT(qBlue(image.pixel(50, 50)), 150);
    EXPECT_GT(qGreen(image.pixel(80, 20)), 150);
    EXPECT_EQ(image.pixel(20, 20), qRgb(0, 0, 0));
}

} // namespace
