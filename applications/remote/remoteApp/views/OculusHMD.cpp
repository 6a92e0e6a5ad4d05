/*
 * Passes QML's property reads and the render operations on to a shared HeadsetState and turns the
 * change flags that come back into notify signals. Calls made through this object emit directly on
 * the calling thread, while changes announced by the state are queued to this object's thread.
 * Polling is a single-shot timer that each poll starts again.
 */
#include "OculusHMD.h"

#include "OpenVRHmd.h"
#include "RiftHmd.h"

#include <QDebug>

namespace {

// Converts the state's radians for QML: a yaw of 1.5708 reads as about 90 degrees.
constexpr double DegreesPerRadian = 180.0 / 3.14159;

} // namespace

OculusHMD::OculusHMD(QQuickItem* parent)
    : QQuickItem(parent)
{
    QList<std::shared_ptr<IHmd>> candidates;
    // The order is the priority: the state activates the first candidate with a headset, so the
    // Rift back end wins when both have one.
    const QList<std::shared_ptr<IHmd>> backEnds = {std::make_shared<RiftHmd>(), std::make_shared<OpenVRHmd>()};
    for (const auto& backEnd : backEnds) {
        if (backEnd->isRuntimeInstalled()) {
            candidates.append(backEnd);
        }
    }
    state = std::make_shared<HeadsetState>(candidates);
    // Runs on the render thread under the state's lock, which the destructor takes before the
    // device goes, so posting to this object is safe here.
    state->setAnnouncer([this](HeadsetState::Changes changes) {
        // With this object as the context, Qt drops calls still queued when the device is
        // destroyed.
        QMetaObject::invokeMethod(
            this, [this, changes] { emitChanges(changes); }, Qt::QueuedConnection);
    });
    // Single shot, so the interval counts from the end of one poll and a slow poll cannot pile up
    // further ones.
    pollTimer.setSingleShot(true);
    connect(&pollTimer, &QTimer::timeout, this, &OculusHMD::updateHmdConnection);
    // Runtimes are looked for once, here; the candidate list is fixed afterwards, so with an empty
    // one there is nothing to poll.
    if (!candidates.isEmpty()) {
        pollTimer.start(pollInterval);
    }
}

OculusHMD::~OculusHMD()
{
    pollTimer.stop();
    // Waits for a render-thread call in progress; a node still holding the state finds it detached.
    state->detach();
}

void OculusHMD::setPollInterval(int milliseconds)
{
    pollInterval = milliseconds;
    // Restarting begins the wait anew with the new interval; a timer that is not running stays
    // stopped.
    if (pollTimer.isActive()) {
        pollTimer.start(pollInterval);
    }
}

// The flags combine: a value of 3 emits deviceFoundChanged and all four pose signals.
void OculusHMD::emitChanges(HeadsetState::Changes changes)
{
    if (changes & HeadsetState::FoundChanged) {
        emit deviceFoundChanged();
    }
    if (changes & HeadsetState::PoseChanged) {
        emit yawChanged();
        emit pitchChanged();
        emit rollChanged();
        emit orientationMatrixChanged();
    }
}

QMatrix4x4 OculusHMD::orientationMatrix() const
{
    return state->orientationMatrix();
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
    return state->totalYaw();
}

double OculusHMD::totalPitch() const
{
    return state->totalPitch();
}

double OculusHMD::totalRoll() const
{
    return state->totalRoll();
}

bool OculusHMD::deviceFound() const
{
    return state->deviceFound();
}

std::shared_ptr<IHmd> OculusHMD::activeBackEnd() const
{
    return state->activeBackEnd();
}

bool OculusHMD::isInitialised() const
{
    return state->isInitialised();
}

void OculusHMD::releaseDevice()
{
    state->release();
}

void OculusHMD::updateHmdConnection()
{
    emitChanges(state->pollCandidates());
    pollTimer.start(pollInterval);
}

void OculusHMD::makeReady()
{
    emitChanges(state->makeReady());
}

QMatrix4x4 OculusHMD::eyeProjection(int eye)
{
    return state->eyeProjection(eye);
}

void OculusHMD::bindEyeTarget(int eye)
{
    state->bindEyeTarget(eye);
}

void OculusHMD::submitFrame()
{
    state->submitFrame();
}

void OculusHMD::update()
{
    emitChanges(state->updateTracking());
}

void OculusHMD::recenterPose()
{
    // False means there was no active back end to recentre, so nothing is emitted.
    if (state->recenterPose()) {
        emit yawChanged();
    }
}
