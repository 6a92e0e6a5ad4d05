/*
 * Tracks which headset back end is in use, whether its session is open, and the last head pose,
 * all behind one mutex. pollCandidates picks the back end, makeReady opens its session in the
 * current OpenGL context, and the frame calls then go to it. Ending a session can leave eye
 * targets tied to that context, so they wait in pending until it is current. Changes are returned
 * to the caller, and announce passes them on.
 */
#include "HeadsetState.h"

#include "ViewsLogging.h"

#include <QDebug>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <algorithm>

HeadsetState::HeadsetState(QList<std::shared_ptr<IHmd>> backEnds)
    : candidates(std::move(backEnds))
{
}

std::shared_ptr<IHmd> HeadsetState::activeBackEnd() const
{
    QMutexLocker locker(&mutex);
    // The returned shared pointer keeps the back end alive even if this object drops it meanwhile.
    return active;
}

bool HeadsetState::isInitialised() const
{
    QMutexLocker locker(&mutex);
    return initialised;
}

bool HeadsetState::deviceFound() const
{
    QMutexLocker locker(&mutex);
    return found;
}

bool HeadsetState::isAttached() const
{
    QMutexLocker locker(&mutex);
    return attached;
}

HeadsetState::Changes HeadsetState::setFound(bool value)
{
    // Call with the mutex held. Only a real transition gives FoundChanged, so repeated polls with
    // the same result report nothing.
    if (found == value) {
        return NoChange;
    }
    found = value;
    qCDebug(lcViews).nospace() << "Device found: " << (value ? 1 : 0);
    return FoundChanged;
}

void HeadsetState::shutdownActive()
{
    // Needs the mutex held and a non-null active. Targets not moved to pending are deleted on
    // return, while their own context is current.
    std::unique_ptr<RetiredEyeTargets> targets = active->shutdown();
    initialised = false;
    if (!targets) {
        return;
    }
    // Deleting them with another context current, or none, would leak them or hit its objects.
    if (QOpenGLContext::currentContext() != targetContext) {
        pending.push_back({std::move(targets), targetContext});
    }
}

void HeadsetState::releasePendingLocked()
{
    const QOpenGLContext* current = QOpenGLContext::currentContext();
    // Targets of other contexts stay queued until a call made with theirs current.
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [current](const PendingTargets& p) { return p.context == current; }),
                  pending.end());
}

void HeadsetState::releasePendingTargets()
{
    QMutexLocker locker(&mutex);
    releasePendingLocked();
}

void HeadsetState::contextInvalidated()
{
    QMutexLocker locker(&mutex);
    // A session opened in another context is left running.
    if (active && initialised && targetContext == QOpenGLContext::currentContext()) {
        shutdownActive();
    }
    releasePendingLocked();
}

HeadsetState::Changes HeadsetState::disconnectLocked()
{
    const Changes changes = setFound(false);
    initialised = false;
    if (active) {
        // Runs whether or not the session was opened, so a back end's shutdown has to cope with
        // init never having been called.
        shutdownActive();
        active.reset();
    }
    return changes;
}

HeadsetState::Changes HeadsetState::disconnect()
{
    QMutexLocker locker(&mutex);
    return disconnectLocked();
}

HeadsetState::Changes HeadsetState::pollCandidates()
{
    QMutexLocker locker(&mutex);
    if (!attached) {
        return NoChange;
    }
    std::shared_ptr<IHmd> present;
    for (const auto& candidate : candidates) {
        // List order is priority. If the second candidate is active and the first appears, the
        // second is shut down and the first takes over; found was already true, so no change is
        // reported.
        if (candidate->isHmdPresent()) {
            present = candidate;
            break;
        }
    }
    if (!present) {
        return disconnectLocked();
    }
    if (active && active != present) {
        shutdownActive();
    }
    active = present;
    return setFound(true);
}

// The headset is still there: only its session ends. Dropping the back end too would make the
// next frame report the headset gone, so a view moving into the headset's window would see it lost
// for a poll and leave the headset view it was entering.
void HeadsetState::release()
{
    QMutexLocker locker(&mutex);
    if (active && initialised) {
        shutdownActive();
    }
}

void HeadsetState::detach()
{
    QMutexLocker locker(&mutex);
    // While this is false, pollCandidates does nothing and announce stays silent, even if another
    // announcer is set.
    attached = false;
    announcer = nullptr;
    disconnectLocked();
}

void HeadsetState::setAnnouncer(Announcer value)
{
    QMutexLocker locker(&mutex);
    announcer = std::move(value);
}

void HeadsetState::announce(Changes changes)
{
    QMutexLocker locker(&mutex);
    if (changes != NoChange && attached && announcer) {
        // Called under the mutex, so once detach has returned on another thread no announcement is
        // still running.
        announcer(changes);
    }
}

HeadsetState::Changes HeadsetState::makeReady()
{
    QMutexLocker locker(&mutex);
    // A session shut down elsewhere closes before the next one opens.
    releasePendingLocked();
    if (!active) {
        return disconnectLocked();
    }
    if (!initialised) {
        // Remembered so that a later shutdown can tell whether the eye targets may be deleted at
        // once.
        targetContext = QOpenGLContext::currentContext();
        active->init();
        initialised = true;
    }
    return NoChange;
}

QMatrix4x4 HeadsetState::eyeProjection(int eye) const
{
    QMutexLocker locker(&mutex);
    return active ? active->eyeProjection(eye) : QMatrix4x4();
}

void HeadsetState::bindEyeTarget(int eye)
{
    QMutexLocker locker(&mutex);
    if (active) {
        active->bindEyeTarget(eye);
    }
}

void HeadsetState::submitFrame()
{
    QMutexLocker locker(&mutex);
    if (active) {
        active->submitFrame();
    }
}

HeadsetState::Changes HeadsetState::updateTracking()
{
    QMutexLocker locker(&mutex);
    if (!active) {
        return NoChange;
    }
    active->updateTracking();
    // Orientation and totals change under one lock, but each accessor locks separately, so two
    // reads can straddle an update. Without a back end the last values remain.
    orientation = active->headOrientation();
    angles.update(orientation);
    return PoseChanged;
}

bool HeadsetState::recenterPose()
{
    QMutexLocker locker(&mutex);
    if (!active) {
        return false;
    }
    // Leaves the stored orientation and totals as they are; the next updateTracking refreshes
    // them.
    active->recenterPose();
    return true;
}

QMatrix4x4 HeadsetState::orientationMatrix() const
{
    QMutexLocker locker(&mutex);
    return orientation;
}

double HeadsetState::totalYaw() const
{
    QMutexLocker locker(&mutex);
    return angles.totalYaw;
}

double HeadsetState::totalPitch() const
{
    QMutexLocker locker(&mutex);
    return angles.totalPitch;
}

double HeadsetState::totalRoll() const
{
    QMutexLocker locker(&mutex);
    return angles.totalRoll;
}
