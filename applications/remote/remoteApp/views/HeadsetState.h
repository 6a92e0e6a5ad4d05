#pragma once

#include "HeadAngles.h"
#include "IHmd.h"

#include <QList>
#include <QMatrix4x4>
#include <QMutex>
#include <functional>
#include <memory>
#include <vector>

class QOpenGLContext;

// What a headset device and the 360-degree views drawing with it share: the candidate back ends,
// the active one and the head pose. The device (GUI thread: polling, recentring, destruction) and
// every view node using it (render thread: frames) hold it through a shared pointer, so a node in
// the middle of a frame keeps it alive while QML destroys the device; the device detaches it under
// the lock on its way out, after which the node's calls do nothing. A back end shut down on the GUI
// thread leaves its eye targets here, and the nodes release them on the render thread with the
// context that made them current. mutex (recursive) guards every member and every call of a back
// end; the render-thread operations nest inside it.
class HeadsetState
{
public:
    explicit HeadsetState(QList<std::shared_ptr<IHmd>> candidates);

    QList<std::shared_ptr<IHmd>> candidateBackEnds() const { return candidates; }
    std::shared_ptr<IHmd> activeBackEnd() const;
    bool isInitialised() const;
    bool deviceFound() const;
    // False once the device has gone: the views stop drawing with it.
    bool isAttached() const;

    // What an operation changed, for the device's notify signals.
    enum Change
    {
        NoChange = 0,
        FoundChanged = 1,
        PoseChanged = 2,
    };
    using Changes = int;
    // Hands changes made on another thread to the device; called under the lock, so it must only
    // post (the device queues its signals onto its own thread).
    using Announcer = std::function<void(Changes)>;

    // GUI thread. The first candidate with a headset becomes active; another one taking over shuts
    // the previous one down, so that the new one is initialised by the next frame.
    Changes pollCandidates();
    // Drops the found and initialised states and shuts the active back end down.
    Changes disconnect();
    // Shuts the active back end's session down (a view goes away, is hidden or moves to another
    // window); the back end stays active and found, and the next frame initialises it again.
    void release();
    // The device goes: shuts the back end down; later calls find no back end and announce nothing.
    void detach();
    void setAnnouncer(Announcer announcer);
    // Render thread: passes what its calls changed to the device, while it is attached.
    void announce(Changes changes);

    // Render thread, GL context current: releases what back ends shut down elsewhere left of
    // targets made in this context.
    void releasePendingTargets();
    // Render thread, the context going away current: shuts down a back end whose eye targets live in
    // it (the next frame in a new context initialises it again) and releases what is left here.
    void contextInvalidated();

    // Render thread, GL context current: drops the found state without an active back end, else
    // initialises it once, after releasing the targets left in this context.
    Changes makeReady();
    QMatrix4x4 eyeProjection(int eye) const;
    void bindEyeTarget(int eye);
    void submitFrame();
    // Reads the pose of the active back end and recomputes the angles; nothing without one.
    Changes updateTracking();
    // False without an active back end.
    bool recenterPose();

    QMatrix4x4 orientationMatrix() const;
    // The accumulated head angles in radians.
    double totalYaw() const;
    double totalPitch() const;
    double totalRoll() const;

private:
    // Eye targets waiting for the context they were made in.
    struct PendingTargets
    {
        std::unique_ptr<RetiredEyeTargets> targets;
        const QOpenGLContext* context;
    };

    Changes setFound(bool value);
    Changes disconnectLocked();
    // Shuts the active back end down; its targets go now if their context is current, else wait.
    void shutdownActive();
    void releasePendingLocked();

    const QList<std::shared_ptr<IHmd>> candidates;
    std::shared_ptr<IHmd> active;
    QMatrix4x4 orientation;
    HeadAngles angles;
    bool initialised = false;
    bool found = false;
    bool attached = true;
    // The context current when the active back end made its targets; only compared, never used.
    const QOpenGLContext* targetContext = nullptr;
    // Emptied by the nodes, which release them before they let go of this state.
    std::vector<PendingTargets> pending;
    Announcer announcer;
    mutable QRecursiveMutex mutex;
};
