/*
 * Draws a lens-projected camera picture into a small offscreen framebuffer and judges the renderer
 * by the pixels read back, its link state, its translucent vertex count and its buffer labels. The
 * fixture makes the context current and binds the framebuffer before a test body runs, and the
 * renderers rely on both. A typical test binds pictures on texture units, configures a renderer,
 * draws the opaque part and then the translucent one over blue, and compares the image with
 * computed values. Textures and framebuffer are released while the context is still current.
 */
#include "CameraRenderer.h"
#include "ViewsGlTestSupport.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLFunctions_4_4_Core>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace ViewsTest;

namespace {

constexpr double Pi = 3.14159265358979;
// Width and height of the framebuffer. looking() uses an aspect ratio of 1 and offAxis() divides
// both axes by this value, so the target has to stay square.
constexpr int Size = 96;

// A current offscreen context with a framebuffer the renderer draws into, cleared to blue.
class CameraRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface.create();
        ASSERT_TRUE(context.create() && context.makeCurrent(&surface)) << "no OpenGL context on this display";
        gl = context.versionFunctions<QOpenGLFunctions_2_1>();
        // Null when the context cannot provide this version. The skip leaves SetUp early and the
        // test body does not run, but TearDown still does, with no textures and no framebuffer.
        if (!gl) {
            GTEST_SKIP() << "the context has no OpenGL 2.1 functions";
        }
        fbo = std::make_unique<QOpenGLFramebufferObject>(Size, Size);
        fbo->bind();
        gl->glViewport(0, 0, Size, Size);
        clear();
    }
    void TearDown() override
    {
        // With gl null the list is empty, because only bindPicture() fills it, so the null pointer
        // is not used here.
        for (GLuint t : textures) {
            gl->glDeleteTextures(1, &t);
        }
        // Deleting the framebuffer needs its context, so this comes before doneCurrent().
        fbo.reset();
        if (QOpenGLContext::currentContext() == &context) {
            context.doneCurrent();
        }
    }

    void clear()
    {
        // Depth test and culling are switched off as well, so each picture starts from the same
        // state whatever an earlier draw left enabled.
        gl->glDisable(GL_DEPTH_TEST);
        gl->glDisable(GL_CULL_FACE);
        gl->glClearColor(0, 0, 1, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }

    // Binds a picture on a texture unit, as the panorama view binds the camera planes.
    void bindPicture(const QImage& picture, int unit)
    {
        // Four bytes per pixel in R, G, B, A order match the GL_RGBA and GL_UNSIGNED_BYTE upload
        // below, and keep the rows on OpenGL's default 4-byte alignment.
        const QImage image = picture.convertToFormat(QImage::Format_RGBA8888);
        GLuint name = 0;
        gl->glGenTextures(1, &name);
        textures.push_back(name);
        gl->glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        gl->glBindTexture(GL_TEXTURE_2D, name);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // No mipmaps are uploaded, and the default minifying filter needs them; without this line
        // the texture would be incomplete.
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image.constBits());
        gl->glActiveTexture(GL_TEXTURE0);
    }

    // A 90-degree perspective from the sphere's centre, looking along yaw degrees off the camera's axis.
    static QMatrix4x4 looking(float yaw)
    {
        QMatrix4x4 mvp;
        mvp.perspective(90, 1, 0.1f, 10);
        // The scene turns opposite to the view. With yaw 90 the centre of the picture looks along
        // -x, and with yaw -95 it looks 95 degrees off the axis towards +x.
        mvp.rotate(-yaw, 0, 1, 0);
        return mvp;
    }

    void drawBoth(CameraRenderer& renderer)
    {
        gl->glEnable(GL_BLEND);
        // The source colour counts as already multiplied by its alpha. White at half coverage
        // arrives as 0.5 and gives red 0.5 over blue, while blue stays 0.5 + 0.5 = 1.
        gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        renderer.drawOpaque();
        renderer.drawTranslucent();
        gl->glDisable(GL_BLEND);
    }

    QImage image() { return fbo->toImage().convertToFormat(QImage::Format_RGB32); }

    // Degrees between the camera's axis (0, 0, -1) and the ray through a pixel's centre.
    static double offAxis(const QMatrix4x4& mvp, int x, int y)
    {
        // Pixel centres map to -1..1, with y flipped because image rows run downwards. For x = 48
        // this gives 48.5 / 96 * 2 - 1, about 0.01.
        const float nx = (x + 0.5f) / Size * 2 - 1, ny = 1 - (y + 0.5f) / Size * 2;
        // The eye sits at the origin, so the unprojected point on the far plane is itself the
        // direction of the ray.
        const QVector3D d = mvp.inverted().map(QVector3D(nx, ny, 1)).normalized();
        return std::acos(double(-d.z())) * 180 / Pi;
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
    QOpenGLFunctions_2_1* gl = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    std::vector<GLuint> textures;
};

// A table that returns its own position: each entry holds the centre of its cell in 0..1. For n =
// 64 the values run from 0.0078 to 0.9922 in steps of 1/64.
QVector<float> linearTable(int n)
{
    QVector<float> table(n);
    for (int i = 0; i < n; ++i) {
        table[i] = (i + 0.5f) / n;
    }
    return table;
}

