/*
 * Keeps one OpenGL context current on an offscreen surface and has Qt Quick draw a QML scene into
 * a framebuffer of that context. The calls go open, load, initialize, renderFrame as often as
 * needed, then close: load takes its size and target from open, and initialize needs the control
 * that load makes. Textures need only open, since they go through gl.
 */
#include "OffscreenQuickScene.h"

#include <QQmlComponent>
#include <QSurfaceFormat>
#include <cstdio>

bool OffscreenQuickScene::open(int sceneWidth, int sceneHeight)
{
    width = sceneWidth;
    height = sceneHeight;
    QSurfaceFormat surfaceFormat;
    surfaceFormat.setDepthBufferSize(24);
    surfaceFormat.setStencilBufferSize(8);
    surface.setFormat(surfaceFormat);
    surface.create();
    context.setFormat(surfaceFormat);
    if (!context.create() || !context.makeCurrent(&surface)) {
        std::fprintf(stderr, "no OpenGL context\n");
        return false;
    }
    gl = context.functions();
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    // Framebuffer objects belong to the current context, so this has to follow makeCurrent.
    windowTarget = std::make_unique<QOpenGLFramebufferObject>(width, height, format);
    return true;
}

bool OffscreenQuickScene::load(const char* qml, const std::function<void(QQmlEngine&)>& prepare)
{
    control = std::make_unique<QQuickRenderControl>();
    window = std::make_unique<QQuickWindow>(control.get());
    window->setGeometry(0, 0, width, height);
    window->setColor(Qt::black);
    window->setRenderTarget(windowTarget.get());
    engine = std::make_unique<QQmlEngine>();
    // An empty std::function throws when called, and the default argument is empty.
    if (prepare) {
        prepare(*engine);
    }
    QQmlComponent component(engine.get());
    component.setData(qml, QUrl());
    rootItem.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!rootItem) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }
    // This sets only the visual parent, which puts the scene in the window; rootItem still owns
    // the item.
    rootItem->setParentItem(window->contentItem());
    return true;
}

void OffscreenQuickScene::initialize()
{
    control->initialize(&context);
}

void OffscreenQuickScene::renderFrame()
{
    // Polishing may still change the items, sync carries their state to the scene graph, and
    // render draws from that, so the order is fixed.
    control->polishItems();
    control->sync();
    control->render();
    gl->glFinish();
}

GLuint OffscreenQuickScene::makeTexture(int textureWidth, int textureHeight, const std::vector<uint8_t>& pixels,
                                        GLint wrapT)
{
    GLuint name = 0;
    gl->glGenTextures(1, &name);
    gl->glBindTexture(GL_TEXTURE_2D, name);
    // Only level 0 is uploaded, and GL's default minifying filter wants mipmaps, without which the
    // texture would be incomplete.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

void OffscreenQuickScene::close()
{
    rootItem.reset();
    window.reset();
    control.reset();
    windowTarget.reset();
    context.doneCurrent();
}

std::vector<uint8_t> cameraTestPicture(int camera, int size)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &pixels[(size_t(y) * size + x) * 4];
            // The cast wraps at 256: at x = 1023 camera 0 gives 255, and camera 1 gives 285 - 256
            // = 29.
            p[0] = uint8_t(x / 4 + camera * 30);
            p[1] = uint8_t(y / 4);
            p[2] = uint8_t((x ^ y) & 0xff);
            p[3] = 255;
        }
    }
    return pixels;
}
