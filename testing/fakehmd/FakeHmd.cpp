/*
 * Keeps the state of one simulated headset, which is handed to a fake Oculus or OpenVR runtime by
 * install. Setters and getters exchange its condition under a single mutex, and the record methods
 * log sessions, recentring and submitted frames for later inspection. Reading a texture back is
 * separate from that state and depends on the OpenGL context current on the calling thread.
 */
#include "FakeHmd.h"

#include "FakeOculusRuntime.h"
#include "FakeOpenVRRuntime.h"
#include "OpenVRRuntime.h"

#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <vector>

std::shared_ptr<FakeHmd> FakeHmd::create()
{
    // The object must be owned by a shared_ptr from the start, because install calls
    // shared_from_this.
    return std::shared_ptr<FakeHmd>(new FakeHmd);
}

FakeHmd::~FakeHmd() = default;

// Puts one runtime in place that shares ownership of this headset. Unless the other is to be
// uninstalled, whatever was installed for it stays.
void FakeHmd::install(Shape shape, OtherShape other)
{
    if (other == OtherShape::Uninstalled) {
        // Clears both runtimes, so it has to come before the chosen one is installed.
        uninstall();
    }
    if (shape == Shape::Oculus) {
        installOculusRuntime(std::make_shared<FakeOculusRuntime>(shared_from_this()));
    } else {
        vr::installOpenVRRuntime(std::make_shared<FakeOpenVRRuntime>(shared_from_this()));
    }
}

void FakeHmd::uninstall()
{
    installOculusRuntime(nullptr);
    vr::installOpenVRRuntime(nullptr);
}

#define FAKE_HMD_SETTER(name, type, member)                                                                            \
    void FakeHmd::name(type value)                                                                                     \
    {                                                                                                                  \
        QMutexLocker locker(&mutex);                                                                                   \
        member = value;                                                                                                \
    }
// Returns by value: the copy is made before the locker releases the mutex, so the caller's result
// is independent of later changes.
#define FAKE_HMD_GETTER(name, type, member)                                                                            \
    type FakeHmd::name() const                                                                                         \
    {                                                                                                                  \
        QMutexLocker locker(&mutex);                                                                                   \
        return member;                                                                                                 \
    }

FAKE_HMD_SETTER(setRuntimeInstalled, bool, installed)
FAKE_HMD_SETTER(setPlugged, bool, isPlugged)
FAKE_HMD_SETTER(setFailingInit, bool, failing)
FAKE_HMD_SETTER(setTracked, bool, isTracked)
FAKE_HMD_SETTER(setOrientation, const QQuaternion&, head)
FAKE_HMD_SETTER(setEyeSize, const QSize&, size)
FAKE_HMD_SETTER(setSwapChainLength, int, chainLength)
FAKE_HMD_SETTER(setEyeFov, ovrFovPort, fov)
FAKE_HMD_GETTER(runtimeInstalled, bool, installed)
FAKE_HMD_GETTER(plugged, bool, isPlugged)
FAKE_HMD_GETTER(failingInit, bool, failing)
FAKE_HMD_GETTER(tracked, bool, isTracked)
FAKE_HMD_GETTER(orientation, QQuaternion, head)
FAKE_HMD_GETTER(eyeSize, QSize, size)
FAKE_HMD_GETTER(swapChainLength, int, chainLength)
FAKE_HMD_GETTER(eyeFov, ovrFovPort, fov)
FAKE_HMD_GETTER(initCount, int, inits)
FAKE_HMD_GETTER(shutdownCount, int, shutdowns)
FAKE_HMD_GETTER(recenterCount, int, recenters)
FAKE_HMD_GETTER(isOpen, bool, open)
FAKE_HMD_GETTER(submissions, QList<FakeHmd::Submission>, submitted)

void FakeHmd::setEyeOffsets(float leftX, float rightX)
{
    QMutexLocker locker(&mutex);
    offsets[0] = leftX;
    offsets[1] = rightX;
}

float FakeHmd::eyeOffset(int eye) const
{
    QMutexLocker locker(&mutex);
    // Any index other than 0 reads the right eye, so the array is not overrun.
    return offsets[eye == 0 ? 0 : 1];
}

void FakeHmd::recordInit()
{
    QMutexLocker locker(&mutex);
    ++inits;
    // A flag, not a balance: after two inits and one shutdown it is false, while the counters show
    // 2 and 1.
    open = true;
}

void FakeHmd::recordShutdown()
{
    QMutexLocker locker(&mutex);
    ++shutdowns;
    open = false;
}

void FakeHmd::recordRecenter()
{
    QMutexLocker locker(&mutex);
    ++recenters;
}

void FakeHmd::recordSubmission(const Submission& submission)
{
    QMutexLocker locker(&mutex);
    submitted.append(submission);
}

// Copies a texture into an image through a temporary framebuffer. Without a current context, or
// with an empty size, the result is a null image.
QImage FakeHmd::readTexture(unsigned texture, const QSize& textureSize)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || textureSize.isEmpty()) {
        return {};
    }
    QOpenGLFunctions* gl = context->functions();
    GLint previous = 0;
    // Remembered so that the caller's framebuffer can be bound again at the end.
    gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    gl->glGenFramebuffers(1, &fbo);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    QImage image(textureSize, QImage::Format_RGBA8888);
    // Four bytes per pixel; size_t keeps the product from being computed in int.
    std::vector<uchar> pixels(size_t(textureSize.width()) * textureSize.height() * 4);
    // RGBA rows are multiples of 4 bytes, so they are packed without padding and row y starts at y
    // * width * 4.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, textureSize.width(), textureSize.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (int y = 0; y < textureSize.height(); ++y) {
        memcpy(image.scanLine(textureSize.height() - 1 - y), &pixels[size_t(y) * textureSize.width() * 4],
               size_t(textureSize.width()) * 4);
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    gl->glDeleteFramebuffers(1, &fbo);
    return image;
}
