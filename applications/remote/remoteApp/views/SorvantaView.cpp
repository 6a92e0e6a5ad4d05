/*
 * Connects QML properties to a scene graph node that does the drawing. Setters store a value on
 * the GUI thread, signal the change and request an update; updatePaintNode() then copies the state
 * into the node while the GUI thread is blocked. Dirty flags limit the overlay and visibility to
 * real changes, and a new node gets both again. The view also holds the mouse while captured and
 * releases the headset's GL objects when it leaves its window or the window's scene graph ends.
 */
#include "SorvantaView.h"

#include "HMDTracker.h"
#include "HeadsetState.h"
#include "OculusHMD.h"
#include "SorvantaProvider.h"
#include "SorvantaViewNode.h"
#include "ViewsLogging.h"

#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QQuickWindow>
#include <cmath>

namespace {

// A NaN on either side counts as a change.
bool differs(double stored, double value)
{
    // NaN compares unequal even to itself, so setting NaN twice signals twice.
    return !(stored == value);
}

// A relative tolerance of 1e-12: at a width of 1920 a difference of 1e-9 still counts as the same.
// Two zeros are the same, while zero and any other size differ.
bool sameSize(double a, double b)
{
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

} // namespace

SorvantaView::SorvantaView(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode().
    setFlag(ItemHasContents, true);
    update();
}

SorvantaView::~SorvantaView()
{
    if (headset) {
        headset->releaseDevice();
    }
    // Override cursors are stacked for the whole application, so one left behind would keep the
    // pointer blank after the view is gone.
    if (mouseCaptured) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void SorvantaView::setYaw(double value)
{
    if (differs(yawValue, value)) {
        yawValue = value;
        emit yawChanged();
        update();
    }
}

void SorvantaView::setPitch(double value)
{
    if (differs(pitchValue, value)) {
        pitchValue = value;
        emit pitchChanged();
        update();
    }
}

void SorvantaView::setRoll(double value)
{
    if (differs(rollValue, value)) {
        rollValue = value;
        emit rollChanged();
        update();
    }
}

void SorvantaView::setFov(double value)
{
    if (differs(fovValue, value)) {
        fovValue = value;
        emit fovChanged();
        update();
    }
}

void SorvantaView::setOverlayDisparity(double value)
{
    if (differs(overlayDisparityValue, value)) {
        overlayDisparityValue = value;
        update();
        emit overlayDisparityChanged();
    }
}

void SorvantaView::setCrossBlendDuration(double value)
{
    if (differs(crossBlendValue, value)) {
        crossBlendValue = value;
        emit crossBlendDurationChanged();
        update();
    }
}

void SorvantaView::setPreview(bool value)
{
    if (previewValue != value) {
        previewValue = value;
        emit previewChanged();
        update();
    }
}

void SorvantaView::setHeadTracking(bool value)
{
    if (headTrackingValue != value) {
        headTrackingValue = value;
        emit headTrackingChanged();
        update();
    }
}

void SorvantaView::setOverlay(const QVariant& value)
{
    if (overlayValue != value) {
        overlayValue = value;
        // Makes the next updatePaintNode() pass the overlay on; frames without a change skip it.
        overlayDirty = true;
        update();
        emit overlayChanged();
    }
}

void SorvantaView::setSorvantaProvider(const QVariant& value)
{
    if (providerValue != value) {
        providerValue = value;
        emit sorvantaProviderChanged();
        update();
    }
}

void SorvantaView::setOvr(const QVariant& value)
{
    auto* device = qobject_cast<OculusHMD*>(value.value<QObject*>());
    // Compared with the live device, not the stored variant: a device made where a destroyed one
    // lived carries the same pointer, and the view would go on without any.
    if (!device || device == headset) {
        return;
    }
    ovrValue = value;
    headset = device;
    emit ovrDeviceChanged();
    update();
}

void SorvantaView::setHmdTracker(const QVariant& value)
{
    if (trackerValue == value) {
        return;
    }
    auto* newTracker = qobject_cast<HMDTracker*>(value.value<QObject*>());
    // A variant that holds no tracker is ignored, and the previous tracker stays in use.
    if (!newTracker) {
        return;
    }
    trackerValue = value;
    tracker = newTracker;
    tracker->attach();
    emit hmdTrackerChanged();
    update();
}

void SorvantaView::hideMouseCursor()
{
    // One blank cursor per capture, whatever the number of calls.
    const bool wasCaptured = mouseCaptured;
    mouseCaptured = true;
    grabMouse();
    if (!wasCaptured) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    }
}

void SorvantaView::showMouseCursor()
{
    const bool wasCaptured = mouseCaptured;
    // Cleared before ungrabbing, because losing the grab calls mouseUngrabEvent(), which would
    // take it back while the flag is set.
    mouseCaptured = false;
    ungrabMouse();
    if (wasCaptured) {
        QGuiApplication::restoreOverrideCursor();
    }
}

void SorvantaView::mousePressEvent(QMouseEvent* event)
{
    if (mouseCaptured) {
        event->accept();
    }
}

void SorvantaView::mouseMoveEvent(QMouseEvent* event)
{
    if (!mouseCaptured) {
        return;
    }
    if (QQuickWindow* w = window()) {
        // Each move puts the pointer back to a fixed point, so it cannot wander off while
        // captured. With the window at x = 100 and a view 800 wide, that is x = 500.
        QCursor::setPos(w->screen(), int(w->x() + width() * 0.5), int(w->y() + height() * 0.5));
    }
    event->accept();
}

void SorvantaView::mouseReleaseEvent(QMouseEvent* event)
{
    if (mouseCaptured) {
        event->accept();
    }
}

void SorvantaView::mouseUngrabEvent()
{
    // Something else took the grab while the mouse is still captured, so it is taken back.
    if (mouseCaptured) {
        grabMouse();
    }
}

void SorvantaView::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemVisibleHasChanged) {
        visibilityDirty = true;
        update();
    }
    if (change == ItemSceneChange) {
        // Leaving a window: the eye targets made in its context go with the node left behind
        // there, and the next window's first frame initialises the headset again.
        if (disconnect(invalidatedConnection) && headset) {
            headset->releaseDevice();
        }
        if (value.window) {
            // The signal comes from the render thread while the GL context still exists; a queued
            // call would run later on the GUI thread, too late to delete GL objects.
            invalidatedConnection = connect(value.window, &QQuickWindow::sceneGraphInvalidated, this,
                                            &SorvantaView::releaseHeadsetTargets, Qt::DirectConnection);
        }
    }
    QQuickItem::itemChange(change, value);
}

