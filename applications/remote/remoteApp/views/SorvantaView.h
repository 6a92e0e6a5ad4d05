#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QVariant>
#include <memory>

class HMDTracker;
class HeadsetState;
class OculusHMD;
class SorvantaViewNode;

// The QML item of the live stereoscopic 360-degree view: a flat preview of the left eye on screen,
// or the headset's eyes. It holds what QML sets; its node draws on the render thread. Lives on the
// GUI thread; updatePaintNode runs on the render thread while the GUI thread is blocked, the only
// place its state reaches the node. So does the window's scene-graph invalidation, which is the
// only other user of nodeHeadset.
class SorvantaView : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(double yaw READ yaw WRITE setYaw NOTIFY yawChanged FINAL)
    Q_PROPERTY(double pitch READ pitch WRITE setPitch NOTIFY pitchChanged FINAL)
    Q_PROPERTY(double roll READ roll WRITE setRoll NOTIFY rollChanged FINAL)
    Q_PROPERTY(double fov READ fov WRITE setFov NOTIFY fovChanged FINAL)
    Q_PROPERTY(bool preview READ preview WRITE setPreview NOTIFY previewChanged FINAL)
    Q_PROPERTY(QVariant overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
    Q_PROPERTY(
        double overlayDisparity READ overlayDisparity WRITE setOverlayDisparity NOTIFY overlayDisparityChanged FINAL)
    Q_PROPERTY(QVariant ovr READ ovr WRITE setOvr NOTIFY ovrDeviceChanged)
    Q_PROPERTY(QVariant sorvantaProvider READ sorvantaProvider WRITE setSorvantaProvider NOTIFY sorvantaProviderChanged)
    Q_PROPERTY(bool headTracking READ headTracking WRITE setHeadTracking NOTIFY headTrackingChanged)
    Q_PROPERTY(double crossBlendDuration READ crossBlendDuration WRITE setCrossBlendDuration NOTIFY
                   crossBlendDurationChanged FINAL)
    Q_PROPERTY(QVariant hmdTracker READ hmdTracker WRITE setHmdTracker NOTIFY hmdTrackerChanged)
    Q_PROPERTY(bool invertTracker READ invertTracker WRITE setInvertTracker FINAL)
    Q_PROPERTY(bool hmdMirroringEnabled READ hmdMirroringEnabled FINAL)

public:
    explicit SorvantaView(QQuickItem* parent = nullptr);
    ~SorvantaView() override;

    double yaw() const { return yawValue; }
    double pitch() const { return pitchValue; }
    double roll() const { return rollValue; }
    double fov() const { return fovValue; }
    bool preview() const { return previewValue; }
    QVariant overlay() const { return overlayValue; }
    double overlayDisparity() const { return overlayDisparityValue; }
    QVariant ovr() const { return ovrValue; }
    QVariant sorvantaProvider() const { return providerValue; }
    bool headTracking() const { return headTrackingValue; }
    double crossBlendDuration() const { return crossBlendValue; }
    QVariant hmdTracker() const { return trackerValue; }
    bool invertTracker() const { return invertTrackerValue; }
    bool hmdMirroringEnabled() const { return true; }
    bool isMouseCaptured() const { return mouseCaptured; }

    void setYaw(double value);
    void setPitch(double value);
    void setRoll(double value);
    void setFov(double value);
    void setPreview(bool value);
    void setOverlay(const QVariant& value);
    void setOverlayDisparity(double value);
    void setOvr(const QVariant& value);
    void setSorvantaProvider(const QVariant& value);
    void setHeadTracking(bool value);
    void setCrossBlendDuration(double value);
    void setHmdTracker(const QVariant& value);
    void setInvertTracker(bool value) { invertTrackerValue = value; }

    Q_INVOKABLE void hideMouseCursor();
    Q_INVOKABLE void showMouseCursor();

    // Render thread only: the node of the last synchronisation, or null.
    SorvantaViewNode* currentNode() const { return node; }

signals:
    void yawChanged();
    void pitchChanged();
    void rollChanged();
    void fovChanged();
    void previewChanged();
    void overlayChanged();
    void overlayDisparityChanged();
    void ovrDeviceChanged();
    void sorvantaProviderChanged();
    void headTrackingChanged();
    void crossBlendDurationChanged();
    void hmdTrackerChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    // Render thread, the scene graph's context current: the headset's eye targets made in it go
    // with it, also when the window goes away holding this view.
    void releaseHeadsetTargets();

    double yawValue = 0;
    double pitchValue = 0;
    double rollValue = 0;
    double fovValue = 3.14159265359 / 2;
    bool previewValue = false;
    QVariant overlayValue;
    bool overlayDirty = false;
    double overlayDisparityValue = 0;
    QVariant ovrValue;
    QPointer<OculusHMD> headset;
    bool mouseCaptured = false;
    QVariant providerValue;
    bool visibilityDirty = false;
    bool headTrackingValue = true;
    double crossBlendValue = 500.0;
    QVariant trackerValue;
    HMDTracker* tracker = nullptr;
    bool invertTrackerValue = false;
    SorvantaViewNode* node = nullptr;
    QSizeF nodeSize;
    // What the node was last given to draw with.
    std::shared_ptr<HeadsetState> nodeHeadset;
    QMetaObject::Connection invalidatedConnection;
};