TEST_F(CameraRendererTest, EveryLensModelAndPixelLayoutLinks)
{
    for (const char* model : {"equisolid", "equidistant", "stereographic", "spherical", "texture"}) {
        for (int layout : {0, 1, 2}) {
            CameraRenderer renderer(3.316125578789445, model);
            if (QString(model) == "texture") {
                renderer.setMappingTable(linearTable(64));
            }
            renderer.setPixelLayout(layout);
            renderer.setMVP(looking(0));
            // The link state is read after a draw. No picture is bound, since the pixels do not
            // matter here.
            renderer.drawOpaque();
            EXPECT_TRUE(renderer.isProgramLinked()) << model << " layout " << layout;
        }
    }
}

TEST_F(CameraRendererTest, ASphericalPanoramaCoversEveryPixel)
{
    bindPicture(filled(32, 16, Qt::white), 0);
    // The aperture is the full angle in radians, here 360 degrees, so no direction is left without
    // picture.
    CameraRenderer renderer(6.28318530718, "spherical");
    renderer.setPixelLayout(0);
    for (float yaw : {0.f, 90.f, 180.f, 270.f}) {
        for (float pitch : {0.f, 80.f, -80.f}) {
            clear();
            QMatrix4x4 mvp = looking(yaw);
            // The new rotation is multiplied on the right, so the sphere is pitched first and then
            // turned by the yaw. The steep pitches bring the poles into the 90-degree view.
            mvp.rotate(pitch, 1, 0, 0);
            renderer.setMVP(mvp);
            drawBoth(renderer);
            const QImage shot = image();
            if (yaw == 0 && pitch == 0) {
                saveScreenshot(shot, "panorama");
            }
            int uncovered = 0;
            for (int y = 0; y < Size; ++y) {
                for (int x = 0; x < Size; ++x) {
                    uncovered += near(shot.pixel(x, y), 255, 255, 255, 1) ? 0 : 1;
                }
            }
            EXPECT_EQ(uncovered, 0) << "yaw " << yaw << " pitch " << pitch;
        }
    }
    // A full sphere has no rim, so there is no edge band to blend.
    EXPECT_EQ(renderer.translucentVertexCount(), 0);
}

TEST_F(CameraRendererTest, AFisheyeFadesOutOverItsEdgeBand)
{
    bindPicture(filled(64, 64, Qt::white), 0);
    const double aperture = 3.316125578789445; // 95 degrees off axis at the rim
    CameraRenderer renderer(aperture, "equidistant");
    renderer.setPixelLayout(0);
    // Aims the middle column at the rim, 95 degrees off axis, so the middle row crosses from full
    // picture to background.
    const QMatrix4x4 mvp = looking(-95);
    renderer.setMVP(mvp);
    clear();
    drawBoth(renderer);
    const QImage shot = image();
    saveScreenshot(shot, "rim");
    ASSERT_GT(renderer.translucentVertexCount(), 0);

    int band = 0;
    for (int x = 0; x < Size; ++x) {
        const double angle = offAxis(mvp, x, Size / 2);
        const QRgb pixel = shot.pixel(x, Size / 2);
        EXPECT_EQ(qBlue(pixel), 255) << "white over blue";
        // 0.96 * 95 is 91.2 degrees; up to there the picture must be opaque. Between 91.2 and 95.5
        // degrees any red value is accepted, and the clearly mixed ones are counted.
        if (angle < 0.96 * 95) {
            EXPECT_GE(qRed(pixel), 250) << "x " << x << " at " << angle;
        } else if (angle > 95.5) {
            EXPECT_LE(qRed(pixel), 3) << "x " << x << " at " << angle;
        } else if (qRed(pixel) > 10 && qRed(pixel) < 245) {
            ++band;
        }
    }
    EXPECT_GE(band, 1) << "some pixels lie inside the soft edge";
}

TEST_F(CameraRendererTest, ALinearMappingTableDrawsAsTheEquidistantLens)
{
    // A gradient in two channels makes a shift in the projection visible as a colour difference; a
    // flat picture would hide it.
    QImage smooth(128, 128, QImage::Format_RGBA8888);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            smooth.setPixelColor(x, y, QColor(x * 2, y * 2, 128));
        }
    }
    bindPicture(smooth, 0);
    const double aperture = Pi;
    QImage shots[2];
    for (int k = 0; k < 2; ++k) {
        CameraRenderer renderer(aperture, "equidistant");
        if (k == 1) {
            // Setting a table also switches the lens model to "texture". In the equidistant lens
            // the radius grows in proportion to the angle, which is what a linear table describes.
            renderer.setMappingTable(linearTable(256));
            EXPECT_EQ(renderer.lensModel(), "texture");
        }
        renderer.setPixelLayout(0);
        renderer.setMVP(looking(20));
        clear();
        drawBoth(renderer);
        shots[k] = image();
        ASSERT_TRUE(renderer.isProgramLinked());
    }
    saveScreenshot(shots[0], "equidistant");
    saveScreenshot(shots[1], "table");
    int worst = 0;
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const QRgb a = shots[0].pixel(x, y), b = shots[1].pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    EXPECT_LE(worst, 2);
    // Two blank pictures would also agree, so the centre has to differ from a pixel near the left
    // edge.
    EXPECT_NE(shots[0].pixel(Size / 2, Size / 2), shots[0].pixel(5, Size / 2)) << "the picture is not flat";
}

