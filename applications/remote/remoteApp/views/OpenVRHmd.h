#pragma once

#include "IHmd.h"
#include "OpenVRRuntime.h"

#include <QQuaternion>
#include <functional>
#include <memory>

class OpenVRRenderTarget;

// The back end on the OpenVR runtime. A failed initialisation starts a 10 s back-off during which
// the back end reports no headset, so the device's poll moves on. Runs on the threads IHmd names,
// serialised by the headset device.
class OpenVRHmd : public IHmd
{
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;
    static constexpr qint64 BackOffMilliseconds = 10000;

    OpenVRHmd();
    ~OpenVRHmd() override;

    bool isRuntimeInstalled() override;
    bool isHmdPresent() override;
    void init() override;
    QMatrix4x4 eyeProjection(int eye) override;
    std::unique_ptr<RetiredEyeTargets> shutdown() override;
    void recenterPose() override;
    void bindEyeTarget(int eye) override;
    void submitFrame() override;
    void updateTracking() override;
    QMatrix4x4 headOrientation() override;

    bool isInitialised() const { return initialised; }
    const OpenVRRenderTarget* eyeTarget(int eye) const;
    int headsetIndex() const { return hmdIndex; }
    // Tests drive the back-off with a clock of their own.
    void setClock(Clock clock);

    // The head rotation of a 3 x 4 device-to-absolute matrix.
    static QQuaternion quaternionOf(const vr::HmdMatrix34_t& m);
    // The orientation matrix of a head rotation after recentring.
    static QMatrix4x4 orientationFor(const QQuaternion& recentre, const QQuaternion& head);
    // The recentring rotation kept for a head rotation.
    static QQuaternion recentreFor(const QQuaternion& head);

private:
    vr::IVRCompositor_019* compositor();

    vr::IVRSystem_015* system = nullptr;
    int hmdIndex = 0;
    bool initialised = false;
    std::unique_ptr<OpenVRRenderTarget> eyeTargets[2];
    QMatrix4x4 orientation;
    QQuaternion recentre;
    QQuaternion lastHead;
    Clock clock;
    bool backOffStarted = false;
    qint64 backOffStart = 0;
    uint32_t initToken = 0;
    uint32_t compositorToken = 0;
    vr::IVRCompositor_019* cachedCompositor = nullptr;
};
