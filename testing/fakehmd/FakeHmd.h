#pragma once

#include "OculusRuntime.h"

#include <QImage>
#include <QList>
#include <QMatrix4x4>
#include <QMutex>
#include <QQuaternion>
#include <QSize>
#include <memory>

// A scripted headset for tests, installed behind the Oculus or the OpenVR runtime shape. The test
// thread scripts it; the runtime calls come from the GUI and render threads. mutex guards every
// member; read them through the accessors.
class FakeHmd : public std::enable_shared_from_this<FakeHmd>
{
public:
    enum class Shape
    {
        Oculus,
        OpenVR,
    };

    struct Submission
    {
        long long frameIndex = -1;
        // The eye images as submitted, top row first.
        QImage left;
        QImage right;
    };

    static std::shared_ptr<FakeHmd> create();
    ~FakeHmd();

    enum class OtherShape
    {
        Uninstalled,
        Kept,
    };

    // Puts this headset behind the runtime shape; the other shape is left without a runtime, or
    // as it was, so that two fakes can stand behind both.
    void install(Shape shape, OtherShape other = OtherShape::Uninstalled);
    // Takes every runtime away again.
    static void uninstall();

    void setRuntimeInstalled(bool installed);
    void setPlugged(bool plugged);
    void setFailingInit(bool failing);
    void setTracked(bool tracked);
    void setOrientation(const QQuaternion& orientation);
    void setEyeSize(const QSize& size);
    void setSwapChainLength(int length);
    void setEyeFov(ovrFovPort fov);
    void setEyeOffsets(float leftX, float rightX);

    bool runtimeInstalled() const;
    bool plugged() const;
    bool failingInit() const;
    bool tracked() const;
    QQuaternion orientation() const;
    QSize eyeSize() const;
    int swapChainLength() const;
    ovrFovPort eyeFov() const;
    float eyeOffset(int eye) const;

    // What the back end did.
    int initCount() const;
    int shutdownCount() const;
    int recenterCount() const;
    bool isOpen() const;
    QList<Submission> submissions() const;

    // Runtime side, called by the shapes.
    void recordInit();
    void recordShutdown();
    void recordRecenter();
    void recordSubmission(const Submission& submission);
    // Reads a colour texture back with the GL context current; top row first.
    static QImage readTexture(unsigned texture, const QSize& size);

private:
    FakeHmd() = default;

    mutable QMutex mutex;
    bool installed = true;
    bool isPlugged = true;
    bool failing = false;
    bool isTracked = true;
    QQuaternion head;
    QSize size{64, 64};
    int chainLength = 3;
    ovrFovPort fov;
    float offsets[2] = {-0.032f, 0.032f};
    int inits = 0;
    int shutdowns = 0;
    int recenters = 0;
    bool open = false;
    QList<Submission> submitted;
};
