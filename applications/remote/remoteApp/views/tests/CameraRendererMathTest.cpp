/*
 * Checks the static functions of CameraRenderer that turn a camera model into a focal length, a
 * sphere mesh, shader text and a model matrix, without drawing anything. The mesh and the shader
 * have to agree: the mesh sorts its quads into opaque and translucent by their angle off the axis,
 * and the shader fades the picture near the same edge. The tests therefore check both against the
 * same aperture of 190 degrees.
 */
#include "CameraRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979;

struct FocalCase
{
    const char* model;
    double expected;
};

class FocalLength : public ::testing::TestWithParam<FocalCase>
{
};

TEST_P(FocalLength, PutsTheImageCircleEdgeAtRadiusHalf)
{
    // The edge lies 90 degrees off the axis and the formulas use half of that: 0.7071 * sin 45, (2
    // / pi) * (pi / 4) and 0.5 * tan 45 all give 0.5. The 0.42 is the value a model without a
    // formula hands back.
    EXPECT_NEAR(CameraRenderer::focalLengthFor(GetParam().model, Pi, 0.42), GetParam().expected, 1e-9);
}

// Aperture 180 degrees: 1 / (2 sin 45), 2 / pi, 1 / (2 tan 45); other models keep their value.
INSTANTIATE_TEST_SUITE_P(Models, FocalLength,
                         ::testing::Values(FocalCase{"equisolid", 0.70710678118}, FocalCase{"equidistant", 2 / Pi},
                                           FocalCase{"stereographic", 0.5}, FocalCase{"fisheye", 0.42},
                                           FocalCase{"spherical", 0.42}, FocalCase{"texture", 0.42}));

// On a grid of n = 128, s is i / n and t is 1 - j / n, so t runs from 1 at the first pole to 0 at
// the other. The axis is -z, and w is twice the angle from it: 0 on the axis, pi at 90 degrees, 2
// pi behind.
struct VertexCase
{
    int i, j;
    float x, y, z, w, s, t;
};

class SphereVertex : public ::testing::TestWithParam<VertexCase>
{
};

