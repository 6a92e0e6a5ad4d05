#include "OculusHMD.h"

#include "OpenVRHmd.h"
#include "RiftHmd.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

constexpr double DegreesPerRadian = 180.0 / 3.14159;

} // namespace

OculusHMD::OculusHMD(QQuickItem* parent)
    : QQuickItem(parent)
{
    const QList<std::shared_ptr<IHmd>> backEnds = {std::make_shared<RiftHmd>(), std::make_shared<OpenVRHmd>()};
    for (const auto& backEnd : backEnds) {
        if (backEnd->isRuntimeInstalled()) {
            candidates.append(backEnd);
        }
    }
    pollTimer.setSingleShot(true);
    connect(&pollTimer, &QTimer::timeout, this, &OculusHMD::updateHmdConnection);
    if (!candidates.isEmpty()) {
        pollTimer.start(pollInterval);
    }
}

OculusHMD::~OculusHMD()
{
    pollTimer.stop();
    disconnectDevice();
}

void OculusHMD::setPollInterval(int milliseconds)
{
    pollInterval = milliseconds;
    if (pollTimer.isActive()) {
        pollTimer.start(pollInterval);
    }
}

QMatrix4x4 OculusHMD::orientationMatrix() const
{
    QMutexLocker locker(&mutex);
    return orientation;
}

double OculusHMD::yaw() const
{
    return totalYaw() * DegreesPerRadian;
}

double OculusHMD::pitch() const
{
    return totalPitch() * DegreesPerRadian;
}

double OculusHMD::roll() const
{
    return totalRoll() * DegreesPerRadian;
}

double OculusHMD::totalYaw() const
{
    QMutexLocker locker(&mutex);
    return angles.totalYaw;
}

double OculusHMD::totalPitch() const
{
    QMutexLocker locker(&mutex);
    return angles.totalPitch;
}

double OculusHMD::totalRoll() const
{
    QMutexLocker locker(&mutex);
    return angles.totalRoll;
}

bool OculusHMD::deviceFound() const
{
    QMutexLocker locker(&mutex);
    return found;
}

std::shared_ptr<IHmd> OculusHMD::activeBackEnd() const
{
    QMutexLocker locker(&mutex);
    return active;
}

bool OculusHMD::isInitialised() const
{
    QMutexLocker locker(&mutex);
    return initialised;
}

void OculusHMD::setDeviceFound(bool value)
{
    {
        QMutexLocker locker(&mutex);
        if (found == value) {
            return;
        }
        found = value;
    }
    qDebug().nospace() << "Device found: " << (value ? 1 : 0);
    emit deviceFoundChanged();
}

void OculusHMD::disconnectDevice()
{
    QMutexLocker locker(&mutex);
    setDeviceFound(false);
    initialised = false;
    if (active) {
        active->shutdown();
        active.reset();
    }
}

void OculusHMD::releaseDevice()
{
    QMutexLocker locker(&mutex);
    if (active) {
        active->shutdown();
        active.reset();
        initialised = false;
    }
}

void OculusHMD::updateHmdConnection()
{
    {
        QMutexLocker locker(&mutex);
        std::shared_ptr<IHmd> present;
        for (const auto& candidate : qAsConst(candidates)) {
            if (candidate->isHmdPresent()) {
                present = candidate;
                break;
            }
        }
        if (present) {
            // Another back end taking over closes the previous one, so that the new one is
            // initialised by the next frame.
            if (active && active != present) {
                active->shutdown();
                initialised = false;
            }
            active = present;
            setDeviceFound(true);
        } else {
            disconnectDevice();
        }
    }
    pollTimer.start(pollInterval);
}

void OculusHMD::makeReady()
{
    QMutexLocker locker(&mutex);
    if (!active) {
        disconnectDevice();
        return;
    }
    if (!initialised) {
        active->init();
        initialised = true;
    }
}

QMatrix4x4 OculusHMD::eyeProjection(int eye)
{
    QMutexLocker locker(&mutex);
    return active ? active->eyeProjection(eye) : QMatrix4x4();
}

void OculusHMD::bindEyeTarget(int eye)
{
    QMutexLocker locker(&mutex);
    if (active) {
        active->bindEyeTarget(eye);
    }
}

void OculusHMD::submitFrame()
{
    QMutexLocker locker(&mutex);
    if (active) {
        active->submitFrame();
    }
}

void OculusHMD::update()
{
    {
        QMutexLocker locker(&mutex);
        if (!active) {
            return;
        }
        active->updateTracking();
        orientation = active->headOrientation();
        angles.update(orientation);
    }
    emit yawChanged();
    emit pitchChanged();
    emit rollChanged();
    emit orientationMatrixChanged();
}

void OculusHMD::recenterPose()
{
    {
        QMutexLocker locker(&mutex);
        if (!active) {
            return;
        }
        active->recenterPose();
    }
    emit yawChanged();
}