// The node is built for one size, so a resize deletes it and makes another. Returning the new node
// replaces the old one in the scene graph.
QSGNode* SorvantaView::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* viewNode = static_cast<SorvantaViewNode*>(oldNode);
    const QSizeF itemSize = boundingRect().size();
    if (viewNode &&
        (!sameSize(nodeSize.width(), itemSize.width()) || !sameSize(nodeSize.height(), itemSize.height()))) {
        delete viewNode;
        viewNode = nullptr;
    }
    if (!viewNode) {
        nodeSize = itemSize;
        viewNode = new SorvantaViewNode(window(), itemSize.toSize());
        viewNode->setTextureCoordinatesTransform(QSGSimpleTextureNode::MirrorVertically);
        viewNode->setRect(boundingRect());
        // A new node knows neither value, so both are sent even if they have not changed since the
        // last frame.
        overlayDirty = true;
        visibilityDirty = true;
        viewNode->init();
    }
    node = viewNode;
    // Kept apart from the device pointer so that releaseHeadsetTargets() can reach the state the
    // node was last given. It is refreshed on each pass and is null without a headset.
    nodeHeadset = headset ? headset->headsetState() : nullptr;
    viewNode->setHeadsetDevice(nodeHeadset);
    viewNode->setYaw(yawValue);
    viewNode->setPitch(pitchValue);
    viewNode->setRoll(rollValue);
    viewNode->setPreview(previewValue);
    viewNode->setCrossBlendDuration(crossBlendValue);
    viewNode->setOverlayDisparity(overlayDisparityValue);
    if (overlayDirty) {
        viewNode->setOverlay(overlayValue);
        overlayDirty = false;
    }
    // A variant that holds no provider gives null here, which clears the node's provider.
    viewNode->setProvider(qobject_cast<SorvantaProvider*>(providerValue.value<QObject*>()));
    if (visibilityDirty) {
        qCDebug(lcViews) << "SorvantaView visible changed to" << (isVisible() ? "true" : "false");
        viewNode->setVisible(isVisible());
        visibilityDirty = false;
    }
    // Requesting the next update from within this one keeps a visible view redrawing continuously.
    // A hidden view stops, and the visibility change in itemChange() starts it again.
    if (isVisible()) {
        viewNode->markDirty(QSGNode::DirtyMaterial);
        update();
    }
    return viewNode;
}

void SorvantaView::releaseHeadsetTargets()
{
    if (nodeHeadset) {
        nodeHeadset->contextInvalidated();
        // Dropping the reference makes a repeated signal do nothing until another
        // updatePaintNode() sets it.
        nodeHeadset.reset();
    }
}