TEST_P(SphereVertex, LiesOnTheUnitSphereWithTwiceItsAngleOffTheAxis)
{
    const VertexCase& c = GetParam();
    const CameraRenderer::Vertex v = CameraRenderer::sphereVertex(c.i, c.j, 128);
    EXPECT_NEAR(v.position.x(), c.x, 1e-6);
    EXPECT_NEAR(v.position.y(), c.y, 1e-6);
    EXPECT_NEAR(v.position.z(), c.z, 1e-6);
    EXPECT_NEAR(v.position.w(), c.w, 1e-5);
    EXPECT_NEAR(v.texCoord.x(), c.s, 1e-7);
    EXPECT_NEAR(v.texCoord.y(), c.t, 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Points, SphereVertex,
                         ::testing::Values(VertexCase{0, 0, 0, 1, 0, float(Pi), 0, 1},           // the pole
                                           VertexCase{64, 64, 0, 0, -1, 0, 0.5f, 0.5f},          // on the axis
                                           VertexCase{32, 64, -1, 0, 0, float(Pi), 0.25f, 0.5f}, // 90 off
                                           VertexCase{0, 64, 0, 0, 1, float(2 * Pi), 0, 0.5f},   // behind
                                           VertexCase{128, 128, 0, -1, 0, float(Pi), 1, 0}));

// Angle in radians between a grid point and the axis, from its spherical coordinates.
double offAxis(int i, int j, int n)
{
    const double polar = j * Pi / n, azimuth = i * 2 * Pi / n;
    // The dot product of the grid point with the axis (0, 0, -1) is the cosine of the angle.
    return std::acos(-std::cos(azimuth) * std::sin(polar));
}

TEST(SphereMesh, AFullTurnPanoramaKeepsEveryQuadOpaque)
{
    QVector<CameraRenderer::Vertex> opaque, translucent;
    CameraRenderer::buildSphere(128, 6.28318530718, "spherical", opaque, translucent);
    // Half of a full turn is pi, and no point is farther off the axis, so nothing is dropped; nor
    // does a panorama get an edge band. Each quad gives six vertices.
    EXPECT_EQ(opaque.size(), 128 * 128 * 6);
    EXPECT_TRUE(translucent.isEmpty());
}

TEST(SphereMesh, AFisheyeDropsQuadsBeyondItsHalfApertureAndFadesItsEdgeBand)
{
    const double aperture = 3.316125578789445; // 190 degrees
    const int n = 128;
    QVector<CameraRenderer::Vertex> opaque, translucent;
    CameraRenderer::buildSphere(n, aperture, "equidistant", opaque, translucent);

    int kept = 0, solid = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Sorts the quads independently of the mesh code. Half the aperture is 95 degrees: a
            // quad stays if its nearest corner is within that, and is opaque only if its farthest
            // is within 0.97 of it, 92.15 degrees.
            const double corners[4] = {offAxis(i, j, n), offAxis(i + 1, j, n), offAxis(i, j + 1, n),
                                       offAxis(i + 1, j + 1, n)};
            const double nearest = *std::min_element(corners, corners + 4);
            const double farthest = *std::max_element(corners, corners + 4);
            if (nearest <= aperture / 2) {
                ++kept;
                solid += farthest <= 0.97 * aperture / 2 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(kept, n * n / 2) << "a little more than half the sphere";
    EXPECT_LT(kept, n * n * 6 / 10);
    EXPECT_EQ(opaque.size(), solid * 6);
    EXPECT_EQ(translucent.size(), (kept - solid) * 6);

    // Every vertex carries its angle as a fraction of the aperture; translucent quads reach past 0.97.
    for (int q = 0; q < translucent.size(); q += 6) {
        float far = 0;
        for (int k = 0; k < 6; ++k) {
            // One corner past the limit is enough to make a quad translucent, so the largest of
            // the six counts. Here w is already divided by the aperture, so 1 is the edge.
            far = std::max(far, translucent[q + k].position.w());
        }
        EXPECT_GT(far, 0.97f);
    }
    for (const CameraRenderer::Vertex& v : opaque) {
        // ASSERT ends the test at the first bad vertex instead of reporting thousands.
        ASSERT_LE(v.position.w(), 0.97f);
    }
}

TEST(SphereMesh, TheVerticesOfAQuadAreTwoTrianglesOfItsCorners)
{
    QVector<CameraRenderer::Vertex> opaque, translucent;
    CameraRenderer::buildSphere(2, 6.28318530718, "spherical", opaque, translucent);
    // Two steps each way make 4 quads of 6 vertices. The loop below reads the first six, so a
    // wrong size has to stop the test here.
    ASSERT_EQ(opaque.size(), 24);
    // First quad: A (0, 0), B (1, 0), C (0, 1), then B, C, D (1, 1).
    const QVector2D expected[6] = {{0, 1}, {0.5f, 1}, {0, 0.5f}, {0.5f, 1}, {0, 0.5f}, {0.5f, 0.5f}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(opaque[k].texCoord, expected[k]) << k;
    }
}

TEST(CameraFragmentShader, WritesItsNumbersWithSixSignificantDigits)
{
    const double aperture = 3.316125578789445;
    const QString texture = CameraRenderer::fragmentShaderSource("texture", 0, aperture);
    // 0.603113 is 2 / aperture, which takes phi at the edge, 1.65806, to 1.
    EXPECT_TRUE(texture.contains("vec2(phi * float(0.603113), 0.5)")) << texture.toStdString();
    // The fade runs from 0.98 of half the aperture to its end. Opaque quads stop at 0.97, so the
    // whole fade falls on translucent ones.
    EXPECT_TRUE(texture.contains("smoothstep(float(1.6249), float(1.65806), phi)"));
    EXPECT_TRUE(texture.contains("uniform sampler2D mappingSource;"));
    EXPECT_TRUE(texture.contains("uniform sampler2D source;"));
    // A whole number stays a float.
    EXPECT_TRUE(CameraRenderer::fragmentShaderSource("equidistant", 0, 2).contains("smoothstep(float(0.98), float(1)"));
}

TEST(CameraFragmentShader, TakesItsSamplersFromThePixelLayout)
{
    // The second argument selects the layout: with 1, v has a sampler of its own; with 2, it is
    // the second channel of uSource.
    const QString planar = CameraRenderer::fragmentShaderSource("equisolid", 1, Pi);
    EXPECT_TRUE(planar.contains("uniform sampler2D vSource;"));
    EXPECT_TRUE(planar.contains("float v = texture2D(vSource, sourcePoint).r"));
    const QString nv12 = CameraRenderer::fragmentShaderSource("equisolid", 2, Pi);
    EXPECT_FALSE(nv12.contains("vSource"));
    EXPECT_TRUE(nv12.contains("float v = texture2D(uSource, sourcePoint).g"));
    const QString panorama = CameraRenderer::fragmentShaderSource("spherical", 0, 2 * Pi);
    // A panorama is looked up directly by texture coordinate, with t flipped, so it needs neither
    // the lens mapping nor the fade.
    EXPECT_FALSE(panorama.contains("map("));
    EXPECT_FALSE(panorama.contains("smoothstep"));
    EXPECT_TRUE(panorama.contains("sourcePoint = vec2(vTexCoord.s, 1.0 - vTexCoord.t);"));
}

TEST(CameraModelMatrix, TurnsByYawThenPitchThenRoll)
{
    const QMatrix4x4 m = CameraRenderer::modelMatrix(90, 0, 0);
    const QVector3D turned = m.map(QVector3D(0, 0, -1));
    // A positive yaw turns the axis from -z towards -x.
    EXPECT_NEAR(turned.x(), -1, 1e-6);
    EXPECT_NEAR(turned.z(), 0, 1e-6);
    // Roll turns about the axis first, so it moves the up vector but not the axis.
    const QMatrix4x4 rolled = CameraRenderer::modelMatrix(0, 0, 90);
    EXPECT_NEAR(rolled.map(QVector3D(0, 0, -1)).z(), -1, 1e-6);
    EXPECT_NEAR(rolled.map(QVector3D(0, 1, 0)).x(), -1, 1e-6);
    const QMatrix4x4 pitched = CameraRenderer::modelMatrix(90, 90, 0);
    // With the order reversed, pitch would turn about the fixed x axis, leave the yawed axis at
    // -x, and give y = 0 instead of 1.
    EXPECT_NEAR(pitched.map(QVector3D(0, 0, -1)).y(), 1, 1e-6) << "pitch is about the turned x axis";
}

} // namespace
