/*
 * Turns a bit mask of cameras into a source selection for the provider and drives the repaint of
 * the registered views. New frames arrive through a queued signal, which marks a refresh and
 * schedules the views; the window's beforeRendering then lets the provider prepare the frame and,
 * if a refresh is pending, has each live view prepare its node. The setters change state in an
 * inner block and emit after it, because a connected slot that reads enabled() or selection()
 * would otherwise deadlock on the mutex.
 */
#include "MultiCameraViewManager.h"

#include "CameraView.h"
#include "SorvantaProvider.h"

#include <QMutexLocker>
#include <QQuickWindow>

MultiCameraViewManager::MultiCameraViewManager(QQuickItem* parent)
    : QQuickItem(parent)
{
    connect(this, &QQuickItem::windowChanged, this, &MultiCameraViewManager::connectToWindowSignals);
    // A parent that is already in a window sets this item's window in the base constructor, before
    // the connection above exists, so that case is picked up here.
    connectToWindowSignals();
}

bool MultiCameraViewManager::enabled() const
{
    QMutexLocker locker(&mutex);
    return isEnabled_;
}

SelectedSources MultiCameraViewManager::selection() const
{
    QMutexLocker locker(&mutex);
    return selected;
}

CameraView* MultiCameraViewManager::cameraView(quint8 sourceId) const
{
    QMutexLocker locker(&mutex);
    return views.value(sourceId);
}

void MultiCameraViewManager::setProvider(SorvantaProvider* provider)
{
    {
        QMutexLocker locker(&mutex);
        if (provider == currentProvider) {
            return;
        }
        if (currentProvider) {
            disconnect(currentProvider, nullptr, this, nullptr);
        }
        currentProvider = provider;
        if (provider) {
            // Queued, so the slot takes the mutex from this object's event loop and not from
            // inside the provider's emitting call.
            connect(provider, &SorvantaProvider::requestUpdate, this, &MultiCameraViewManager::newFramesAvailable,
                    Qt::QueuedConnection);
            // The new provider has not been told the selection yet; an unchanged camera mask would
            // never send it again, since setActiveCameras returns early on equal values.
            applyActiveCameras();
        }
    }
    emit providerChanged(provider);
}

void MultiCameraViewManager::setActiveCameras(int activeCameras)
{
    {
        QMutexLocker locker(&mutex);
        if (activeCameras == cameras) {
            return;
        }
        cameras = activeCameras;
        applyActiveCameras();
    }
    emit activeCamerasChanged(activeCameras);
}

void MultiCameraViewManager::setEnabled(bool enabled)
{
    {
        QMutexLocker locker(&mutex);
        if (enabled == isEnabled_) {
            return;
        }
        isEnabled_ = enabled;
        if (enabled) {
            applyActiveCameras();
            // Frames announced while disabled were ignored, so the views' nodes are marked stale
            // here.
            refreshPending = true;
        }
    }
    emit enabledChanged(enabled);
}

// Schedules no repaint itself: the mark is consumed by the next frame the window renders. While
// disabled it does nothing, as setEnabled marks a refresh on its own.
void MultiCameraViewManager::forceRefresh()
{
    QMutexLocker locker(&mutex);
    if (isEnabled_) {
        applyActiveCameras();
        refreshPending = true;
    }
}

void MultiCameraViewManager::setCameraView(uint sourceId, CameraView* view)
{
    QMutexLocker locker(&mutex);
    // A second view for the same id replaces the first. The map holds QPointers, so a destroyed
    // view reads as null and is skipped by the loops.
    views[static_cast<quint8>(sourceId)] = view;
}

void MultiCameraViewManager::newFramesAvailable()
{
    QMutexLocker locker(&mutex);
    if (!isEnabled_) {
        return;
    }
    applyActiveCameras();
    refreshPending = true;
    for (const QPointer<CameraView>& view : qAsConst(views)) {
        if (view) {
            view->update();
        }
    }
}

void MultiCameraViewManager::prepareNodes()
{
    QMutexLocker locker(&mutex);
    if (!currentProvider || !isEnabled_) {
        return;
    }
    // Runs for every rendered frame, whereas the views below prepare their nodes just once per
    // pending refresh.
    currentProvider->prepareFrame();
    if (refreshPending) {
        refreshPending = false;
        for (const QPointer<CameraView>& view : qAsConst(views)) {
            if (view) {
                view->prepareNode();
            }
        }
    }
}

void MultiCameraViewManager::connectToWindowSignals()
{
    if (QQuickWindow* w = window()) {
        // Unique, so that the same window given again still prepares once per frame.
        connect(w, &QQuickWindow::beforeRendering, this, &MultiCameraViewManager::prepareNodes,
                Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    }
}

// Maps a zero-based source id to its mask bit: 0 gives Camera1 (1), 7 gives Camera8 (128), and ids
// outside 0 to 7 give None.
MultiCameraViewManager::Camera MultiCameraViewManager::convertSourceId(int sourceId)
{
    if (sourceId < 0 || sourceId > 7) {
        return None;
    }
    return static_cast<Camera>(1 << sourceId);
}

// Reads one angle through a pointer to member. Without a provider, or without geometry for the id,
// the result is 0, which a caller cannot tell from a real angle of 0.
template <typename Field>
double MultiCameraViewManager::geometryValue(int sourceId, Field field) const
{
    SorvantaProvider* provider = currentProvider;
    if (!provider) {
        return 0;
    }
    const QMap<quint8, CameraGeometry> geometry = provider->cameraGeometry();
    const auto found = geometry.constFind(static_cast<quint8>(sourceId));
    return found == geometry.constEnd() ? 0.0 : static_cast<double>(found.value().*field);
}

double MultiCameraViewManager::yaw(int sourceId) const
{
    return geometryValue(sourceId, &CameraGeometry::yaw);
}

double MultiCameraViewManager::pitch(int sourceId) const
{
    return geometryValue(sourceId, &CameraGeometry::pitch);
}

double MultiCameraViewManager::roll(int sourceId) const
{
    return geometryValue(sourceId, &CameraGeometry::roll);
}

// The caller holds the mutex. Each of the eight sources lands in exactly one group: a mask of 5
// makes 0 and 2 primary and leaves 1, 3, 4, 5, 6, 7 as further, in ascending order. Higher mask
// bits are ignored.
void MultiCameraViewManager::applyActiveCameras()
{
    selected.primary.clear();
    selected.further.clear();
    for (quint8 i = 0; i < 8; ++i) {
        if (cameras & (1 << i)) {
            selected.primary.insert(i);
        } else {
            selected.further.append(i);
        }
    }
    if (currentProvider) {
        currentProvider->setSelectedSources(selected);
    }
}