TEST_F(CameraRendererTest, AProgramThatFailsDrawsNothingUntilItLinks)
{
    bindPicture(filled(16, 16, Qt::white), 0);
    CameraRenderer renderer(6.28318530718, "cubic");
    renderer.setPixelLayout(0);
    renderer.setMVP(looking(0));
    // The second round checks that a failed link is not taken for a usable program on the next
    // draw. Nothing is cleared in between, so the blue must be the one from SetUp.
    for (int attempt = 0; attempt < 2; ++attempt) {
        drawBoth(renderer);
        EXPECT_FALSE(renderer.isProgramLinked());
        EXPECT_TRUE(near(image().pixel(Size / 2, Size / 2), 0, 0, 255)) << "attempt " << attempt;
    }
    renderer.setLensModel("spherical");
    drawBoth(renderer);
    EXPECT_TRUE(renderer.isProgramLinked());
    EXPECT_TRUE(near(image().pixel(Size / 2, Size / 2), 255, 255, 255));

    EXPECT_EQ(renderer.translucentVertexCount(), 0);
    // Leaving the panorama brings the fisheye's edge band back.
    renderer.setLensModel("equidistant");
    drawBoth(renderer);
    EXPECT_GT(renderer.translucentVertexCount(), 0);

    renderer.setEnabled(false);
    // The earlier draws left white behind, which has to go before blue can prove that nothing was
    // drawn.
    clear();
    drawBoth(renderer);
    EXPECT_TRUE(near(image().pixel(Size / 2, Size / 2), 0, 0, 255)) << "a disabled renderer draws nothing";
}

struct PlaneCase
{
    int layout;
    // RGBA of each plane texture.
    QColor planes[3];
    // Expected RGB. For Y 126 and V 200, luma gives (126 - 16) * 255 / 219, about 128; V lies 72
    // above neutral, which lifts red by 101 to 229 and lowers green by 51 to 77.
    int r, g, b;
};

TEST_F(CameraRendererTest, PlanesConvertFromVideoRangeByLayout)
{
    const PlaneCase cases[] = {
        // NV12: V from the green of the chroma plane.
        {2, {QColor(126, 0, 0), QColor(128, 200, 0), QColor()}, 229, 77, 128},
        {2, {QColor(235, 0, 0), QColor(128, 128, 0), QColor()}, 255, 255, 255},
        // Planar: V from the red of its own plane.
        {1, {QColor(126, 0, 0), QColor(128, 0, 0), QColor(200, 128, 0)}, 229, 77, 128},
        {1, {QColor(16, 0, 0), QColor(128, 0, 0), QColor(128, 0, 0)}, 0, 0, 0},
    };
    for (const PlaneCase& c : cases) {
        CameraRenderer renderer(6.28318530718, "spherical");
        renderer.setPixelLayout(c.layout);
        // The planes start at unit 1 and unit 0 stays empty, so a renderer that ignored the offset
        // would miss them.
        renderer.setFirstTextureUnit(1);
        for (int i = 0; i < (c.layout == 1 ? 3 : 2); ++i) {
            bindPicture(filled(8, 8, c.planes[i]), 1 + i);
        }
        renderer.setMVP(looking(0));
        clear();
        drawBoth(renderer);
        const QRgb centre = image().pixel(Size / 2, Size / 2);
        EXPECT_TRUE(near(centre, c.r, c.g, c.b, 2)) << "layout " << c.layout << " gives " << describe(centre);
    }
}

TEST_F(CameraRendererTest, TheVertexBuffersCarryTheirLabels)
{
    auto* gl44 = context.versionFunctions<QOpenGLFunctions_4_4_Core>();
    if (!gl44) {
        GTEST_SKIP() << "the context offers no OpenGL 4.4 functions: " << context.format().majorVersion() << "."
                     << context.format().minorVersion();
    }
    CameraRenderer renderer(3.316125578789445, "equisolid");
    renderer.setPixelLayout(0);
    // Only the opaque pass runs, yet both labels are expected, so the translucent buffer must
    // exist by then too.
    renderer.drawOpaque();
    QStringList labels;
    // Buffer names are not exposed, so the low ones are probed. A buffer named 64 or higher would
    // not be found.
    for (GLuint name = 1; name < 64; ++name) {
        if (!gl44->glIsBuffer(name)) {
            continue;
        }
        char text[64] = {};
        GLsizei length = 0;
        gl44->glGetObjectLabel(GL_BUFFER, name, sizeof text, &length, text);
        labels << QString::fromLatin1(text, length);
    }
    EXPECT_TRUE(labels.contains("Opaque vertex buffer")) << labels.join(", ").toStdString();
    EXPECT_TRUE(labels.contains("Translucent vertex buffer"));
}

} // namespace
