#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What the view benchmarks draw on: one offscreen OpenGL context kept current, a window-sized
// framebuffer with depth and stencil, and a Qt Quick window a render control draws into it, with
// the QML scene the benchmark loads. Lives on the GUI thread, which also renders.
class OffscreenQuickScene
{
public:
    // The context and the framebuffer; false, with a line on stderr, without a context.
    bool open(int width, int height);
    // Loads the scene from QML text into the window; prepare sees the engine first (context
    // names). The render control is initialised by initialize(), after the caller has looked at
    // the root. False, with the component's errors on stderr, when it does not load.
    bool load(const char* qml, const std::function<void(QQmlEngine&)>& prepare = {});
    void initialize();
    // One Qt Quick frame, finished on the device.
    void renderFrame();
    // An RGBA texture of the pixels, filtered linearly, repeating across and along wrapT down.
    GLuint makeTexture(int width, int height, const std::vector<uint8_t>& pixels, GLint wrapT = GL_REPEAT);
    // Lets the scene, the window and the framebuffer go while the context is still current.
    void close();

    QOpenGLFunctions* gl = nullptr;
    QOpenGLFramebufferObject* target() const { return windowTarget.get(); }
    QQuickItem* root() const { return rootItem.get(); }

private:
    int width = 0;
    int height = 0;
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> windowTarget;
    std::unique_ptr<QQuickRenderControl> control;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickItem> rootItem;
};

// A camera's test picture, size x size RGBA: ramps across and down, an XOR pattern and a shift
// per camera, so that every camera and every place differ.
std::vector<uint8_t> cameraTestPicture(int camera, int size);
